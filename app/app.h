#pragma once
// The rhymes app as three steps: configure the process from the options, build the world
// (window or headless, drawing, audio, the first scene), run its frames.
#include <fstream>
#include <memory>
#include <optional>

#include "app/monkey.h"
#include "app/options.h"
#include "app/script.h"
#include "engine/headless/headless_world.h"

namespace stage {
class RenderSystem;
}

namespace rhymes {

class App {
 public:
  explicit App(Options options);
  ~App();
  App(const App&) = delete;
  App& operator=(const App&) = delete;

  // Log file, automation script, folders, build settings, device and the component types.
  // False when the run cannot go on; exitCode() then says how to end.
  bool configure();
  // The world with its window (or none), drawing and audio, and the first scene loaded.
  bool build();
  // Runs frames until the window closes, the app quits or a limit is reached; the exit code.
  int run();

  int exitCode() const { return exitCode_; }

 private:
  bool fail(int code);
  bool screenshot(const std::string& file);
  bool dump(const std::string& file);

  Options opt_;
  int exitCode_ = 0;
  std::ofstream logOut_;
  std::optional<Script> script_;
  std::optional<ScriptRunner> runner_;
  std::optional<Monkey> monkey_;
  std::unique_ptr<stage::HeadlessWorld> world_;
  stage::RenderSystem* render_ = nullptr;
};

}  // namespace rhymes
