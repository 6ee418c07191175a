#include "app/script.h"

#include "engine/core/random.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <sstream>
#include <utility>

#include "app/script_commands.h"
#include "engine/core/input.h"
#include "engine/core/input_file.h"
#include "engine/core/log.h"
#include "engine/core/world.h"
#include "engine/render/camera.h"
#include "engine/ui/input_field.h"
#include "engine/ui/ui_system.h"
#include "engine/core/component.h"
#include "engine/core/registry.h"
#include "engine/core/scene_object.h"
#include "engine/core/value.h"
#include "plugin/bridge/DesktopBridge.h"
#include "plugin/bridge/NativeBridge.h"

namespace rhymes {
namespace {

// Game time is a sum of frame deltas; a wait of 1 s at 60 frames a second must end after
// 60 frames even when the sum comes out a hair short.
constexpr double kTimeSlack = 1e-9;

// Waits, gestures and holds longer than this are refused: a script is a walk through the app.
constexpr double kMaxSeconds = kMaxScriptSeconds;

constexpr int kPinchLeft = 0;
constexpr int kPinchRight = 1;

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

std::string_view trim(std::string_view s) {
  while (!s.empty() && isSpace(s.front())) s.remove_prefix(1);
  while (!s.empty() && isSpace(s.back())) s.remove_suffix(1);
  return s;
}

// The line without its comment: '#' at the start or after a space.
std::string_view stripComment(std::string_view line) {
  for (std::size_t i = 0; i < line.size(); ++i)
    if (line[i] == '#' && (i == 0 || isSpace(line[i - 1]))) return line.substr(0, i);
  return line;
}

std::vector<std::string_view> split(std::string_view s) {
  std::vector<std::string_view> out;
  std::size_t i = 0;
  while (i < s.size()) {
    while (i < s.size() && isSpace(s[i])) ++i;
    std::size_t j = i;
    while (j < s.size() && !isSpace(s[j])) ++j;
    if (j > i) out.push_back(s.substr(i, j - i));
    i = j;
  }
  return out;
}

bool parseDouble(std::string_view s, double& out) {
  if (s.empty()) return false;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
  return ec == std::errc() && p == s.data() + s.size() && std::isfinite(out);
}

// A call's argument: nothing, true/false, an int, a float, else the text itself.
stage::Value callArgument(const std::string& a) {
  if (a.empty()) return {};
  if (a == "true") return true;
  if (a == "false") return false;
  int i = 0;
  if (auto [p, ec] = std::from_chars(a.data(), a.data() + a.size(), i); ec == std::errc() && p == a.data() + a.size())
    return i;
  double d = 0;
  if (parseDouble(a, d)) return static_cast<float>(d);
  return a;
}

struct LineParser {
  int line;
  std::string_view word;
  std::vector<std::string_view> args;
  std::string_view rest;  // everything after the command word
  std::string error;

