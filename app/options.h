#pragma once
// The rhymes command line.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "engine/platform/device.h"

namespace rhymes {

struct WindowSize {
  int width = 1280;
  int height = 720;
};

// Which renderer draws a window: "auto" lets GL go where it would be drawn on the CPU.
enum class RendererChoice { Auto, Gpu, Software };

struct Options {
  std::string scene;                               // name or build index; empty: index 0
  std::optional<stage::RuntimePlatform> platform;  // overrides the build setting app.platform
  std::string language;                            // an English name ("French"); empty: the system's
  std::string dataDir;
  std::vector<std::string> settings;  // key=value, in command-line order
  std::optional<std::uint64_t> seed;
  WindowSize window;  // the window, or the screen of a headless run
  bool fullscreen = false;
  std::optional<RendererChoice> renderer;  // --gpu, --software; unset: the build setting render.renderer
  bool headless = false;
  bool noVsync = false;  // present at once and run frames unpaced (benchmarks)
  bool peerEmpty = false;  // the benchmark workload's empty variant (scene PeerEmpty)
  std::optional<double> seconds;
  std::optional<int> frames;
  std::string scriptFile;
  std::string screenshotFile;
  std::string logFile;
  std::string assetsDir;
  std::optional<double> timeout;       // real seconds before the run is stopped
  std::optional<std::uint64_t> monkey;  // random events to play instead of a script
};

enum class ParseResult { Run, Help, Error };

// Parses the arguments after the program name into out; on Error, `error` says what was wrong
// (the caller prints it with usage() and exits with code 2).
ParseResult parseOptions(const std::vector<std::string>& args, Options& out, std::string& error);
std::string usage();

// The build setting render.renderer: "auto", "gpu" or "software"; empty is "auto", anything
// else is logged and taken as "auto".
RendererChoice rendererSetting(const std::string& value);

// What an assets folder named on the command line lacks: empty when it holds a build list,
// else the reason ("the folder '/x' does not exist", "... has no scenes/build.json").
std::string missingFromAssets(const std::filesystem::path& folder);

}  // namespace rhymes
