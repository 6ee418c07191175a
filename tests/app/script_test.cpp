// Automation scripts: the parser's errors, and the runner's timing against a real headless world.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/options.h"
#include "app/script.h"
#include "engine/ui/input_field.h"
#include "app/script_commands.h"
#include "engine/core/input.h"
#include "engine/core/log.h"
#include "engine/headless/headless_world.h"
#include "engine/render/camera.h"

namespace stage {
// Readable failure messages.
inline void PrintTo(const Vec2& v, std::ostream* os) { *os << "(" << v.x << ", " << v.y << ")"; }
}  // namespace stage

using namespace rhymes;
using stage::KeyCode;
using stage::TouchPhase;
using stage::Vec2;

namespace {

// What components saw of the touches and the Back key in each frame.
class FrameProbe : public stage::Component {
 public:
  struct Frame {
    std::int64_t frame;
    std::vector<stage::Touch> touches;
    bool backDown, back, backUp;
  };
  std::vector<Frame> frames;
  void update() override {
    stage::Input& in = world().input();
    frames.push_back({world().time().frameCount, in.touches(), in.getKeyDown(KeyCode::Escape),
                      in.getKey(KeyCode::Escape), in.getKeyUp(KeyCode::Escape)});
  }
  // The frame with this count.
  const Frame& at(std::int64_t frame) const {
    for (const auto& f : frames)
      if (f.frame == frame) return f;
    static const Frame none{-1, {}, false, false, false};
    return none;
  }
  // Frames in which finger `id` had the phase.
  std::vector<std::int64_t> framesWith(int id, TouchPhase phase) const {
    std::vector<std::int64_t> out;
    for (const auto& f : frames)
      for (const auto& t : f.touches)
        if (t.fingerId == id && t.phase == phase) out.push_back(f.frame);
    return out;
  }
};

const stage::Touch* finger(const FrameProbe::Frame& f, int id) {
  for (const auto& t : f.touches)
    if (t.fingerId == id) return &t;
  return nullptr;
}

Script parseOrFail(const std::string& text) {
  std::string error;
  auto s = parseScript(text, error);
  EXPECT_TRUE(s) << error;
  return s.value_or(Script{});
}

struct ScriptRun : ::testing::Test {
  stage::HeadlessWorld world;  // 60 frames a second, a 1920x1080 screen
  FrameProbe* probe = world.createObject("probe")->addComponent<FrameProbe>();
  stage::LogCapture log;
  std::vector<std::string> shots, dumps;

  // Runs the script to its end; returns the frames stepped.
  int run(const std::string& text, ScriptRunner::FileAction shot = nullptr, ScriptRunner::FileAction dump = nullptr) {
    runner.emplace(parseOrFail(text), std::move(shot), std::move(dump));
    int frames = 0;
    for (; frames < 10000; ++frames) {
      runner->beforeFrame(world);
      if (runner->finished()) break;
      world.stepFrame();
    }
    return frames;
  }
  std::optional<ScriptRunner> runner;
};

}  // namespace

