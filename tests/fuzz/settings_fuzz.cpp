// The settings store: any bytes as the store file. Loading never fails the process (an
// unreadable store is moved aside); what loads saves, loads and saves again to the same bytes.
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "engine/core/input_file.h"
#include "engine/core/settings.h"
#include "tests/fuzz/fuzz_common.h"

namespace {
std::string bytesOf(const std::filesystem::path& file) {
  std::string text, why;
  stage::infile::readFile(file, text, why);
  return text;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::quiet();
  fuzz::emptyScratch();
  const auto file = fuzz::scratch() / "settings.json";
  std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  stage::SettingsStore first(file);
  if (!first.save()) std::abort();
  const std::string once = bytesOf(file);
  stage::SettingsStore second(file);
  if (!second.save()) std::abort();
  if (bytesOf(file) != once) std::abort();  // save/load/save is not stable
  return 0;
}
