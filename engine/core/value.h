#pragma once
// The argument of an operation called by name (animation events, bindings, scheduled calls).
#include <string>
#include <variant>

namespace stage {

using Value = std::variant<std::monostate, bool, int, float, std::string>;

// Converts a value to an argument type; numbers convert between int and float, a missing
// value gives the type's default. Returns false when the value cannot stand for the type.
template <class A>
bool valueAs(const Value& v, A& out) {
  using T = std::remove_cvref_t<A>;
  if (std::holds_alternative<std::monostate>(v)) {
    out = T{};
    return true;
  }
  if constexpr (std::is_same_v<T, bool>) {
    if (auto* b = std::get_if<bool>(&v)) { out = *b; return true; }
    if (auto* i = std::get_if<int>(&v)) { out = *i != 0; return true; }
    return false;
  } else if constexpr (std::is_integral_v<T>) {
    if (auto* i = std::get_if<int>(&v)) { out = static_cast<T>(*i); return true; }
    if (auto* f = std::get_if<float>(&v)) { out = static_cast<T>(*f); return true; }
    if (auto* b = std::get_if<bool>(&v)) { out = *b ? 1 : 0; return true; }
    return false;
  } else if constexpr (std::is_floating_point_v<T>) {
    if (auto* f = std::get_if<float>(&v)) { out = static_cast<T>(*f); return true; }
    if (auto* i = std::get_if<int>(&v)) { out = static_cast<T>(*i); return true; }
    return false;
  } else if constexpr (std::is_same_v<T, std::string>) {
    if (auto* s = std::get_if<std::string>(&v)) { out = *s; return true; }
    return false;
  } else {
    static_assert(sizeof(T) == 0, "operation arguments are bool, int, float or string");
  }
}

std::string valueToString(const Value& v);

}  // namespace stage