TEST(ScriptParse, EveryCommandWithCommentsAndBlankLines) {
  const std::string text =
      "\xEF\xBB\xBF# a comment line\r\n"
      "\n"
      "   wait 1.5   # trailing comment\r\n"
      "tap 0.25 1\n"
      "press 0 0\n"
      "move 1 0.5\n"
      "release\n"
      "drag 0.1 0.2 0.3 0.4 2\n"
      "pinch 0.5 0.5 0.1 0.6 1\n"
      "tap-object Canvas/Play Button\n"
      "tap-tag Star#1\n"
      "key back\n"
      "hold back 0.5\n"
      "screenshot out/menu shot.png\n"
      "dump out/menu.json\n"
      "quit";
  Script s = parseOrFail(text);
  ASSERT_EQ(s.commands.size(), 14u);
  const auto& c = s.commands;
  EXPECT_EQ(c[0].op, ScriptOp::Wait);
  EXPECT_EQ(c[0].line, 3);
  EXPECT_DOUBLE_EQ(c[0].seconds, 1.5);
  EXPECT_EQ(c[1].op, ScriptOp::Tap);
  EXPECT_EQ(c[1].from, (Vec2{0.25f, 1}));
  EXPECT_EQ(c[3].op, ScriptOp::Move);
  EXPECT_EQ(c[5].op, ScriptOp::Drag);
  EXPECT_EQ(c[5].from, (Vec2{0.1f, 0.2f}));
  EXPECT_EQ(c[5].to, (Vec2{0.3f, 0.4f}));
  EXPECT_DOUBLE_EQ(c[5].seconds, 2);
  EXPECT_EQ(c[6].op, ScriptOp::Pinch);
  EXPECT_FLOAT_EQ(c[6].spreadFrom, 0.1f);
  EXPECT_FLOAT_EQ(c[6].spreadTo, 0.6f);
  EXPECT_EQ(c[7].text, "Canvas/Play Button");
  EXPECT_EQ(c[8].op, ScriptOp::TapTag);
  EXPECT_EQ(c[8].text, "Star#1");  // '#' inside a word is no comment
  EXPECT_EQ(c[9].op, ScriptOp::KeyBack);
  EXPECT_EQ(c[10].op, ScriptOp::HoldBack);
  EXPECT_EQ(c[11].text, "out/menu shot.png");
  EXPECT_EQ(c[12].op, ScriptOp::Dump);
  EXPECT_EQ(c[13].op, ScriptOp::Quit);
  EXPECT_EQ(c[13].line, 16);
}

TEST(ScriptParse, BadLinesNameTheLineAndTheReason) {
  struct Case {
    std::string text;
    std::string error;
  };
  const std::vector<Case> cases = {
      {"jump 1", "line 1: unknown command 'jump' (rhymes --help lists the commands)"},
      {"# ok\n\nTAP 0.5 0.5", "line 3: unknown command 'TAP' (rhymes --help lists the commands)"},
      {"tap 0.5", "line 1: 'tap' wants X Y"},
      {"tap 0.5 0.5 0.5", "line 1: 'tap' wants X Y"},
      {"tap 1.5 0.5", "line 1: 'tap': X must be a fraction of the screen from 0 to 1, got '1.5'"},
      {"tap 0.5 -0.1", "line 1: 'tap': Y must be a fraction of the screen from 0 to 1, got '-0.1'"},
      {"tap nan 0.5", "line 1: 'tap': X must be a fraction"},
      {"tap 0.5x 0.5", "line 1: 'tap': X must be a fraction"},
      {"wait", "line 1: 'wait' wants S (seconds)"},
      {"wait -1", "line 1: 'wait': S must be a non-negative number, got '-1'"},
      {"wait inf", "line 1: 'wait': S must be a non-negative number"},
      {"wait 1 # x\nwait soon", "line 2: 'wait': S must be a non-negative number, got 'soon'"},
      {"drag 0 0 1 1", "line 1: 'drag' wants X1 Y1 X2 Y2 S"},
      {"drag 0 0 1 2 1", "line 1: 'drag': Y must be a fraction"},
      {"pinch 0.5 0.5 0.1 -0.2 1", "line 1: 'pinch': TO must be a non-negative number"},
      {"key enter", "line 1: 'key' knows only 'back', got 'enter'"},
      {"key", "line 1: 'key' wants a key (back)"},
      {"hold back", "line 1: 'hold' wants back S"},
      {"hold menu 1", "line 1: 'hold' knows only 'back', got 'menu'"},
      {"tap-object", "line 1: 'tap-object' wants an object name"},
      {"tap-tag   # nothing", "line 1: 'tap-tag' wants a tag"},
      {"screenshot", "line 1: 'screenshot' wants a file"},
      {"dump", "line 1: 'dump' wants a file"},
      {"quit now", "line 1: 'quit' wants no arguments"},
      {"release", "line 1: 'release' needs a finger down (press first)"},
      {"move 0.5 0.5", "line 1: 'move' needs a finger down (press first)"},
      {"press 0 0\nrelease\nrelease", "line 3: 'release' needs a finger down"},
      {"press 0 0\ntap 1 1", "line 2: 'tap' while a finger is down (release it first)"},
      {"press 0 0\npress 1 1", "line 2: 'press' while a finger is down"},
      {"press 0 0\ndrag 0 0 1 1 1", "line 2: 'drag' while a finger is down"},
      {"wait 1e9", "line 1: 'wait': S is at most 600 seconds, got '1e9'"},
      {"hold back 601", "line 1: 'hold': S is at most 600 seconds"},
      {"drag 0 0 1 1 1e300", "line 1: 'drag': S is at most 600 seconds"},
      {"pinch 0.5 0.5 0.1 0.2 700", "line 1: 'pinch': S is at most 600 seconds"},
      {"seed 1e300", "line 1: 'seed': N must be a whole number from 0 to 18446744073709551615, got '1e300'"},
      {"seed 18446744073709551616", "line 1: 'seed': N must be a whole number"},
      {"seed -1", "line 1: 'seed': N must be a whole number"},
      {"type   # nothing", "line 1: 'type' wants the text to type"},
  };
  for (const auto& c : cases) {
    std::string error;
    EXPECT_FALSE(parseScript(c.text, error)) << c.text;
    EXPECT_EQ(error.substr(0, c.error.size()), c.error) << c.text;
  }
}

