#pragma once
// Persisted preferences: string, integer and float values under string keys, kept in one file.
//
// The file is UTF-8 JSON, one entry per key with its type spelled out:
//
//   {
//     "format": 1,
//     "values": {
//       "name":   { "type": "string", "value": "Ann" },
//       "plays":  { "type": "int",    "value": 3 },
//       "volume": { "type": "float",  "value": 0.5 }
//     }
//   }
//
// A float that is not finite is written as the string "inf", "-inf" or "nan".
// save() writes "<file>.tmp" next to the store, syncs it and renames it over the store, so the
// store on disk is always either the previous save or the new one. A store that cannot be read
// is renamed to "<file>.corrupt-<UTC yyyymmdd-hhmmss>[-N]" and reported; it is never overwritten.
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <variant>

namespace stage {

// Not thread-safe: use one store from one thread.
class SettingsStore {
 public:
  // Loads the file if it exists; a missing file is an empty store, an unreadable one is moved aside.
  explicit SettingsStore(std::filesystem::path file);

  // True if a value of any type is stored under the key.
  bool hasKey(const std::string& key) const;
  // The string under the key, or def if the key is missing or holds another type.
  std::string getString(const std::string& key, const std::string& def = "") const;
  // The integer under the key, or def if the key is missing or holds another type.
  int getInt(const std::string& key, int def = 0) const;
  // The float under the key, or def if the key is missing or holds another type.
  float getFloat(const std::string& key, float def = 0) const;

  // Stores the value, replacing any value of any type; key and string must be valid UTF-8
  // (otherwise a line is logged and nothing changes). Nothing is written until save().
  void setString(const std::string& key, const std::string& value);
  void setInt(const std::string& key, int value);
  void setFloat(const std::string& key, float value);

  // Removes the key if present; the file changes at the next save().
  void deleteKey(const std::string& key);
  // Removes every key; the file changes at the next save().
  void deleteAll();

  // Writes all values atomically, creating the folder if needed. On failure logs one line, keeps
  // the previous file and the values in memory, and returns false.
  bool save();

  // The store's file, as given.
  const std::filesystem::path& file() const { return file_; }
  // The temporary file save() writes before renaming it over the store.
  std::filesystem::path tempFile() const;

  // Test seam, called by save() after the temporary file is synced and before the rename.
  // Returning false makes save() stop there and return false, leaving the temporary file behind
  // as a crash would.
  std::function<bool()> beforeRenameForTest;

 private:
  using Value = std::variant<std::string, int, float>;

  void load();
  void moveAside(const std::string& reason);
  void setValue(const std::string& key, Value value);

  std::filesystem::path file_;
  std::map<std::string, Value> values_;
};

// The app's store, "settings.json" in the persistent data folder, read on first use.
// Main thread only.
SettingsStore& settings();
// Forgets the store (unsaved values too); the next settings() reads the file again (tests).
void resetSettings();

}  // namespace stage
