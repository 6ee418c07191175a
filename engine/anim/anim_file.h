#pragma once
// Internal to engine/anim: reading hand-written clip and controller files, where every
// problem is one line naming the file and the entry.
#include <nlohmann/json.hpp>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>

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
  Json j = Json::parse(text, nullptr, false);
  if (j.is_discarded()) {
    error = report.text("not valid JSON");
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

// A finite number, or false.
inline bool readNumber(const Json& j, double& out) {
  if (!j.is_number()) return false;
  out = j.get<double>();
  return std::isfinite(out);
}

// An integer (a number with no fraction), or false.
inline bool readInteger(const Json& j, int& out) {
  double d = 0;
  if (!readNumber(j, d) || d != static_cast<double>(static_cast<long long>(d)) || d < -2147483648.0 ||
      d > 2147483647.0)
    return false;
  out = static_cast<int>(d);
  return true;
}

// An operation argument: null, bool, integer, number or string.
inline bool readValue(const Json& j, Value& out) {
  if (j.is_null()) out = std::monostate{};
  else if (j.is_boolean()) out = j.get<bool>();
  else if (j.is_number_integer()) out = static_cast<int>(j.get<long long>());
  else if (j.is_number_float()) out = static_cast<float>(j.get<double>());
  else if (j.is_string()) out = j.get<std::string>();
  else return false;
  return true;
}

// The whole file as text; false when it cannot be read.
inline bool readText(const std::filesystem::path& file, std::string& text) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return false;
  std::stringstream ss;
  ss << in.rdbuf();
  text = ss.str();
  return true;
}

}  // namespace stage::anim_file
