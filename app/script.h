#pragma once
// Automation scripts: touches, keys, screenshots and dumps played into a world frame by frame.
// The commands are listed once, in app/script_commands.cpp (also `rhymes --help` and
// docs/scripts.md). X and Y are fractions of the screen, origin bottom-left, 0..1; S is at
// most kMaxScriptSeconds.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/math.h"

namespace stage {
class SceneObject;
class World;
}  // namespace stage

namespace rhymes {

// A rectangle in screen pixels, origin bottom-left.
using Rect = stage::Rect;

enum class ScriptOp { Wait, Tap, Press, Move, Release, Drag, Pinch, TapObject, TapTag, KeyBack, HoldBack, Screenshot, Dump, Seed, Quit, Answer, Call, Navigate, Type };

constexpr double kMaxScriptSeconds = 600;

struct ScriptCommand {
  ScriptOp op = ScriptOp::Quit;
  int line = 0;
  stage::Vec2 from;  // screen fractions: tap, press, move and the drag start; the pinch centre
  stage::Vec2 to;    // the drag end
  float spreadFrom = 0, spreadTo = 0;  // pinch: finger distance in screen heights
  double seconds = 0;                  // wait, drag, pinch, hold
  std::uint64_t seed = 0;              // seed
  std::string text;                    // object name, tag, file or answer
  std::string component, operation;    // call
  std::string argument;                // call: the argument as written (empty: none)
};

struct Script {
  std::string name;  // names the script in log lines (the file, when loaded from one)
  std::vector<ScriptCommand> commands;
};

// Parses script text; nullopt with error "line N: reason" for the first bad line.
std::optional<Script> parseScript(std::string_view text, std::string& error);
// Reads and parses a file (the script is named after it).
std::optional<Script> loadScript(const std::filesystem::path& file, std::string& error);

// Finds where an object is on the screen (UI rectangles, colliders, ...); nullopt if it cannot
// tell. Providers are asked in the order they were registered; the first answer wins.
using ScreenBoundsProvider = std::function<std::optional<Rect>(stage::SceneObject&)>;
// Returns an id for unregisterScreenBoundsProvider. The provider is copied and kept.
int registerScreenBoundsProvider(ScreenBoundsProvider provider);
void unregisterScreenBoundsProvider(int id);
// The providers' answer, else the main camera's view of the object's position (an empty
// rectangle there); nullopt when neither can tell.
std::optional<Rect> screenBounds(stage::SceneObject& object);

// Plays a script into a world. Call beforeFrame before each frame until finished(); the
// runner queues the input due in that frame. Waits and gestures measure game time.
class ScriptRunner {
 public:
  // Makes the screenshot or writes the dump named; false on failure (the action logs why).
  using FileAction = std::function<bool(const std::string& file)>;

  explicit ScriptRunner(Script script, FileAction screenshot = {}, FileAction dump = {});

  void beforeFrame(stage::World& world);
  // True after quit, an error, or once the last command's input has had its frame.
  bool finished() const { return finished_; }
  // 0 when the script ran through, 1 when a screenshot or dump failed, 2 for a script error
  // (an object that does not exist or has no place on the screen).
  int exitCode() const { return exitCode_; }

 private:
  // Starts a command; true if it used this frame.
  bool start(std::size_t index, stage::World& world, double now);
  // Continues the running command; true if it used this frame.
  bool advance(stage::World& world, double now);
  bool startTapAt(std::size_t index, stage::World& world, stage::Vec2 pixels);
  bool fileAction(const ScriptCommand& c, const FileAction& action, const char* what);
  void fail(const ScriptCommand& c, const std::string& reason, int code);

  Script script_;
  FileAction screenshot_, dump_;
  std::size_t next_ = 0;
  struct Active {
    std::size_t command = 0;  // index into the script
    double startTime = 0;
    stage::Vec2 pixels;    // tap point
    bool reachedEnd = false;  // drag, pinch: the last move is queued
  };
  std::optional<Active> active_;
  stage::Vec2 pressed_;  // where finger 0 was last put by press or move
  bool finished_ = false;
  int exitCode_ = 0;
};

}  // namespace rhymes
