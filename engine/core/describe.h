#pragma once
// Field codecs and the member templates of Describe<T>: include from the source file that
// defines a component's describe().
#include <nlohmann/json.hpp>

#include <limits>
#include <string>
#include <type_traits>
#include <vector>

#include "engine/core/assets.h"
#include "engine/core/component.h"
#include "engine/core/input_file.h"
#include "engine/core/math.h"
#include "engine/core/object.h"
#include "engine/core/op_binding.h"
#include "engine/core/registry.h"
#include "engine/core/scene_object.h"

namespace stage {

using Json = nlohmann::json;

// What a field codec may ask of the scene loader.
class FieldReader {
 public:
  virtual ~FieldReader() = default;
  // Resolves an object reference once every object of the file exists. assign gets nullptr
  // for null; it returns false with err set when the object does not fit the field.
  virtual void deferObject(const Json& ref,
                           std::function<bool(SceneObject*, std::string& err)> assign) = 0;
  std::string error;
  // Problems that did not stop the field from being read (a bad item of a list).
  std::vector<std::string> problems;
  // Values accepted with a doubt, logged as warnings (a number beyond a float's range).
  std::vector<std::string> warnings;
};

std::string jsonTypeName(const Json& j);

template <class T, class Enable = void>
struct FieldCodec;

namespace detail {
template <class... A>
struct FirstArg {
  using type = void;
};
template <class A>
struct FirstArg<A> {
  using type = std::remove_cvref_t<A>;
};
bool fail(FieldReader& r, std::string message);
bool readFloats(const Json& j, float* out, int minCount, int maxCount, FieldReader& r, const char* what);
// A JSON number as a float; false, with a warning, when it is beyond a float's range.
bool floatOrWarn(const Json& j, float& out, FieldReader& r);
}  // namespace detail

template <>
struct FieldCodec<bool> {
  static bool read(const Json& j, bool& v, FieldReader& r) {
    if (!j.is_boolean()) return detail::fail(r, "expected true or false, got " + jsonTypeName(j));
    v = j.get<bool>();
    return true;
  }
};

template <class T>
struct FieldCodec<T, std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool>>> {
  static bool read(const Json& j, T& v, FieldReader& r) {
    if (infile::toInteger(j, v)) return true;
    return detail::fail(r, "expected an integer from " +
                               std::to_string(std::numeric_limits<T>::min()) + " to " + std::to_string(std::numeric_limits<T>::max()) +
                               ", got " + (j.is_number() ? j.dump() : jsonTypeName(j)));
  }
};

template <class T>
struct FieldCodec<T, std::enable_if_t<std::is_floating_point_v<T>>> {
  static bool read(const Json& j, T& v, FieldReader& r) {
    if (!j.is_number()) return detail::fail(r, "expected a number, got " + jsonTypeName(j));
    if constexpr (std::is_same_v<T, float>) {
      float f = 0;
      if (detail::floatOrWarn(j, f, r)) v = f;
    } else {
      v = static_cast<T>(j.get<double>());
    }
    return true;
  }
};

template <class E>
struct FieldCodec<E, std::enable_if_t<std::is_enum_v<E>>> {
  static bool read(const Json& j, E& v, FieldReader& r) {
    std::underlying_type_t<E> n{};
    if (!infile::toInteger(j, n)) return detail::fail(r, "expected an enum name or integer, got " + jsonTypeName(j));
    v = static_cast<E>(n);
    return true;
  }
};

template <>
struct FieldCodec<std::string> {
  static bool read(const Json& j, std::string& v, FieldReader& r) {
    if (!j.is_string()) return detail::fail(r, "expected a string, got " + jsonTypeName(j));
    v = j.get<std::string>();
    return true;
  }
};

template <>
struct FieldCodec<Vec2> {
  static bool read(const Json& j, Vec2& v, FieldReader& r) {
    float f[2] = {0, 0};
    const std::size_t warned = r.warnings.size();
    if (!detail::readFloats(j, f, 2, 2, r, "[x, y]")) return false;
    if (r.warnings.size() == warned) v = {f[0], f[1]};
    return true;
  }
};

template <>
struct FieldCodec<Vec3> {
  static bool read(const Json& j, Vec3& v, FieldReader& r) {
    float f[3] = {0, 0, 0};
    const std::size_t warned = r.warnings.size();
    if (!detail::readFloats(j, f, 2, 3, r, "[x, y] or [x, y, z]")) return false;
    if (r.warnings.size() == warned) v = {f[0], f[1], f[2]};
    return true;
  }
};

template <>
struct FieldCodec<Color> {
  static bool read(const Json& j, Color& v, FieldReader& r);
};

template <>
struct FieldCodec<Value> {
  static bool read(const Json& j, Value& v, FieldReader& r);
};

template <>
struct FieldCodec<Ref<SceneObject>> {
  static bool read(const Json& j, Ref<SceneObject>& v, FieldReader& r) {
    Ref<SceneObject>* slot = &v;
    r.deferObject(j, [slot](SceneObject* o, std::string&) {
      slot->reset(o);
      return true;
    });
    return true;
  }
  static void copy(Ref<SceneObject>& dst, const Ref<SceneObject>& src, const CloneMap& m) {
    dst.reset(m.remap(src.get()));
  }
};

template <class C>
struct FieldCodec<Ref<C>, std::enable_if_t<std::is_base_of_v<Component, C>>> {
  static bool read(const Json& j, Ref<C>& v, FieldReader& r) {
    Ref<C>* slot = &v;
    r.deferObject(j, [slot](SceneObject* o, std::string& err) {
      if (!o) {
        slot->reset();
        return true;
      }
      C* c = o->getComponent<C>();
      if (!c) {
        err = "object '" + o->path() + "' has no " + Registry::global().info<C>().name;
        return false;
      }
      slot->reset(c);
      return true;
    });
    return true;
  }
  static void copy(Ref<C>& dst, const Ref<C>& src, const CloneMap& m) { dst.reset(m.remap(src.get())); }
};

template <class A>
struct FieldCodec<AssetRef<A>> {
  static bool read(const Json& j, AssetRef<A>& v, FieldReader& r) {
    if (j.is_null()) {
      v = {};
      return true;
    }
    if (!j.is_string()) return detail::fail(r, "expected an asset path, got " + jsonTypeName(j));
    std::string err;
    auto asset = Assets::load<A>(j.get<std::string>(), err);
    v.path = j.get<std::string>();
    v.asset = asset;
    if (!asset) return detail::fail(r, err);
    return true;
  }
};

template <>
struct FieldCodec<OpBinding> {
  static bool read(const Json& j, OpBinding& v, FieldReader& r);
  static void copy(OpBinding& dst, const OpBinding& src, const CloneMap& m) {
    dst = src;
    dst.target.reset(m.remap(src.target.get()));
  }
};

template <class X>
struct FieldCodec<std::vector<X>> {
  static bool read(const Json& j, std::vector<X>& v, FieldReader& r) {
    if (!j.is_array()) return detail::fail(r, "expected a list, got " + jsonTypeName(j));
    // Sized once: deferred references point into the elements.
    v.clear();
    v.resize(j.size());
    // A bad item is reported and left empty; the others still count.
    for (std::size_t i = 0; i < j.size(); ++i) {
      r.error.clear();
      if (!FieldCodec<X>::read(j[i], v[i], r)) {
        r.problems.push_back("item " + std::to_string(i) + ": " + r.error + "; left empty");
        v[i] = X{};
      }
    }
    r.error.clear();
    return true;
  }
};

// A field value as JSON, for scene dumps.
inline Json toJson(bool v) { return v; }
template <class T>
  requires(std::is_arithmetic_v<T> && !std::is_same_v<T, bool>)
Json toJson(T v) {
  return v;
}
template <class E>
  requires std::is_enum_v<E>
Json toJson(E v) {
  return static_cast<long long>(v);
}
inline Json toJson(const std::string& v) { return v; }
inline Json toJson(Vec2 v) { return Json::array({v.x, v.y}); }
inline Json toJson(Vec3 v) { return Json::array({v.x, v.y, v.z}); }
inline Json toJson(Color c) { return Json::array({c.r, c.g, c.b, c.a}); }
Json toJson(const Value& v);
Json toJson(const OpBinding& b);
inline Json toJson(const Ref<SceneObject>& r) { return r ? Json(r->path()) : Json(nullptr); }
template <class C>
  requires std::is_base_of_v<Component, C>
Json toJson(const Ref<C>& r) {
  return r ? Json(r->object().path()) : Json(nullptr);
}
template <class A>
Json toJson(const AssetRef<A>& a) {
  return a.path.empty() ? Json(nullptr) : Json(a.path);
}
template <class X>
Json toJson(const std::vector<X>& v) {
  Json out = Json::array();
  for (const auto& x : v) out.push_back(toJson(x));
  return out;
}

// Copies a field value into a clone, remapping references that point inside the copied tree.
template <class T>
void copyField(T& dst, const T& src, const CloneMap& m) {
  if constexpr (requires { FieldCodec<T>::copy(dst, src, m); }) {
    FieldCodec<T>::copy(dst, src, m);
  } else {
    dst = src;
  }
}
template <class X>
void copyField(std::vector<X>& dst, const std::vector<X>& src, const CloneMap& m) {
  dst.resize(src.size());
  for (std::size_t i = 0; i < src.size(); ++i) copyField(dst[i], src[i], m);
}

// ---- Describe<T> members ----

template <class T>
template <class F, class C>
Describe<T>& Describe<T>::field(const char* name, F C::*member) {
  static_assert(std::is_base_of_v<C, T>, "the field must belong to T or a base of T");
  FieldInfo fi;
  fi.name = name;
  fi.read = [member](Component& c, const void* j, FieldReader& r) {
    return FieldCodec<F>::read(*static_cast<const Json*>(j), static_cast<T&>(c).*member, r);
  };
  fi.copy = [member](Component& dst, const Component& src, const CloneMap& m) {
    copyField(static_cast<T&>(dst).*member, static_cast<const T&>(src).*member, m);
  };
  fi.write = [member](const Component& c, void* j) { *static_cast<Json*>(j) = toJson(static_cast<const T&>(c).*member); };
  info_.fields.push_back(std::move(fi));
  return *this;
}

template <class T>
template <class E, class C>
Describe<T>& Describe<T>::field(const char* name, E C::*member,
                                std::initializer_list<std::pair<const char*, E>> names) {
  static_assert(std::is_enum_v<E>, "named values are for enum fields");
  std::vector<std::pair<std::string, E>> table;
  for (auto& [n, e] : names) table.emplace_back(n, e);
  FieldInfo fi;
  fi.name = name;
  fi.read = [member, table](Component& c, const void* jp, FieldReader& r) {
    const Json& j = *static_cast<const Json*>(jp);
    E& out = static_cast<T&>(c).*member;
    if (j.is_string()) {
      for (auto& [n, e] : table)
        if (n == j.get<std::string>()) {
          out = e;
          return true;
        }
      std::string known;
      for (auto& [n, e] : table) known += (known.empty() ? "" : ", ") + n;
      return detail::fail(r, "unknown value '" + j.get<std::string>() + "' (expected one of " + known + ")");
    }
    E e{};
    if (!FieldCodec<E>::read(j, e, r)) return false;
    for (auto& [n, named] : table)
      if (named == e) {
        out = e;
        return true;
      }
    return detail::fail(r, "no value numbered " + j.dump());
  };
  fi.copy = [member](Component& dst, const Component& src, const CloneMap&) {
    static_cast<T&>(dst).*member = static_cast<const T&>(src).*member;
  };
  fi.write = [member, table](const Component& c, void* j) {
    const E v = static_cast<const T&>(c).*member;
    for (auto& [n, e] : table)
      if (e == v) {
        *static_cast<Json*>(j) = n;
        return;
      }
    *static_cast<Json*>(j) = static_cast<long long>(v);
  };
  info_.fields.push_back(std::move(fi));
  return *this;
}

template <class T>
template <class R, class C, class... A>
Describe<T>& Describe<T>::op(const char* name, R (C::*fn)(A...)) {
  static_assert(std::is_base_of_v<C, T>, "the operation must belong to T or a base of T");
  static_assert(sizeof...(A) <= 1, "operations take at most one argument");
  static_assert(std::is_same_v<R, void> || std::is_same_v<R, Task>, "operations return void or Task");
  OpInfo oi;
  oi.name = name;
  if constexpr (std::is_same_v<R, Task>) {
    oi.returnsTask = true;
    oi.makeTask = [fn](Component& c, const Value& v) -> Task {
      if constexpr (sizeof...(A) == 0) {
        (void)v;
        return (static_cast<T&>(c).*fn)();
      } else {
        typename detail::FirstArg<A...>::type a{};
        if (!valueAs(v, a)) return Task();
        return (static_cast<T&>(c).*fn)(a);
      }
    };
  } else {
    oi.call = [fn](Component& c, const Value& v) -> bool {
      if constexpr (sizeof...(A) == 0) {
        (void)v;
        (static_cast<T&>(c).*fn)();
        return true;
      } else {
        typename detail::FirstArg<A...>::type a{};
        if (!valueAs(v, a)) return false;
        (static_cast<T&>(c).*fn)(a);
        return true;
      }
    };
  }
  info_.ops.push_back(std::move(oi));
  return *this;
}

template <class T>
template <class F>
Describe<T>& Describe<T>::state(F fn) {
  info_.state = [fn](const Component& c, void* j) { fn(static_cast<const T&>(c), *static_cast<Json*>(j)); };
  return *this;
}

template <class T>
template <class Base>
Describe<T>& Describe<T>::inherit() {
  static_assert(std::is_base_of_v<Base, T>);
  Describe<Base> base(info_);
  Base::describe(base);
  return *this;
}

}  // namespace stage
