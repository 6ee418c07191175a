// The scene switcher and its loading screen, through scene files in a temporary assets folder.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "engine/core/log.h"
#include "engine/core/paths.h"
#include "engine/engine.h"
#include "engine/headless/headless_world.h"
#include "engine/render/font.h"
#include "engine/render/render_system.h"
#include "engine/render/renderer.h"
#include "engine/ui/ui_system.h"
#include "plugin/register.h"
#include "promo/register.h"
#include "shell/LoadingLevel.h"
#include "shell/register.h"

namespace fs = std::filesystem;
using rhymes::Loading_Script;
using rhymes::LoadingLevel;

namespace {

// A loading screen with one drawable child and one child without a renderer.
std::string loadScreen(const char* sprite) {
  return std::string(R"({"name": "LoadScreen", "components": [{"type": "Loading_Script"}], "children": [
      {"name": ")") + sprite + R"(", "components": [{"type": "SpriteRenderer"}]},
      {"name": "Note"}]})";
}

struct Loading : ::testing::Test {
  void SetUp() override {
    stage::Paths::reset();
    stage::registerEngineTypes();
    rhymes::registerShellTypes();
    rhymes::registerPluginTypes();
    rhymes::registerPromoTypes();
    dir = fs::temp_directory_path() / ("loading-test-" + std::to_string(::getpid()));
    fs::create_directories(dir / "scenes");
    write("First", R"({"name": "Main Camera", "position": [3, 2, -10]}, )" + loadScreen("Curtain"));
    write("Second", R"({"name": "Main Camera", "position": [0, 0, -10]}, )" + loadScreen("Copy"));
    write("Third", R"({"name": "Marker"})");
    stage::Paths::setStreamingAssetsPath(dir.string());
    world.setBuildList({{"First", "scenes/First.json"}, {"Second", "scenes/Second.json"}, {"Third", "scenes/Third.json"}});
  }
  void TearDown() override {
    stage::Paths::reset();
    fs::remove_all(dir);
  }
  void write(const std::string& name, const std::string& objects) {
    std::ofstream(dir / "scenes" / (name + ".json")) << R"({"objects": [)" << objects << "]}";
  }
  void open(const char* scene) {
    world.loadSceneNow(scene);
    world.runFrames(2);
  }
  // The LoadScreen's child renderers, on or off.
  static void expectRenderers(const Loading_Script& s, bool on) {
    int renderers = 0;
    for (stage::SceneObject* c : s.gameObject()->children())
      if (auto* r = c->getComponent<stage::Renderer>()) {
        EXPECT_EQ(r->enabled(), on) << c->name();
        ++renderers;
      }
    EXPECT_EQ(renderers, 1);
  }

  fs::path dir;
  stage::LogCapture log;
  stage::HeadlessWorld world;
};

}  // namespace

TEST_F(Loading, NameAndIndexForms) {
  open("Third");  // no loading screen here: the switch goes ahead without one
  LoadingLevel::LoadLevel("");
  EXPECT_TRUE(log.contains("loadingScript :null"));
  world.stepFrame();
  EXPECT_EQ(world.activeSceneName(), "First") << "an empty name with no index given loads index 0";
  EXPECT_NE(world.find("LoadingLevel"), nullptr) << "the switcher survives the load";

  struct Step {
    bool byName;
    std::string name;
    int index;
    const char* expected;
  };
  const Step steps[] = {
      {false, "", 2, "Third"},      {true, "Second", 0, "Second"},
      {true, "", 0, "Third"},       // the empty name loads the last index
      {true, "First", 0, "First"},  {false, "", 1, "Second"},  // the index form clears the name
  };
  for (const Step& s : steps) {
    if (s.byName)
      LoadingLevel::LoadLevel(s.name);
    else
      LoadingLevel::LoadLevel(s.index);
    world.stepFrame();
    EXPECT_EQ(world.activeSceneName(), s.expected) << (s.byName ? "name '" + s.name + "'" : std::to_string(s.index));
  }
  EXPECT_TRUE(log.contains("aLevelName :Second"));
  EXPECT_TRUE(LoadingLevel::m_Instance->m_LevelName.empty());
  EXPECT_EQ(LoadingLevel::m_Instance->m_LevelIndex, 1);
  EXPECT_EQ(log.count("LoadingLevel"), 1) << "one switcher, created once:\n" << log.dump();
}

TEST_F(Loading, SwitchShowsTheScreenAndStaysSwitchingTwoSeconds) {
  open("First");
  Loading_Script* screen = Loading_Script::instance.get();
  ASSERT_NE(screen, nullptr);
  EXPECT_FALSE(screen->isLoading) << "hidden at start";
  expectRenderers(*screen, false);
  EXPECT_FALSE(LoadingLevel::SceneSwitching()) << "asking creates an idle switcher";

  LoadingLevel::LoadLevel(2);
  EXPECT_TRUE(LoadingLevel::SceneSwitching());
  EXPECT_TRUE(screen->isLoading);
  expectRenderers(*screen, true);
  EXPECT_EQ(screen->transform().position(), (stage::Vec3{3, 2, -10})) << "over the main camera";
  EXPECT_TRUE(log.contains("show loading"));
  EXPECT_EQ(LoadingLevel::m_Instance->loadingScript.get(), screen);

  log.clear();
  world.stepFrame();
  EXPECT_EQ(world.activeSceneName(), "Third");
  EXPECT_FALSE(screen->isLoading) << "hidden as soon as the scene has loaded";
  expectRenderers(*screen, false);
  EXPECT_EQ(screen->transform().position(), (stage::Vec3{-100, 0, 0}));
  EXPECT_TRUE(log.contains("hide loading"));
  EXPECT_TRUE(LoadingLevel::SceneSwitching());

  world.runSeconds(1.9);
  EXPECT_TRUE(LoadingLevel::SceneSwitching());
  world.runSeconds(0.2);
  EXPECT_FALSE(LoadingLevel::SceneSwitching());
  EXPECT_EQ(log.count("hide loading"), 2) << "once for the load, once at the end of the wait";
}