TEST(ScriptParse, LoadNamesTheScriptAndReportsAMissingFile) {
  const auto file = std::filesystem::temp_directory_path() / ("script-test-" + std::to_string(::getpid()) + ".txt");
  std::ofstream(file) << "tap 0.5 0.5\nquit\n";
  std::string error;
  auto s = loadScript(file, error);
  ASSERT_TRUE(s) << error;
  EXPECT_EQ(s->name, file.string());
  EXPECT_EQ(s->commands.size(), 2u);
  std::filesystem::remove(file);
  EXPECT_FALSE(loadScript(file, error));
  EXPECT_NE(error.find("cannot read the script"), std::string::npos) << error;
  // A folder is no script.
  EXPECT_FALSE(loadScript(std::filesystem::temp_directory_path(), error));
  EXPECT_NE(error.find("cannot read the script '" + std::filesystem::temp_directory_path().string() + "': is a folder"),
            std::string::npos)
      << error;
}

TEST_F(ScriptRun, TapIsDownInOneFrameAndUpInTheNext) {
  EXPECT_EQ(run("tap 0.25 0.5"), 2);
  EXPECT_EQ(probe->framesWith(0, TouchPhase::Began), std::vector<std::int64_t>{1});
  EXPECT_EQ(probe->framesWith(0, TouchPhase::Ended), std::vector<std::int64_t>{2});
  EXPECT_EQ(finger(probe->at(1), 0)->position, (Vec2{480, 540}));
  EXPECT_EQ(runner->exitCode(), 0);
}

TEST_F(ScriptRun, WaitLetsGameTimePassBeforeTheNextCommand) {
  // Frames 1-2 tap; the wait spans frames 3..62 (60 frames of 1/60 s); the next tap begins in 63.
  EXPECT_EQ(run("tap 0.5 0.5\nwait 1\ntap 0.5 0.5\nwait 0\nwait 0"), 64);
  EXPECT_EQ(probe->framesWith(0, TouchPhase::Began), (std::vector<std::int64_t>{1, 63}));
  EXPECT_EQ(probe->framesWith(0, TouchPhase::Ended), (std::vector<std::int64_t>{2, 64}));
}