  bool fail(const std::string& reason) {
    error = "line " + std::to_string(line) + ": " + reason;
    return false;
  }
  bool count(std::size_t n, const char* shape) {
    if (args.size() == n) return true;
    return fail("'" + std::string(word) + "' wants " + shape);
  }
  bool fraction(std::size_t i, const char* what, float& out) {
    double d = 0;
    if (!parseDouble(args[i], d) || d < 0 || d > 1)
      return fail("'" + std::string(word) + "': " + what + " must be a fraction of the screen from 0 to 1, got '" +
                  std::string(args[i]) + "'");
    out = static_cast<float>(d);
    return true;
  }
  bool point(std::size_t i, stage::Vec2& out) { return fraction(i, "X", out.x) && fraction(i + 1, "Y", out.y); }
  bool nonNegative(std::size_t i, const char* what, double& out) {
    if (!parseDouble(args[i], out) || out < 0)
      return fail("'" + std::string(word) + "': " + what + " must be a non-negative number, got '" +
                  std::string(args[i]) + "'");
    return true;
  }
  bool duration(std::size_t i, const char* what, double& out) {
    if (!nonNegative(i, what, out)) return false;
    if (out > kMaxSeconds)
      return fail("'" + std::string(word) + "': " + what + " is at most " + std::to_string(int(kMaxSeconds)) +
                  " seconds, got '" + std::string(args[i]) + "'");
    return true;
  }
  bool whole(std::size_t i, const char* what, std::uint64_t& out) {
    const std::string_view a = args[i];
    auto [p, ec] = std::from_chars(a.data(), a.data() + a.size(), out);
    if (a.empty() || ec != std::errc() || p != a.data() + a.size())
      return fail("'" + std::string(word) + "': " + what + " must be a whole number from 0 to " +
                  std::to_string(std::numeric_limits<std::uint64_t>::max()) + ", got '" + std::string(a) + "'");
    return true;
  }
  bool text(const char* what, std::string& out) {
    if (rest.empty()) return fail("'" + std::string(word) + "' wants " + what);
    out = std::string(rest);
    return true;
  }
};

std::vector<std::pair<int, ScreenBoundsProvider>>& providers() {
  static std::vector<std::pair<int, ScreenBoundsProvider>> p;
  return p;
}
int nextProviderId = 1;

std::string pixelText(stage::Vec2 p) {
  std::ostringstream s;
  s << "(" << p.x << ", " << p.y << ")";
  return s.str();
}

}  // namespace

std::optional<Script> parseScript(std::string_view text, std::string& error) {
  Script script;
  stage::infile::skipByteOrderMark(text);
  bool fingerDown = false;  // press ... release; other gestures need finger 0 free
  int lineNo = 0;
  std::size_t pos = 0;
  while (pos <= text.size()) {
    std::size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view raw = text.substr(pos, end - pos);
    pos = end + 1;
    ++lineNo;

    const std::string_view body = trim(stripComment(raw));
    if (body.empty()) continue;
    LineParser p;
    p.line = lineNo;
    auto words = split(body);
    p.word = words.front();
    p.args.assign(words.begin() + 1, words.end());
    p.rest = trim(body.substr(p.word.size()));

    ScriptCommand c;
    c.line = lineNo;
    const std::string_view w = p.word;
    bool ok = true;
    if (!findScriptCommand(w)) {
      ok = p.fail("unknown command '" + std::string(w) + "' (rhymes --help lists the commands)");
    } else if (w == "wait") {
      c.op = ScriptOp::Wait;
      ok = p.count(1, "S (seconds)") && p.duration(0, "S", c.seconds);
    } else if (w == "tap" || w == "press" || w == "move") {
      c.op = w == "tap" ? ScriptOp::Tap : w == "press" ? ScriptOp::Press : ScriptOp::Move;
      ok = p.count(2, "X Y") && p.point(0, c.from);
    } else if (w == "release") {
      c.op = ScriptOp::Release;
      ok = p.count(0, "no arguments");
    } else if (w == "drag") {
      c.op = ScriptOp::Drag;
      ok = p.count(5, "X1 Y1 X2 Y2 S") && p.point(0, c.from) && p.point(2, c.to) && p.duration(4, "S", c.seconds);
    } else if (w == "pinch") {
      c.op = ScriptOp::Pinch;
      double from = 0, to = 0;
      ok = p.count(5, "X Y FROM TO S") && p.point(0, c.from) && p.nonNegative(2, "FROM", from) &&
           p.nonNegative(3, "TO", to) && p.duration(4, "S", c.seconds);
      c.spreadFrom = static_cast<float>(from);
      c.spreadTo = static_cast<float>(to);
    } else if (w == "tap-object") {
      c.op = ScriptOp::TapObject;
      ok = p.text("an object name", c.text);
    } else if (w == "tap-tag") {
      c.op = ScriptOp::TapTag;
      ok = p.text("a tag", c.text);
    } else if (w == "key") {
      c.op = ScriptOp::KeyBack;
      ok = p.count(1, "a key (back)") && (p.args[0] == "back" || p.fail("'key' knows only 'back', got '" +
                                                                        std::string(p.args[0]) + "'"));
    } else if (w == "hold") {
      c.op = ScriptOp::HoldBack;
      ok = p.count(2, "back S") &&
           (p.args[0] == "back" || p.fail("'hold' knows only 'back', got '" + std::string(p.args[0]) + "'")) &&
           p.duration(1, "S", c.seconds);
    } else if (w == "screenshot") {
      c.op = ScriptOp::Screenshot;
      ok = p.text("a file", c.text);
    } else if (w == "dump") {
      c.op = ScriptOp::Dump;
      ok = p.text("a file", c.text);
    } else if (w == "seed") {
      c.op = ScriptOp::Seed;
      ok = p.count(1, "N") && p.whole(0, "N", c.seed);
    } else if (w == "answer") {
      c.op = ScriptOp::Answer;
      ok = p.text("an answer", c.text);
    } else if (w == "navigate") {
      c.op = ScriptOp::Navigate;
      ok = p.text("an address", c.text);
    } else if (w == "call") {
      c.op = ScriptOp::Call;
      ok = p.args.size() >= 3 || p.fail("'call' wants OBJECT COMPONENT OPERATION [ARG]");
      if (ok) {
        c.text = std::string(p.args[0]);
        c.component = std::string(p.args[1]);
        c.operation = std::string(p.args[2]);
        std::string_view arg = p.rest;
        for (int i = 0; i < 3; ++i) arg = trim(arg.substr(split(arg).front().size()));
        c.argument = std::string(arg);
      }
    } else if (w == "type") {
      c.op = ScriptOp::Type;
      ok = p.text("the text to type", c.text);
    } else if (w == "quit") {
      c.op = ScriptOp::Quit;
      ok = p.count(0, "no arguments");
    } else {
      ok = p.fail("unknown command '" + std::string(w) + "' (rhymes --help lists the commands)");
    }

    // Finger 0 is either held by press (until release) or free for the other gestures.
    if (ok) {
      const bool needsDown = c.op == ScriptOp::Move || c.op == ScriptOp::Release;
      const bool needsFree = c.op == ScriptOp::Press || c.op == ScriptOp::Tap || c.op == ScriptOp::Drag ||
                             c.op == ScriptOp::Pinch || c.op == ScriptOp::TapObject || c.op == ScriptOp::TapTag;
      if (needsDown && !fingerDown)
        ok = p.fail("'" + std::string(w) + "' needs a finger down (press first)");
      else if (needsFree && fingerDown)
        ok = p.fail("'" + std::string(w) + "' while a finger is down (release it first)");
      if (c.op == ScriptOp::Press) fingerDown = true;
      if (c.op == ScriptOp::Release) fingerDown = false;
    }
    if (!ok) {
      error = p.error;
      return std::nullopt;
    }
    script.commands.push_back(std::move(c));
  }
  return script;
}

std::optional<Script> loadScript(const std::filesystem::path& file, std::string& error) {
  std::string text, why;
  if (!stage::infile::readFile(file, text, why)) {
    error = "cannot read the script '" + file.string() + "': " + why;
    return std::nullopt;
  }
  auto script = parseScript(text, error);
  if (script) script->name = file.string();
  return script;
}

int registerScreenBoundsProvider(ScreenBoundsProvider provider) {
  const int id = nextProviderId++;
  providers().emplace_back(id, std::move(provider));
  return id;
}

void unregisterScreenBoundsProvider(int id) {
  std::erase_if(providers(), [id](const auto& p) { return p.first == id; });
}

std::optional<Rect> screenBounds(stage::SceneObject& object) {
  // A copy: a provider may register or unregister others.
  const auto list = providers();
  for (const auto& [id, provider] : list)
    if (auto r = provider(object)) return r;
  if (stage::Camera* camera = stage::Camera::main()) {
    const stage::Vec3 p = camera->worldToScreenPoint(object.transform().position());
    return Rect{p.x, p.y, 0, 0};
  }
  return std::nullopt;
}

ScriptRunner::ScriptRunner(Script script, FileAction screenshot, FileAction dump)
    : script_(std::move(script)), screenshot_(std::move(screenshot)), dump_(std::move(dump)) {}

void ScriptRunner::fail(const ScriptCommand& c, const std::string& reason, int code) {
  const std::string who = script_.name.empty() ? "Script" : "Script '" + script_.name + "'";
  stage::logError(who + ": line " + std::to_string(c.line) + ": " + reason);
  finished_ = true;
  exitCode_ = code;
  active_.reset();
}

void ScriptRunner::beforeFrame(stage::World& world) {
  if (finished_) return;
  const double now = world.time().time;
  if (active_ && advance(world, now)) return;
  while (!finished_ && next_ < script_.commands.size()) {
    if (start(next_++, world, now)) return;
  }
  finished_ = true;
}

bool ScriptRunner::fileAction(const ScriptCommand& c, const FileAction& action, const char* what) {
  if (!action) {
    fail(c, std::string("cannot make the ") + what + " '" + c.text + "': this run has no " + what + "s", 1);
    return false;
  }
  stage::logInfo(std::string("Script: ") + what + " '" + c.text + "'");
  if (!action(c.text)) {
    fail(c, std::string("the ") + what + " '" + c.text + "' failed", 1);
    return false;
  }
  return true;
}

bool ScriptRunner::startTapAt(std::size_t index, stage::World& world, stage::Vec2 pixels) {
  world.input().pointerDown(0, pixels);
  active_ = Active{index, 0, pixels, false};
  return true;
}

bool ScriptRunner::start(std::size_t index, stage::World& world, double now) {
  const ScriptCommand& c = script_.commands[index];
  const stage::Vec2 screen = world.screenSize();
  auto px = [screen](stage::Vec2 f) { return stage::Vec2{f.x * screen.x, f.y * screen.y}; };
  stage::Input& in = world.input();
  switch (c.op) {
    case ScriptOp::Wait:
      if (c.seconds <= kTimeSlack) return false;
      active_ = Active{index, now, {}, false};
      return true;
    case ScriptOp::Tap:
      return startTapAt(index, world, px(c.from));
    case ScriptOp::Press:
      pressed_ = px(c.from);
      in.pointerDown(0, pressed_);
      return true;
    case ScriptOp::Move:
      pressed_ = px(c.from);
      in.pointerMove(0, pressed_);
      return true;
    case ScriptOp::Release:
      in.pointerUp(0, pressed_);
      return true;
    case ScriptOp::Drag:
      in.pointerDown(0, px(c.from));
      active_ = Active{index, now, {}, false};
      return true;
    case ScriptOp::Pinch: {
      const stage::Vec2 centre = px(c.from);
      const float half = c.spreadFrom * screen.y * 0.5f;
      in.pointerDown(kPinchLeft, centre - stage::Vec2{half, 0});
      in.pointerDown(kPinchRight, centre + stage::Vec2{half, 0});
      active_ = Active{index, now, {}, false};
      return true;
    }
    case ScriptOp::TapObject:
    case ScriptOp::TapTag: {
      const bool byTag = c.op == ScriptOp::TapTag;
      stage::SceneObject* o = byTag ? world.findWithTag(c.text) : world.find(c.text);
      if (!o) {
        fail(c, byTag ? "no active object tagged '" + c.text + "'" : "no active object named '" + c.text + "'", 2);
        return false;
      }
      const auto bounds = screenBounds(*o);
      if (!bounds) {
        fail(c, "object '" + o->path() + "' has no place on the screen (no bounds and no main camera)", 2);
        return false;
      }
      const stage::Vec2 centre = bounds->center();
      if (!(centre.x >= 0 && centre.y >= 0 && centre.x <= screen.x && centre.y <= screen.y)) {
        fail(c, "object '" + o->path() + "' is off the screen at " + pixelText(centre), 2);
        return false;
      }
      return startTapAt(index, world, centre);
    }
    case ScriptOp::KeyBack:
    case ScriptOp::HoldBack:
      in.keyDown(stage::KeyCode::Escape);
      active_ = Active{index, now, {}, false};
      return true;
    case ScriptOp::Screenshot:
      fileAction(c, screenshot_, "screenshot");
      return false;
    case ScriptOp::Dump:
      fileAction(c, dump_, "dump");
      return false;
    case ScriptOp::Seed:
      stage::random().seed(c.seed);
      return false;
    case ScriptOp::Answer: {
      std::string why;
      if (!TorvaPlugin::Bridge::answerDialog(c.text, why)) {
        fail(c, "cannot answer '" + c.text + "': " + why, 2);
        return false;
      }
      TorvaPlugin::Bridge::deliverAnswers();
      return true;
    }
    case ScriptOp::Navigate: {
      std::string why;
      if (!TorvaPlugin::Bridge::navigateWebView(c.text, why)) {
        fail(c, "cannot navigate to '" + c.text + "': " + why, 2);
        return false;
      }
      return true;
    }
    case ScriptOp::Call: {
      stage::SceneObject* o = world.find(c.text);
      if (!o) {
        fail(c, "no active object named '" + c.text + "'", 2);
        return false;
      }
      stage::Component* comp = o->getComponent(c.component);
      if (!comp) {
        fail(c, "object '" + o->path() + "' has no component '" + c.component + "'", 2);
        return false;
      }
      const stage::OpInfo* op = comp->typeInfo().findOp(c.operation);
      if (!op) {
        fail(c, "'" + c.component + "' has no operation '" + c.operation + "'", 2);
        return false;
      }
      const stage::Value arg = callArgument(c.argument);
      stage::logInfo("Script: call " + c.component + "." + c.operation + "(" + c.argument + ") on '" + o->path() + "'");
      if (op->returnsTask) {
        comp->startTask(c.operation, arg);
      } else if (!op->call(*comp, arg)) {
        fail(c, "'" + c.component + "." + c.operation + "' does not take '" + c.argument + "'", 2);
        return false;
      }
      return true;
    }
    case ScriptOp::Type: {
      const auto* ui = world.system<stage::UiSystem>();
      if (!ui || !ui->focused()) {
        fail(c, "no input field has the focus to type '" + c.text + "' into (tap-object the field first)", 2);
        return false;
      }
      in.textInput(c.text);
      return true;
    }
    case ScriptOp::Quit:
      stage::logInfo("Script: quit at line " + std::to_string(c.line));
      finished_ = true;
      return false;
  }
  return false;
}

bool ScriptRunner::advance(stage::World& world, double now) {
  const ScriptCommand& c = script_.commands[active_->command];
  const stage::Vec2 screen = world.screenSize();
  stage::Input& in = world.input();
  const double elapsed = now - active_->startTime;
  const bool due = elapsed >= c.seconds - kTimeSlack;
  switch (c.op) {
    case ScriptOp::Wait:
      if (!due) return true;
      active_.reset();
      return false;
    case ScriptOp::Tap:
    case ScriptOp::TapObject:
    case ScriptOp::TapTag:
      in.pointerUp(0, active_->pixels);
      active_.reset();
      return true;
    case ScriptOp::KeyBack:
      in.keyUp(stage::KeyCode::Escape);
      active_.reset();
      return true;
    case ScriptOp::HoldBack:
      if (!due) return true;
      in.keyUp(stage::KeyCode::Escape);
      active_.reset();
      return true;
    case ScriptOp::Drag:
    case ScriptOp::Pinch: {
      const float u = (due || c.seconds <= 0) ? 1.0f : static_cast<float>(elapsed / c.seconds);
      if (c.op == ScriptOp::Drag) {
        const stage::Vec2 a{c.from.x * screen.x, c.from.y * screen.y};
        const stage::Vec2 b{c.to.x * screen.x, c.to.y * screen.y};
        if (active_->reachedEnd) {
          in.pointerUp(0, b);
          active_.reset();
          return true;
        }
        in.pointerMove(0, a + (b - a) * u);
      } else {
        const stage::Vec2 centre{c.from.x * screen.x, c.from.y * screen.y};
        const float half = stage::lerp(c.spreadFrom, c.spreadTo, u) * screen.y * 0.5f;
        const stage::Vec2 left = centre - stage::Vec2{half, 0}, right = centre + stage::Vec2{half, 0};
        if (active_->reachedEnd) {
          in.pointerUp(kPinchLeft, left);
          in.pointerUp(kPinchRight, right);
          active_.reset();
          return true;
        }
        in.pointerMove(kPinchLeft, left);
        in.pointerMove(kPinchRight, right);
      }
      active_->reachedEnd = u >= 1.0f;
      return true;
    }
    default:
      active_.reset();
      return false;
  }
}

}  // namespace rhymes
