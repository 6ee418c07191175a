// Build settings: any text as config.json, then every key read as every type.
#include "engine/core/config.h"
#include "tests/fuzz/fuzz_common.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::quiet();
  stage::BuildConfig config;
  config.loadText(fuzz::text(data, size), "config.json");
  for (const std::string& key : config.keys()) {
    (void)config.getString(key);
    (void)config.getInt(key);
    (void)config.getDouble(key);
    (void)config.getBool(key);
  }
  return 0;
}
