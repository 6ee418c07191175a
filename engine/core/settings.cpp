#include "engine/core/settings.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <ctime>
#include <limits>
#include <memory>
#include <optional>
#include <system_error>
#include <utility>

#include <nlohmann/json.hpp>

#include "engine/core/input_file.h"
#include "engine/core/log.h"
#include "engine/core/paths.h"

namespace stage {
namespace {

using nlohmann::json;

constexpr int kFormat = 1;

std::string errnoText(int err) { return std::error_code(err, std::generic_category()).message(); }

// Writes, syncs and closes; on failure returns the reason.
std::optional<std::string> writeAllAndSync(int fd, const std::string& text) {
  const char* p = text.data();
  size_t left = text.size();
  while (left > 0) {
    ssize_t n = ::write(fd, p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      std::string reason = "write failed: " + errnoText(errno);
      ::close(fd);
      return reason;
    }
    p += n;
    left -= static_cast<size_t>(n);
  }
  if (::fsync(fd) != 0) {
    std::string reason = "sync failed: " + errnoText(errno);
    ::close(fd);
    return reason;
  }
  // Some file systems only report a failed write-back at close.
  if (::close(fd) != 0) return "close failed: " + errnoText(errno);
  return std::nullopt;
}

std::string shortestFloatText(float f) {
  char buf[32];
  auto r = std::to_chars(buf, buf + sizeof buf, f);
  return std::string(buf, r.ptr);
}

double floatAsJsonNumber(float f) {
  // The shortest decimal form keeps the file readable (0.1, not 0.10000000149011612).
  std::string s = shortestFloatText(f);
  double d = 0;
  std::from_chars(s.data(), s.data() + s.size(), d);
  return d;
}

float floatFromJsonNumber(double d) {
  // Decimal -> double -> float can round twice and land one step off the float that was written;
  // pick the neighbour whose written form is this number.
  float f = static_cast<float>(d);
  const float inf = std::numeric_limits<float>::infinity();
  for (float c : {f, std::nextafter(f, inf), std::nextafter(f, -inf)}) {
    if (std::isfinite(c) && floatAsJsonNumber(c) == d) return c;
  }
  return f;
}

json floatToJson(float f) {
  if (std::isnan(f)) return "nan";
  if (std::isinf(f)) return f > 0 ? "inf" : "-inf";
  return floatAsJsonNumber(f);
}

std::optional<float> floatFromJson(const json& v) {
  if (v.is_number()) {
    double d = v.get<double>();
    // Beyond halfway from the largest float to 2^128 the number would round to infinity.
    if (std::abs(d) >= std::ldexp(1.0, 128) - std::ldexp(1.0, 103)) return std::nullopt;
    return floatFromJsonNumber(d);
  }
  if (v.is_string()) {
    const auto& s = v.get_ref<const std::string&>();
    if (s == "nan") return std::numeric_limits<float>::quiet_NaN();
    if (s == "inf") return std::numeric_limits<float>::infinity();
    if (s == "-inf") return -std::numeric_limits<float>::infinity();
  }
  return std::nullopt;
}

std::optional<int> intFromJson(const json& v) {
  int i = 0;
  if (!v.is_number_integer() || !infile::toInteger(v, i)) return std::nullopt;
  return i;
}

bool isValidUtf8(const std::string& s) {
  // The JSON writer refuses invalid UTF-8; checking with it keeps one definition.
  try {
    (void)json(s).dump();
    return true;
  } catch (const json::exception&) {
    return false;
  }
}

std::string utcStamp() {
  std::time_t t = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  std::tm tm{};
  gmtime_r(&t, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y%m%d-%H%M%S", &tm);
  return buf;
}

void syncFolder(const std::filesystem::path& folder) {
  // Makes the rename itself durable. The new store is already in place, so a failure here is
  // not a failed save.
  int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  (void)::fsync(fd);
  ::close(fd);
}

}  // namespace

SettingsStore::SettingsStore(std::filesystem::path file) : file_(std::move(file)) { load(); }

std::filesystem::path SettingsStore::tempFile() const {
  std::filesystem::path p = file_;
  p += ".tmp";
  return p;
}

bool SettingsStore::hasKey(const std::string& key) const { return values_.count(key) > 0; }

std::string SettingsStore::getString(const std::string& key, const std::string& def) const {
  auto it = values_.find(key);
  if (it == values_.end()) return def;
  const auto* v = std::get_if<std::string>(&it->second);
  return v ? *v : def;
}

int SettingsStore::getInt(const std::string& key, int def) const {
  auto it = values_.find(key);
  if (it == values_.end()) return def;
  const auto* v = std::get_if<int>(&it->second);
  return v ? *v : def;
}

float SettingsStore::getFloat(const std::string& key, float def) const {
  auto it = values_.find(key);
  if (it == values_.end()) return def;
  const auto* v = std::get_if<float>(&it->second);
  return v ? *v : def;
}

void SettingsStore::setValue(const std::string& key, Value value) {
  if (!isValidUtf8(key)) {
    logWarning("Settings: a key is not valid UTF-8; value not stored");
    return;
  }
  if (const auto* s = std::get_if<std::string>(&value); s && !isValidUtf8(*s)) {
    logWarning("Settings: the value for '" + key + "' is not valid UTF-8; not stored");
    return;
  }
  values_[key] = std::move(value);
}

void SettingsStore::setString(const std::string& key, const std::string& value) { setValue(key, value); }
void SettingsStore::setInt(const std::string& key, int value) { setValue(key, value); }
void SettingsStore::setFloat(const std::string& key, float value) { setValue(key, value); }

void SettingsStore::deleteKey(const std::string& key) { values_.erase(key); }
void SettingsStore::deleteAll() { values_.clear(); }

void SettingsStore::load() {
  std::error_code ec;
  const std::filesystem::path tmp = tempFile();
  // A temporary file is only left by a save that never reached its rename: the store wins.
  if (std::filesystem::exists(tmp, ec)) {
    if (std::filesystem::remove(tmp, ec)) {
      logInfo("Settings: removed the unfinished save " + tmp.string());
    } else {
      logWarning("Settings: could not remove the unfinished save " + tmp.string() + ": " + ec.message());
    }
  }

  auto status = std::filesystem::status(file_, ec);
  if (!std::filesystem::exists(status)) return;
  if (!std::filesystem::is_regular_file(status)) {
    logError("Settings: " + file_.string() + " is not a regular file; starting with no settings");
    return;
  }

  std::string text, why;
  if (!infile::readFile(file_, text, why)) return moveAside("cannot read it: " + why);

  json doc;
  if (!infile::parseJson(text, doc, why)) return moveAside(why);

  if (!doc.is_object()) return moveAside("not a JSON object");
  auto format = doc.find("format");
  if (format == doc.end() || !format->is_number_integer() || *format != kFormat)
    return moveAside("missing or unknown \"format\" (expected " + std::to_string(kFormat) + ")");
  auto entries = doc.find("values");
  if (entries == doc.end() || !entries->is_object()) return moveAside("missing \"values\" object");

  std::map<std::string, Value> loaded;
  for (const auto& [key, entry] : entries->items()) {
    const std::string where = "bad entry '" + key + "'";
    if (!entry.is_object() || !entry.contains("type") || !entry.contains("value") || !entry["type"].is_string())
      return moveAside(where + ": expected {\"type\": ..., \"value\": ...}");
    const auto& type = entry["type"].get_ref<const std::string&>();
    const json& v = entry["value"];
    std::optional<Value> value;
    if (type == "string" && v.is_string()) {
      value = v.get<std::string>();
    } else if (type == "int") {
      if (auto i = intFromJson(v)) value = *i;
    } else if (type == "float") {
      if (auto f = floatFromJson(v)) value = *f;
    }
    if (!value) return moveAside(where + ": value does not fit type '" + type + "'");
    loaded.emplace(key, std::move(*value));
  }
  values_ = std::move(loaded);
}

void SettingsStore::moveAside(const std::string& reason) {
  const std::string base = file_.string() + ".corrupt-" + utcStamp();
  std::filesystem::path target = base;
  std::error_code ec;
  for (int n = 2; std::filesystem::exists(target, ec); ++n) target = base + "-" + std::to_string(n);
  std::filesystem::rename(file_, target, ec);
  if (ec) {
    logError("Settings: " + file_.string() + " is unreadable (" + reason + ") and could not be moved aside: " +
             ec.message() + "; starting with no settings");
    return;
  }
  logError("Settings: " + file_.string() + " is unreadable (" + reason + "); kept it as " + target.string() +
           " and started with no settings");
}

bool SettingsStore::save() {
  const std::filesystem::path tmp = tempFile();
  auto fail = [&](const std::string& reason, bool removeTemp) {
    if (removeTemp) ::unlink(tmp.c_str());
    logError("Settings: could not save " + file_.string() + ": " + reason);
    return false;
  };

  const std::filesystem::path folder = file_.parent_path();
  if (!folder.empty()) {
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec) return fail("could not create folder " + folder.string() + ": " + ec.message(), false);
  }

