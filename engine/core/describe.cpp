#include "engine/core/describe.h"

#include <algorithm>

#include "engine/core/log.h"

namespace stage {

std::string jsonTypeName(const Json& j) {
  switch (j.type()) {
    case Json::value_t::null: return "null";
    case Json::value_t::boolean: return "a boolean";
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned: return "an integer";
    case Json::value_t::number_float: return "a number";
    case Json::value_t::string: return "a string";
    case Json::value_t::array: return "a list";
    case Json::value_t::object: return "an object";
    default: return "an unsupported value";
  }
}

namespace detail {

bool fail(FieldReader& r, std::string message) {
  r.error = std::move(message);
  return false;
}

bool floatOrWarn(const Json& j, float& out, FieldReader& r) {
  if (infile::toFloat(j.get<double>(), out)) return true;
  r.warnings.push_back("the number " + j.dump() + " is beyond a float's range; left at its default");
  return false;
}

bool readFloats(const Json& j, float* out, int minCount, int maxCount, FieldReader& r, const char* what) {
  // All or nothing: a value beyond a float's range (a warning) leaves out alone.
  float f[4] = {0, 0, 0, 0};
  maxCount = std::min(maxCount, 4);
  for (int i = 0; i < maxCount; ++i) f[i] = out[i];
  if (j.is_object() && maxCount <= 3) {
    const char* keys[] = {"x", "y", "z"};
    for (int i = 0; i < maxCount; ++i) {
      if (j.contains(keys[i]) && j[keys[i]].is_number()) {
        if (!floatOrWarn(j[keys[i]], f[i], r)) return true;
      } else if (i < minCount) {
        return fail(r, std::string("expected ") + what);
      }
    }
  } else {
    if (!j.is_array() || static_cast<int>(j.size()) < minCount || static_cast<int>(j.size()) > maxCount)
      return fail(r, std::string("expected ") + what + ", got " + jsonTypeName(j));
    for (std::size_t i = 0; i < j.size(); ++i) {
      if (!j[i].is_number()) return fail(r, std::string("expected ") + what + " of numbers");
      if (!floatOrWarn(j[i], f[i], r)) return true;
    }
  }
  for (int i = 0; i < maxCount; ++i) out[i] = f[i];
  return true;
}

}  // namespace detail

namespace {
int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}
}  // namespace

bool FieldCodec<Color>::read(const Json& j, Color& v, FieldReader& r) {
  if (j.is_string()) {
    std::string s = j.get<std::string>();
    if (!s.empty() && s[0] == '#') s.erase(0, 1);
    if (s.size() != 6 && s.size() != 8) return detail::fail(r, "expected a colour \"#rrggbb\" or \"#rrggbbaa\"");
    float c[4] = {1, 1, 1, 1};
    for (std::size_t i = 0; i < s.size() / 2; ++i) {
      int hi = hexDigit(s[2 * i]), lo = hexDigit(s[2 * i + 1]);
      if (hi < 0 || lo < 0) return detail::fail(r, "expected a colour \"#rrggbb\" or \"#rrggbbaa\"");
      c[i] = static_cast<float>(hi * 16 + lo) / 255.0f;
    }
    v = {c[0], c[1], c[2], c[3]};
    return true;
  }
  if (!j.is_array() || j.size() < 3 || j.size() > 4)
    return detail::fail(r, "expected a colour [r, g, b] or [r, g, b, a] (0..1) or \"#rrggbb\"");
  float c[4] = {1, 1, 1, 1};
  for (std::size_t i = 0; i < j.size(); ++i) {
    if (!j[i].is_number()) return detail::fail(r, "colour components must be numbers");
    if (!detail::floatOrWarn(j[i], c[i], r)) return true;
  }
  v = {c[0], c[1], c[2], c[3]};
  return true;
}

bool FieldCodec<Value>::read(const Json& j, Value& v, FieldReader& r) {
  if (j.is_null()) v = std::monostate{};
  else if (j.is_boolean()) v = j.get<bool>();
  else if (j.is_number_integer()) {
    int i = 0;
    if (!infile::toInteger(j, i)) return detail::fail(r, "the integer " + j.dump() + " does not fit 32 bits");
    v = i;
  } else if (j.is_number_float()) {
    float f = 0;
    if (!infile::toFloat(j.get<double>(), f)) return detail::fail(r, "the number " + j.dump() + " is beyond a float's range");
    v = f;
  } else if (j.is_string()) v = j.get<std::string>();
  else return detail::fail(r, "an argument is a boolean, number or string, not " + jsonTypeName(j));
  return true;
}

Json toJson(const Value& v) {
  struct V {
    Json operator()(std::monostate) const { return nullptr; }
    Json operator()(bool b) const { return b; }
    Json operator()(int i) const { return i; }
    Json operator()(float f) const { return f; }
    Json operator()(const std::string& s) const { return s; }
  };
  return std::visit(V{}, v);
}

Json toJson(const OpBinding& b) {
  Json j = {{"target", toJson(b.target)}, {"op", b.op}};
  if (!b.component.empty()) j["component"] = b.component;
  if (!std::holds_alternative<std::monostate>(b.arg)) j["arg"] = toJson(b.arg);
  return j;
}

bool FieldCodec<OpBinding>::read(const Json& j, OpBinding& v, FieldReader& r) {
  if (!j.is_object() || !j.contains("op") || !j["op"].is_string())
    return detail::fail(r, "a binding is {\"target\": ref, \"component\": \"Type\", \"op\": \"Name\", \"arg\": value}");
  v.op = j["op"].get<std::string>();
  if (j.contains("component")) {
    if (!j["component"].is_string()) return detail::fail(r, "binding 'component' must be a type name");
    v.component = j["component"].get<std::string>();
    if (!Registry::global().find(v.component))
      return detail::fail(r, "binding names an unknown component type '" + v.component +
                                 "' (register the type, or fix the name)");
  }
  if (j.contains("arg") && !FieldCodec<Value>::read(j["arg"], v.arg, r)) return false;
  if (j.contains("target")) {
    OpBinding* slot = &v;
    r.deferObject(j["target"], [slot](SceneObject* o, std::string& err) {
      slot->target.reset(o);
      if (!o) return true;
      if (!slot->component.empty() && !o->getComponent(slot->component)) {
        err = "binding target '" + o->path() + "' has no " + slot->component;
        return false;
      }
      return true;
    });
  }
  return true;
}

}  // namespace stage