TEST_F(ScriptRun, WaitFollowsGameTimeNotFrames) {
  world.setFrameDelta(0.1);
  EXPECT_EQ(run("wait 1\ntap 0 0"), 12);
  EXPECT_EQ(probe->framesWith(0, TouchPhase::Began), std::vector<std::int64_t>{11});
}

TEST_F(ScriptRun, DragInterpolatesOverItsSeconds) {
  // Down in frame 1, one move per frame over 0.5 s (frames 2..31), up in frame 32.
  EXPECT_EQ(run("drag 0 0.5 1 0.5 0.5"), 32);
  EXPECT_EQ(finger(probe->at(1), 0)->phase, TouchPhase::Began);
  EXPECT_EQ(finger(probe->at(1), 0)->position, (Vec2{0, 540}));
  for (int frame = 2; frame <= 31; ++frame) {
    const stage::Touch* t = finger(probe->at(frame), 0);
    ASSERT_TRUE(t) << frame;
    EXPECT_EQ(t->phase, TouchPhase::Moved) << frame;
    EXPECT_NEAR(t->position.x, 1920.0 * (frame - 1) / 30.0, 0.01) << frame;
    EXPECT_NEAR(t->deltaPosition.x, 64, 0.01) << frame;
    EXPECT_FLOAT_EQ(t->position.y, 540) << frame;
  }
  const stage::Touch* up = finger(probe->at(32), 0);
  ASSERT_TRUE(up);
  EXPECT_EQ(up->phase, TouchPhase::Ended);
  EXPECT_EQ(up->position, (Vec2{1920, 540}));
}

TEST_F(ScriptRun, PinchSpreadsTwoFingersAboutTheCentre) {
  EXPECT_EQ(run("pinch 0.5 0.5 0.1 0.5 0.25"), 17);
  auto spread = [&](int frame) {
    const auto* a = finger(probe->at(frame), 0);
    const auto* b = finger(probe->at(frame), 1);
    EXPECT_TRUE(a && b) << frame;
    if (!a || !b) return 0.0f;
    EXPECT_FLOAT_EQ((a->position.x + b->position.x) / 2, 960) << frame;
    EXPECT_FLOAT_EQ(a->position.y, 540) << frame;
    return b->position.x - a->position.x;
  };
  EXPECT_EQ(finger(probe->at(1), 1)->phase, TouchPhase::Began);
  EXPECT_NEAR(spread(1), 108, 0.01);
  EXPECT_NEAR(spread(8), 108 + (540 - 108) * 7 / 15.0, 0.01);
  EXPECT_NEAR(spread(16), 540, 0.01);
  EXPECT_EQ(finger(probe->at(17), 0)->phase, TouchPhase::Ended);
  EXPECT_EQ(finger(probe->at(17), 1)->phase, TouchPhase::Ended);
}

TEST_F(ScriptRun, PressMoveReleaseUseOneFrameEach) {
  EXPECT_EQ(run("press 0 0\nmove 0.5 1\nwait 0.05\nrelease"), 6);
  EXPECT_EQ(probe->framesWith(0, TouchPhase::Began), std::vector<std::int64_t>{1});
  EXPECT_EQ(probe->framesWith(0, TouchPhase::Moved), std::vector<std::int64_t>{2});
  EXPECT_EQ(probe->framesWith(0, TouchPhase::Stationary), (std::vector<std::int64_t>{3, 4, 5}));
  EXPECT_EQ(probe->framesWith(0, TouchPhase::Ended), std::vector<std::int64_t>{6});
  EXPECT_EQ(finger(probe->at(6), 0)->position, (Vec2{960, 1080}));
}

