#pragma once
// Build settings: the packaged JSON config file flattened to dotted keys, plus command-line
// overrides.
//
// {"store": {"android": {"page": "https://..."}}, "ads": {"enabled": true, "slots": [1, 2]}}
// gives "store.android.page" = "https://...", "ads.enabled" = "true", "ads.slots" = "[1,2]".
// Objects are flattened; arrays are kept as compact JSON text; numbers and booleans as their
// JSON text; strings as they are. A null, or an empty object, adds no key.
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace stage {

// Not thread-safe: load and override at start-up, read from the main thread.
class BuildConfig {
 public:
  // Replaces the file's values with those of the file; on a missing or malformed file logs one
  // line naming it (and the byte position of a JSON error), keeps the previous values and
  // returns false.
  bool loadFile(const std::filesystem::path& file);
  // As loadFile, from text; sourceName names it in log lines.
  bool loadText(std::string_view json, std::string_view sourceName);

  // Overrides a key; overrides win over every file, loaded before or after.
  void set(const std::string& key, std::string value);
  // Applies "key=value" (split at the first '='); false, with a log line, if there is no '=' or
  // the key is empty.
  bool applyOverride(std::string_view keyEqualsValue);

  // True if the key has a value from a file or an override.
  bool has(const std::string& key) const;
  // The value's text, or def if the key is missing.
  std::string getString(const std::string& key, const std::string& def = "") const;
  // The value as a whole decimal number; def if missing, or (with a log line) if it is not one.
  int getInt(const std::string& key, int def = 0) const;
  // The value as a decimal number; def if missing, or (with a log line) if it is not one.
  double getDouble(const std::string& key, double def = 0) const;
  // true/false, yes/no (any case) or 1/0; def if missing, or (with a log line) if it is neither.
  bool getBool(const std::string& key, bool def = false) const;

  // Every key with a value, sorted.
  std::vector<std::string> keys() const;
  // Drops file values and overrides.
  void clear();

 private:
  const std::string* find(const std::string& key) const;

  std::map<std::string, std::string> fileValues_;
  std::map<std::string, std::string> overrides_;
};

// The process-wide build config the app reads.
BuildConfig& buildConfig();

}  // namespace stage
