#pragma once
// Internal to engine/anim: reading hand-written clip and controller files, where every
// problem is one line naming the file and the entry.
#include <nlohmann/json.hpp>

#include <cmath>
#include <filesystem>
#include <initializer_list>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>

#include "engine/core/input_file.h"
#include "engine/core/log.h"
#include "engine/core/value.h"

namespace stage::anim_file {

using Json = nlohmann::json;

// Writes "<kind> '<file>': <where>: <message>" lines.
class Report {
 public:
  Report(std::string kind, std::string file) : prefix_(std::move(kind) + " '" + std::move(file) + "'") {}
  void error(const std::string& where, const std::string& message) const {
    logError(prefix_ + (where.empty() ? "" : ": " + where) + ": " + message);
  }
  void warning(const std::string& where, const std::string& message) const {
    logWarning(prefix_ + (where.empty() ? "" : ": " + where) + ": " + message);
  }
  // The text for an error returned (not logged) to the asset's user.
  std::string text(const std::string& message) const { return prefix_ + ": " + message; }
  // Warns about keys of an object entry that are not in known (typos, mostly).
  void unknownKeys(const Json& j, const std::string& where, std::initializer_list<std::string_view> known) const {
    for (auto it = j.begin(); it != j.end(); ++it) {
      bool ok = false;
      for (auto k : known) ok = ok || k == it.key();
      if (!ok) warning(where, "unknown key '" + it.key() + "' (ignored)");
    }
  }

 private:
  std::string prefix_;
};

inline std::string entry(const char* list, std::size_t i) { return std::string(list) + "[" + std::to_string(i) + "]"; }

inline std::string typeName(const Json& j) {
  switch (j.type()) {
    case Json::value_t::null: return "null";
    case Json::value_t::boolean: return "a bool";
    case Json::value_t::string: return "a string";
    case Json::value_t::array: return "a list";
    case Json::value_t::object: return "an object";
    default: return "a number";
  }
}

// The file's text as a JSON object; nullopt with error set otherwise.
inline std::optional<Json> parseObject(std::string_view text, const Report& report, std::string& error) {
  Json j;
  std::string why;
  if (!infile::parseJson(text, j, why)) {
    error = report.text(why);
    return std::nullopt;
  }
  if (!j.is_object()) {
    error = report.text("expected a JSON object, got " + typeName(j));
    return std::nullopt;
  }
  return j;
}


inline std::string number(double v) {
  std::ostringstream s;
  s << v;
  return s.str();
}

// A number that fits a float (every number of these files becomes one), or false.
inline bool readNumber(const Json& j, double& out) {
  float f = 0;
  if (!j.is_number() || !infile::toFloat(j.get<double>(), f)) return false;
  out = j.get<double>();
  return true;
}

// A whole number that fits 32 bits, or false.
inline bool readInteger(const Json& j, int& out) { return j.is_number() && infile::toInteger(j, out); }

// An operation argument: null, bool, integer (32 bits), number (a float) or string.
inline bool readValue(const Json& j, Value& out) {
  if (j.is_null()) {
    out = std::monostate{};
  } else if (j.is_boolean()) {
    out = j.get<bool>();
  } else if (j.is_number_integer()) {
    int i = 0;
    if (!infile::toInteger(j, i)) return false;
    out = i;
  } else if (j.is_number_float()) {
    float f = 0;
    if (!infile::toFloat(j.get<double>(), f)) return false;
    out = f;
  } else if (j.is_string()) {
    out = j.get<std::string>();
  } else {
    return false;
  }
  return true;
}

// The whole file as text; false with why ("is a folder", ...) when it is not a readable file.
inline bool readText(const std::filesystem::path& file, std::string& text, std::string& why) {
  return infile::readFile(file, text, why);
}

}  // namespace stage::anim_file