TEST_F(ScriptRun, BackKeyForOneFrameOrHeld) {
  EXPECT_EQ(run("key back\nhold back 0.5"), 33);
  EXPECT_TRUE(probe->at(1).backDown);
  EXPECT_TRUE(probe->at(2).backUp);
  EXPECT_FALSE(probe->at(2).back);
  // Held from frame 3 for 0.5 s: up in frame 33.
  EXPECT_TRUE(probe->at(3).backDown);
  for (int frame = 3; frame <= 32; ++frame) EXPECT_TRUE(probe->at(frame).back) << frame;
  EXPECT_TRUE(probe->at(33).backUp);
  EXPECT_FALSE(probe->at(33).back);
}

TEST_F(ScriptRun, TypeEntersTextIntoTheFocusedFieldAndFailsWithoutOne) {
  run("type hello");
  EXPECT_EQ(runner->exitCode(), 2);
  EXPECT_TRUE(log.contains(stage::LogLevel::Error, "line 1: no input field has the focus")) << log.dump();

  auto* field = world.createObject("Field")->addComponent<stage::InputField>();
  field->activate();
  ASSERT_TRUE(field->isFocused());
  run("type Hello, w\xc3\xb6rld  # what a parent writes\ntype !");
  EXPECT_EQ(runner->exitCode(), 0);
  EXPECT_EQ(field->text, "Hello, w\xc3\xb6rld!");
}

TEST_F(ScriptRun, QuitEndsTheScript) {
  EXPECT_EQ(run("tap 0.5 0.5\nquit\ntap 0.5 0.5"), 2);
  EXPECT_EQ(probe->framesWith(0, TouchPhase::Began).size(), 1u);
  EXPECT_EQ(runner->exitCode(), 0);
  EXPECT_TRUE(log.contains("quit at line 2"));
}

TEST_F(ScriptRun, ScreenshotsAndDumpsGoToTheGivenActions) {
  std::vector<std::pair<std::string, std::int64_t>> calls;
  auto record = [&](const char* kind) {
    return [&calls, kind, this](const std::string& f) {
      calls.emplace_back(std::string(kind) + ":" + f, world.time().frameCount);
      return true;
    };
  };
  run("tap 0.5 0.5\nscreenshot a.png\ndump b.json", record("shot"), record("dump"));
  // After the tap's second frame, before any other frame.
  EXPECT_EQ(calls, (std::vector<std::pair<std::string, std::int64_t>>{{"shot:a.png", 2}, {"dump:b.json", 2}}));
  EXPECT_EQ(runner->exitCode(), 0);
}

TEST_F(ScriptRun, AFailedOrMissingActionEndsWithCode1) {
  run("screenshot a.png\ntap 0.5 0.5", [](const std::string&) { return false; });
  EXPECT_EQ(runner->exitCode(), 1);
  EXPECT_TRUE(log.contains(stage::LogLevel::Error, "line 1: the screenshot 'a.png' failed")) << log.dump();
  EXPECT_TRUE(probe->frames.empty());  // failed before the first frame

  log.clear();
  run("\ndump d.json");
  EXPECT_EQ(runner->exitCode(), 1);
  EXPECT_TRUE(log.contains(stage::LogLevel::Error, "line 2: cannot make the dump 'd.json'")) << log.dump();
}

struct ScriptTapObject : ScriptRun {
  void SetUp() override { stage::registerRenderTypes(); }
  void TearDown() override {
    for (int id : providerIds) unregisterScreenBoundsProvider(id);
  }
  std::vector<int> providerIds;
};

