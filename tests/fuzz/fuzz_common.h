#pragma once
// Shared by the fuzz targets: quiet logs, the real assets folder, a scratch folder per process.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "engine/core/log.h"
#include "engine/core/paths.h"

namespace fuzz {

inline std::string_view text(const std::uint8_t* data, std::size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

// Once per process: no log on stderr (the fuzzer's output stays readable).
inline void quiet() {
  static const bool done = [] {
    stage::Log::setStderrEnabled(false);
    return true;
  }();
  (void)done;
}

// A folder of this process's own under the temporary folder, emptied on request.
inline const std::filesystem::path& scratch() {
  static const std::filesystem::path dir = [] {
    // In memory when there is a memory file system: the settings store syncs every save.
    std::error_code ec;
    const std::filesystem::path base =
        std::filesystem::is_directory("/dev/shm", ec) ? "/dev/shm" : std::filesystem::temp_directory_path();
    auto d = base / ("stage-fuzz-" + std::to_string(::getpid()));
    std::filesystem::create_directories(d);
    return d;
  }();
  return dir;
}

inline void emptyScratch() {
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(scratch(), ec)) std::filesystem::remove_all(e.path(), ec);
}

}  // namespace fuzz
