#include "engine/core/config.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <utility>

#include <nlohmann/json.hpp>

#include "engine/core/input_file.h"
#include "engine/core/log.h"

namespace stage {
namespace {

using nlohmann::json;

void flatten(const json& value, const std::string& key, std::map<std::string, std::string>& out,
             std::string_view sourceName) {
  if (value.is_object()) {
    for (const auto& [name, child] : value.items())
      flatten(child, key.empty() ? name : key + "." + name, out, sourceName);
    return;
  }
  if (value.is_null()) return;
  std::string text = value.is_string() ? value.get<std::string>() : value.dump();
  // {"a.b": 1, "a": {"b": 2}} names one key twice; say so rather than pick silently.
  if (!out.emplace(key, text).second) {
    logWarning("Config: " + std::string(sourceName) + " gives '" + key + "' twice; using the later value");
    out[key] = std::move(text);
  }
}

template <typename T>
bool parseWhole(const std::string& text, T& out) {
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, out);
  return ec == std::errc() && ptr == end && !text.empty();
}

std::string numberText(double d) {
  char buf[32];
  auto r = std::to_chars(buf, buf + sizeof buf, d);
  return std::string(buf, r.ptr);
}

char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

bool BuildConfig::loadFile(const std::filesystem::path& file) {
  std::string text, why;
  if (!infile::readFile(file, text, why)) {
    logError("Config: could not read " + file.string() + ": " + why);
    return false;
  }
  return loadText(text, file.string());
}

bool BuildConfig::loadText(std::string_view text, std::string_view sourceName) {
  json doc;
  std::string why;
  if (!infile::parseJson(text, doc, why)) {
    logError("Config: " + std::string(sourceName) + " is " + why);
    return false;
  }
  if (!doc.is_object()) {
    logError("Config: " + std::string(sourceName) + " must hold a JSON object at the top");
    return false;
  }
  std::map<std::string, std::string> values;
  flatten(doc, "", values, sourceName);
  fileValues_ = std::move(values);
  return true;
}

void BuildConfig::set(const std::string& key, std::string value) { overrides_[key] = std::move(value); }

bool BuildConfig::applyOverride(std::string_view keyEqualsValue) {
  size_t eq = keyEqualsValue.find('=');
  if (eq == std::string_view::npos || eq == 0) {
    logWarning("Config: override '" + std::string(keyEqualsValue) + "' is not key=value; ignored");
    return false;
  }
  set(std::string(keyEqualsValue.substr(0, eq)), std::string(keyEqualsValue.substr(eq + 1)));
  return true;
}

const std::string* BuildConfig::find(const std::string& key) const {
  if (auto it = overrides_.find(key); it != overrides_.end()) return &it->second;
  if (auto it = fileValues_.find(key); it != fileValues_.end()) return &it->second;
  return nullptr;
}

bool BuildConfig::has(const std::string& key) const { return find(key) != nullptr; }

std::string BuildConfig::getString(const std::string& key, const std::string& def) const {
  const std::string* v = find(key);
  return v ? *v : def;
}

int BuildConfig::getInt(const std::string& key, int def) const {
  const std::string* v = find(key);
  if (!v) return def;
  int out = 0;
  if (parseWhole(*v, out)) return out;
  logWarning("Config: '" + key + "' is '" + *v + "', not a whole number; using " + std::to_string(def));
  return def;
}

double BuildConfig::getDouble(const std::string& key, double def) const {
  const std::string* v = find(key);
  if (!v) return def;
  double out = 0;
  if (parseWhole(*v, out) && std::isfinite(out)) return out;
  logWarning("Config: '" + key + "' is '" + *v + "', not a finite number; using " + numberText(def));
  return def;
}

bool BuildConfig::getBool(const std::string& key, bool def) const {
  const std::string* v = find(key);
  if (!v) return def;
  std::string t;
  for (char c : *v) t += lower(c);
  if (t == "true" || t == "yes" || t == "1") return true;
  if (t == "false" || t == "no" || t == "0") return false;
  logWarning("Config: '" + key + "' is '" + *v + "', not true/false, yes/no or 1/0; using " +
             (def ? "true" : "false"));
  return def;
}

std::vector<std::string> BuildConfig::keys() const {
  std::vector<std::string> out;
  for (const auto& [key, value] : fileValues_) out.push_back(key);
  for (const auto& [key, value] : overrides_)
    if (!fileValues_.count(key)) out.push_back(key);
  std::sort(out.begin(), out.end());
  return out;
}

void BuildConfig::clear() {
  fileValues_.clear();
  overrides_.clear();
}

BuildConfig& buildConfig() {
  static BuildConfig config;
  return config;
}

}  // namespace stage