TEST_F(ScriptTapObject, TapsTheCentreOfTheProvidersBounds) {
  stage::SceneObject* button = world.createObject("Play");
  stage::SceneObject* parent = world.createObject("Canvas");
  world.createObject("Star", parent)->setTag("Collectable");
  providerIds.push_back(registerScreenBoundsProvider([](stage::SceneObject&) { return std::optional<Rect>{}; }));
  providerIds.push_back(registerScreenBoundsProvider([button](stage::SceneObject& o) -> std::optional<Rect> {
    if (&o == button) return Rect{100, 200, 50, 20};
    if (o.name() == "Star") return Rect{10, 10, 0, 0};
    return std::nullopt;
  }));
  providerIds.push_back(registerScreenBoundsProvider([](stage::SceneObject&) { return Rect{0, 0, 1, 1}; }));
  EXPECT_EQ(run("tap-object Play\ntap-tag Collectable\ntap-object Canvas/Star"), 6);
  EXPECT_EQ(finger(probe->at(1), 0)->position, (Vec2{125, 210}));
  EXPECT_EQ(finger(probe->at(2), 0)->phase, TouchPhase::Ended);
  EXPECT_EQ(finger(probe->at(3), 0)->position, (Vec2{10, 10}));
  EXPECT_EQ(finger(probe->at(5), 0)->position, (Vec2{10, 10}));
  EXPECT_EQ(runner->exitCode(), 0);
}

TEST_F(ScriptTapObject, FallsBackToTheMainCamerasViewOfThePosition) {
  stage::SceneObject* cam = world.createObject("Main Camera");
  cam->setTag("MainCamera");
  cam->addComponent<stage::Camera>()->orthographicSize = 5.4f;  // 100 pixels a unit on 1080 rows
  cam->transform().setPosition({1, 1, -10});
  world.createObject("Sun")->transform().setPosition({3, -1, 0});
  EXPECT_EQ(run("tap-object Sun"), 2);
  EXPECT_EQ(finger(probe->at(1), 0)->position, (Vec2{1160, 340}));
}

TEST_F(ScriptTapObject, ObjectsThatCannotBeTappedFailWithCode2) {
  struct Case {
    std::string script;
    std::string error;
  };
  world.createObject("Hidden")->setActive(false);
  world.createObject("Nowhere");
  world.createObject("Far");
  providerIds.push_back(registerScreenBoundsProvider([](stage::SceneObject& o) -> std::optional<Rect> {
    if (o.name() == "Far") return Rect{1900, 500, 100, 10};
    return std::nullopt;
  }));
  const std::vector<Case> cases = {
      {"wait 0.1\ntap-object Ghost\ntap 0.5 0.5", "line 2: no active object named 'Ghost'"},
      {"tap-object Hidden", "line 1: no active object named 'Hidden'"},
      {"tap-tag Player", "line 1: no active object tagged 'Player'"},
      {"tap-object Nowhere", "line 1: object 'Nowhere' has no place on the screen"},
      {"tap-object Far", "line 1: object 'Far' is off the screen at (1950, 505)"},
  };
  for (const auto& c : cases) {
    log.clear();
    probe->frames.clear();
    run(c.script);
    EXPECT_TRUE(runner->finished());
    EXPECT_EQ(runner->exitCode(), 2) << c.script;
    EXPECT_TRUE(log.contains(stage::LogLevel::Error, c.error)) << c.script << "\n" << log.dump();
    EXPECT_TRUE(probe->framesWith(0, TouchPhase::Began).empty()) << c.script;
  }
}

// The command table feeds the parser, --help and docs/scripts.md.
TEST(ScriptCommands, TheTableIsWhatTheParserHelpAndDocsKnow) {
  const std::string help = rhymes::usage();
  std::ifstream docFile(std::string(STAGE_SOURCE_DIR) + "/docs/scripts.md");
  std::stringstream doc;
  doc << docFile.rdbuf();
  for (const auto& c : rhymes::scriptCommands()) {
    std::string error;
    rhymes::parseScript(std::string(c.name), error);
    EXPECT_EQ(error.find("unknown command"), std::string::npos) << c.name << ": " << error;
    EXPECT_NE(help.find("  " + std::string(c.name) + " "), std::string::npos) << c.name;
  }
  EXPECT_NE(doc.str().find(rhymes::scriptCommandTable()), std::string::npos)
      << "docs/scripts.md should hold this table:\n" << rhymes::scriptCommandTable();
}
