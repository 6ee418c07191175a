#pragma once
// The rhymes command line.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace rhymes {

struct Options {
  std::string scene;  // name or build index; empty: index 0
  std::optional<std::uint64_t> seed;
  std::string dataDir;
  std::string assetsDir;
  std::vector<std::string> settings;  // key=value
  std::string logFile;
  bool headless = true;
  std::optional<int> frames;
  std::optional<double> seconds;
};

enum class ParseResult { Run, Help, Error };

// Parses argv; on Error, `error` says what was wrong.
ParseResult parseOptions(const std::vector<std::string>& args, Options& out, std::string& error);
std::string usage();

}  // namespace rhymes
