#include "app/options.h"

#include <charconv>
#include <cmath>
#include <limits>

#include "app/script_commands.h"
#include "engine/core/log.h"

namespace rhymes {
namespace {

constexpr int kMinWindow = 320;
constexpr int kMaxWindow = 7680;

template <class T>
bool parseNumber(const std::string& s, T& out) {
  if (s.empty()) return false;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
  if (ec != std::errc() || p != s.data() + s.size()) return false;
  if constexpr (std::is_floating_point_v<T>) return std::isfinite(out);
  return true;
}

bool parseWindow(const std::string& s, WindowSize& out) {
  const auto x = s.find('x');
  if (x == std::string::npos) return false;
  int w = 0, h = 0;
  if (!parseNumber(s.substr(0, x), w) || !parseNumber(s.substr(x + 1), h)) return false;
  if (w < kMinWindow || w > kMaxWindow || h < kMinWindow || h > kMaxWindow) return false;
  out = {w, h};
  return true;
}

}  // namespace

std::string usage() {
  return "usage: rhymes [options]\n"
         "  --scene NAME|INDEX      start in this scene (default: build index 0)\n"
         "  --platform P            android, ios or other (default: the build setting app.platform)\n"
         "  --lang NAME             system language, a code (fr, fr_FR) or a name (French)\n"
         "  --data-dir DIR          persistent data folder\n"
         "  --assets DIR|URL        packaged-assets folder (a path or a file:// URL)\n"
         "  --set KEY=VALUE         override a build setting (repeatable)\n"
         "  --seed N                seed the random generator\n"
         "  --window WxH            window size, each 320..7680 (headless: the screen size)\n"
         "  --fullscreen            fullscreen window\n"
         "  --software              draw with the software renderer instead of the GPU\n"
         "  --gpu                   draw with GL even where it is drawn on the CPU\n"
         "  --no-vsync              present without waiting for the display, frames unpaced (benchmarks)\n"
         "  --peer-empty            the benchmark workload's empty variant: one cleared frame, then quit\n"
         "  --fps                   show the frame-time overlay\n"
         "  --headless              no window; frames on the simulated clock\n"
         "  --seconds S             quit after S seconds of game time\n"
         "  --frames N              quit after N frames\n"
         "  --script FILE           run an automation script\n"
         "  --monkey N              play N random taps, drags, pinches, Back keys and holds\n"
         "                          over every screen (seeded by --seed); fails on an error line\n"
         "  --timeout S             stop the run after S seconds of real time (exit code 3)\n"
         "  --screenshot FILE       write a PNG of the last frame before quitting\n"
         "  --log FILE              also write the engine log to FILE\n"
         "  --help                  this text\n"
         "\n"
         "script commands (one a line, '#' starts a comment; X Y are fractions of the screen,\n"
         "origin bottom-left; S are seconds of game time; see docs/scripts.md):\n" +
         scriptHelp();
}

std::string missingFromAssets(const std::filesystem::path& folder) {
  std::error_code ec;
  const auto status = std::filesystem::status(folder, ec);
  const std::string name = "the assets folder '" + folder.string() + "'";
  if (!std::filesystem::exists(status)) return name + " does not exist";
  if (!std::filesystem::is_directory(status)) return name + " is not a folder";
  const auto list = folder / "scenes" / "build.json";
  if (!std::filesystem::is_regular_file(list, ec))
    return name + " has no scenes/build.json (the build list of the scenes to run)";
  return {};
}

RendererChoice rendererSetting(const std::string& value) {
  if (value == "gpu") return RendererChoice::Gpu;
  if (value == "software") return RendererChoice::Software;
  if (value != "auto" && !value.empty())
    stage::logWarning("render.renderer wants \"auto\", \"gpu\" or \"software\", got \"" + value + "\"; using \"auto\"");
  return RendererChoice::Auto;
}

ParseResult parseOptions(const std::vector<std::string>& args, Options& o, std::string& error) {
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    std::string v;
    // The next argument as this option's value; another option is no value.
    auto value = [&]() -> bool {
      if (i + 1 >= args.size() || args[i + 1].starts_with("--") || args[i + 1].empty()) {
        error = a + " needs a value";
        return false;
      }
      v = args[++i];
      return true;
    };
    auto bad = [&](const std::string& wants) {
      error = a + " wants " + wants + ", got '" + v + "'";
      return ParseResult::Error;
    };

    if (a == "--help" || a == "-h") {
      return ParseResult::Help;
    } else if (a == "--headless") {
      o.headless = true;
    } else if (a == "--fullscreen") {
      o.fullscreen = true;
    } else if (a == "--software") {
      o.renderer = RendererChoice::Software;
    } else if (a == "--gpu") {
      o.renderer = RendererChoice::Gpu;
    } else if (a == "--no-vsync") {
      o.noVsync = true;
    } else if (a == "--peer-empty") {
      o.peerEmpty = true;
    } else if (a == "--fps") {
      o.settings.push_back("debug.fps=true");
    } else if (a == "--scene") {
      if (!value()) return ParseResult::Error;
      o.scene = v;
    } else if (a == "--platform") {
      if (!value()) return ParseResult::Error;
      auto p = stage::parsePlatform(v);
      if (!p) return bad("android, ios or other");
      o.platform = p;
    } else if (a == "--lang") {
      if (!value()) return ParseResult::Error;
      std::string name = stage::languageName(v);
      if (name == "Unknown" && v != "Unknown") return bad("a language code (fr, pt_BR) or English name (French)");
      o.language = name;
    } else if (a == "--data-dir") {
      if (!value()) return ParseResult::Error;
      o.dataDir = v;
    } else if (a == "--assets") {
      if (!value()) return ParseResult::Error;
      o.assetsDir = v;
    } else if (a == "--log") {
      if (!value()) return ParseResult::Error;
      o.logFile = v;
    } else if (a == "--script") {
      if (!value()) return ParseResult::Error;
      o.scriptFile = v;
    } else if (a == "--screenshot") {
      if (!value()) return ParseResult::Error;
      o.screenshotFile = v;
    } else if (a == "--set") {
      if (!value()) return ParseResult::Error;
      if (v.find('=') == std::string::npos || v.front() == '=') return bad("KEY=VALUE");
      o.settings.push_back(v);
    } else if (a == "--seed") {
      std::uint64_t s = 0;
      if (!value()) return ParseResult::Error;
      if (!parseNumber(v, s)) return bad("a non-negative integer");
      o.seed = s;
    } else if (a == "--window") {
      if (!value()) return ParseResult::Error;
      if (!parseWindow(v, o.window))
        return bad("WIDTHxHEIGHT, each " + std::to_string(kMinWindow) + ".." + std::to_string(kMaxWindow));
    } else if (a == "--frames") {
      int n = 0;
      if (!value()) return ParseResult::Error;
      if (!parseNumber(v, n) || n < 0) return bad("a non-negative integer");
      o.frames = n;
    } else if (a == "--timeout") {
      double s = 0;
      if (!value()) return ParseResult::Error;
      if (!parseNumber(v, s) || s <= 0) return bad("a positive number of seconds");
      o.timeout = s;
    } else if (a == "--monkey") {
      std::uint64_t n = 0;
      if (!value()) return ParseResult::Error;
      if (!parseNumber(v, n) || n == 0) return bad("a positive number of events");
      o.monkey = n;
    } else if (a == "--seconds") {
      double s = 0;
      if (!value()) return ParseResult::Error;
      if (!parseNumber(v, s) || s < 0) return bad("a non-negative number of seconds");
      o.seconds = s;
    } else {
      error = "unknown option '" + a + "'";
      return ParseResult::Error;
    }
  }
  if (o.peerEmpty) {
    // The variant of the workload scene; naming that scene (or the variant) is allowed.
    if (!o.scene.empty() && o.scene != "PeerWorkload" && o.scene != "PeerEmpty") {
      error = "--peer-empty runs the scene PeerEmpty; it cannot go with --scene " + o.scene;
      return ParseResult::Error;
    }
    o.scene = "PeerEmpty";
  }
  if (o.headless && o.noVsync) {
    error = "--no-vsync needs a window; headless frames are never paced";
    return ParseResult::Error;
  }
  if (o.monkey && !o.scriptFile.empty()) {
    error = "--monkey plays its own events; it cannot go with --script";
    return ParseResult::Error;
  }
  if (o.headless && o.fullscreen) {
    error = "--fullscreen needs a window; it cannot go with --headless";
    return ParseResult::Error;
  }
  return ParseResult::Run;
}

}  // namespace rhymes