  json entries = json::object();
  for (const auto& [key, value] : values_) {
    json entry;
    if (const auto* s = std::get_if<std::string>(&value)) {
      entry = {{"type", "string"}, {"value", *s}};
    } else if (const auto* i = std::get_if<int>(&value)) {
      entry = {{"type", "int"}, {"value", *i}};
    } else {
      entry = {{"type", "float"}, {"value", floatToJson(std::get<float>(value))}};
    }
    entries[key] = std::move(entry);
  }
  const json doc = {{"format", kFormat}, {"values", std::move(entries)}};
  const std::string text = doc.dump(2) + "\n";

  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return fail("could not create " + tmp.string() + ": " + errnoText(errno), true);
  if (auto reason = writeAllAndSync(fd, text)) return fail(*reason, true);

  if (beforeRenameForTest && !beforeRenameForTest()) return false;

  if (::rename(tmp.c_str(), file_.c_str()) != 0) return fail("rename failed: " + errnoText(errno), true);
  syncFolder(folder);
  return true;
}

namespace {
std::unique_ptr<SettingsStore>& appStore() {
  static std::unique_ptr<SettingsStore> store;
  return store;
}
}  // namespace

SettingsStore& settings() {
  auto& store = appStore();
  if (!store) store = std::make_unique<SettingsStore>(Paths::persistentDataPath() / "settings.json");
  return *store;
}

void resetSettings() { appStore().reset(); }

}  // namespace stage