TEST_F(Loading, ALaterLoadScreenDestroysItselfAndTheFirstKeepsWorking) {
  open("First");
  Loading_Script* first = Loading_Script::instance.get();
  ASSERT_NE(first, nullptr);
  for (int index : {1, 2, 1}) {
    LoadingLevel::LoadLevel(index);
    EXPECT_TRUE(first->isLoading) << index;
    world.stepFrame();
    EXPECT_EQ(world.activeSceneIndex(), index);
    EXPECT_EQ(Loading_Script::instance.get(), first);
    EXPECT_EQ(world.findObjectsOfType<Loading_Script>().size(), 1u);
    EXPECT_EQ(world.find("Copy"), nullptr) << "the second scene's loading screen went with its object";
    EXPECT_NE(world.find("LoadScreen/Curtain"), nullptr);
    EXPECT_FALSE(first->isLoading) << index;
    expectRenderers(*first, false);
  }
  world.runSeconds(2.1);
  EXPECT_FALSE(LoadingLevel::SceneSwitching());
  EXPECT_FALSE(first->isLoading);
}

namespace {

// Keeps the GUI pass's draw list.
struct GuiRecorder : stage::RenderBackend {
  stage::DrawList* out;
  explicit GuiRecorder(stage::DrawList* o) : out(o) {}
  stage::Vec2 outputSize() const override { return {1920, 1080}; }
  void draw(const stage::DrawList& list, stage::Color, bool clearFirst) override {
    if (!clearFirst) *out = list;
  }
  void present() override {}
  std::shared_ptr<stage::Texture> readPixels() override { return nullptr; }
  std::string name() const override { return "recorder"; }
};

}  // namespace

TEST(LoadingLabel, ScaledToA1920By1080Screen) {
  stage::Paths::reset();  // the packaged assets, with their fonts
  stage::registerEngineTypes();
  rhymes::registerShellTypes();
  rhymes::registerPluginTypes();
  rhymes::registerPromoTypes();
  stage::LogCapture log;
  stage::HeadlessWorld world;
  ASSERT_EQ(world.screenSize(), (stage::Vec2{1920, 1080}));
  stage::DrawList gui;
  world.addSystem(std::make_unique<stage::RenderSystem>(world, std::make_unique<GuiRecorder>(&gui)));
  world.createObject("Main Camera");
  auto* screen = world.createObject("LoadScreen")->addComponent<Loading_Script>();
  world.stepFrame();
  EXPECT_EQ(stage::ui(world).labelCount(), 0u);
  EXPECT_TRUE(gui.items().empty());

  screen->showLoading();
  world.stepFrame();
  EXPECT_EQ(screen->labelRect(), (stage::Rect{303.75f, 720, 1312.5f, 421.875f}));
  const stage::GuiStyle style = screen->labelStyle();
  EXPECT_EQ(style.fontSize, 61);
  ASSERT_NE(style.font, nullptr);
  EXPECT_EQ(style.font->name(), "Fonts/Chalkboard");
  EXPECT_EQ(style.alignment, stage::TextAnchor::UpperCenter);
  EXPECT_EQ(style.textColor, stage::Color::white());

  // What the GUI pass drew is that label at that size in that rectangle.
  stage::TextSettings s;
  s.font = stage::Font::load("Fonts/Chalkboard");
  s.size = 61;
  s.alignment = stage::TextAnchor::UpperCenter;
  s.wrap = true;
  stage::DrawList expected;
  stage::addTextItems(expected, stage::layoutText(Loading_Script::kLabel, s, {303.75f, 720, 1312.5f, 421.875f}), {}, {});
  EXPECT_EQ(stage::ui(world).labelCount(), 1u);
  ASSERT_EQ(gui.items().size(), expected.items().size());
  ASSERT_FALSE(gui.items().empty());
  for (std::size_t i = 0; i < expected.items().size(); ++i)
    for (std::size_t v = 0; v < expected.items()[i].vertices.size(); ++v)
      EXPECT_EQ(gui.items()[i].vertices[v].position, expected.items()[i].vertices[v].position) << i << "/" << v;

  screen->hideLoading();
  gui.clear();
  world.stepFrame();
  EXPECT_EQ(stage::ui(world).labelCount(), 0u);
  EXPECT_TRUE(gui.items().empty());
  EXPECT_FALSE(log.contains(stage::LogLevel::Error, "Font")) << log.dump();
}
