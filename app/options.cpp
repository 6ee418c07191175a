#include "app/options.h"

#include <charconv>

namespace rhymes {
namespace {

template <class T>
bool parseNumber(const std::string& s, T& out) {
  if (s.empty()) return false;
  if constexpr (std::is_floating_point_v<T>) {
    try {
      std::size_t used = 0;
      out = static_cast<T>(std::stod(s, &used));
      return used == s.size();
    } catch (...) {
      return false;
    }
  } else {
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    return ec == std::errc() && p == s.data() + s.size();
  }
}

}  // namespace

std::string usage() {
  return "usage: rhymes [options]\n"
         "  --scene NAME|INDEX   start in this scene (default: build index 0)\n"
         "  --headless           no window, simulated clock (the only mode in this build)\n"
         "  --frames N           quit after N frames\n"
         "  --seconds S          quit after S seconds of game time\n"
         "  --seed N             seed the random generator\n"
         "  --data-dir DIR       persistent data folder\n"
         "  --assets DIR|URL     packaged-assets folder (a path or a file:// URL)\n"
         "  --set KEY=VALUE      override a build setting (repeatable)\n"
         "  --log FILE           also write the engine log to FILE\n"
         "  --help               this text\n";
}

ParseResult parseOptions(const std::vector<std::string>& args, Options& o, std::string& error) {
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    auto value = [&](std::string& v) -> bool {
      if (i + 1 >= args.size()) {
        error = a + " needs a value";
        return false;
      }
      v = args[++i];
      return true;
    };
    std::string v;
    if (a == "--help" || a == "-h") {
      return ParseResult::Help;
    } else if (a == "--headless") {
      o.headless = true;
    } else if (a == "--scene") {
      if (!value(o.scene)) return ParseResult::Error;
    } else if (a == "--data-dir") {
      if (!value(o.dataDir)) return ParseResult::Error;
    } else if (a == "--assets") {
      if (!value(o.assetsDir)) return ParseResult::Error;
    } else if (a == "--log") {
      if (!value(o.logFile)) return ParseResult::Error;
    } else if (a == "--set") {
      if (!value(v)) return ParseResult::Error;
      auto eq = v.find('=');
      if (eq == std::string::npos || eq == 0) {
        error = "--set wants KEY=VALUE, got '" + v + "'";
        return ParseResult::Error;
      }
      o.settings.push_back(v);
    } else if (a == "--seed") {
      std::uint64_t s = 0;
      if (!value(v)) return ParseResult::Error;
      if (!parseNumber(v, s)) {
        error = "--seed wants a non-negative integer, got '" + v + "'";
        return ParseResult::Error;
      }
      o.seed = s;
    } else if (a == "--frames") {
      int n = 0;
      if (!value(v)) return ParseResult::Error;
      if (!parseNumber(v, n) || n < 0) {
        error = "--frames wants a non-negative integer, got '" + v + "'";
        return ParseResult::Error;
      }
      o.frames = n;
    } else if (a == "--seconds") {
      double s = 0;
      if (!value(v)) return ParseResult::Error;
      if (!parseNumber(v, s) || !(s >= 0)) {
        error = "--seconds wants a non-negative number, got '" + v + "'";
        return ParseResult::Error;
      }
      o.seconds = s;
    } else {
      error = "unknown option '" + a + "'";
      return ParseResult::Error;
    }
  }
  return ParseResult::Run;
}

}  // namespace rhymes
