#pragma once
// Reflection: each component type's registered name, designer fields and named operations.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "engine/core/task.h"
#include "engine/core/value.h"

namespace nlohmann {
template <typename, typename, typename>
struct adl_serializer;
}

namespace stage {

class Component;
class SceneObject;
class Object;
class FieldReader;
template <class T>
class Describe;

// Which per-frame hooks a type overrides; the world skips the others.
enum HookBits : std::uint32_t {
  kHookUpdate = 1u << 0,
  kHookLateUpdate = 1u << 1,
  kHookFixedUpdate = 1u << 2,
  kHookGui = 1u << 3,
};

// Maps originals to copies while a tree is cloned.
class CloneMap {
 public:
  void add(const Object* from, Object* to) { map_[from] = to; }
  // The copy of p if p lies inside the copied tree, else p itself.
  template <class T>
  T* remap(T* p) const {
    if (!p) return nullptr;
    auto it = map_.find(static_cast<const Object*>(p));
    return it == map_.end() ? p : static_cast<T*>(it->second);
  }

 private:
  std::unordered_map<const Object*, Object*> map_;
};

struct FieldInfo {
  std::string name;
  // Reads the designer value into the component; on failure sets reader's error and returns false.
  std::function<bool(Component&, const void* json, FieldReader&)> read;
  // Copies the field from src to dst, remapping references inside a cloned tree.
  std::function<void(Component& dst, const Component& src, const CloneMap&)> copy;
  // Writes the current value as JSON (for scene dumps).
  std::function<void(const Component&, void* json)> write;
};

struct OpInfo {
  std::string name;
  bool returnsTask = false;
  // Calls a plain operation; returns false if the argument does not fit.
  std::function<bool(Component&, const Value&)> call;
  // Makes the task of a task operation (not started).
  std::function<Task(Component&, const Value&)> makeTask;
};

struct TypeInfo {
  std::string name;
  std::type_index type = typeid(void);
  std::function<std::unique_ptr<Component>()> create;  // empty for abstract types
  std::vector<FieldInfo> fields;
  std::vector<OpInfo> ops;
  std::uint32_t hooks = 0;
  bool described = false;
  // Optional: writes engine state that is not a designer field (for scene dumps).
  std::function<void(const Component&, void* json)> state;

  const FieldInfo* findField(std::string_view n) const;
  const OpInfo* findOp(std::string_view n) const;
};

// The process-wide registry. Types are added by each folder's register function, or on
// first use from code under their C++ name.
class Registry {
 public:
  static Registry& global();

  // Registers T under name (replacing an automatic name) and runs T::describe once.
  template <class T>
  TypeInfo& add(std::string name);
  // The type's info, registering it under its C++ name if needed.
  template <class T>
  TypeInfo& info();

  const TypeInfo* find(std::string_view name) const;
  const TypeInfo* find(std::type_index type) const;
  std::vector<std::string> names() const;

 private:
  TypeInfo& slot(std::type_index type, bool& fresh);
  void rename(TypeInfo& info, std::string name);
  std::unordered_map<std::type_index, std::unique_ptr<TypeInfo>> byType_;
  std::unordered_map<std::string, TypeInfo*> byName_;
};

std::string demangle(const char* mangled);

// Handed to T::describe(Describe<T>&) to list T's fields and operations. The member
// templates are defined in engine/core/describe.h, which the describing source includes.
template <class T>
class Describe {
 public:
  explicit Describe(TypeInfo& info) : info_(info) {}

  // A designer field; F is any type with a field codec (see describe.h).
  template <class F, class C>
  Describe& field(const char* name, F C::*member);
  // An enum field read from the given names (or from a plain integer).
  template <class E, class C>
  Describe& field(const char* name, E C::*member,
                  std::initializer_list<std::pair<const char*, E>> names);
  // An operation callable by name: void or Task, with no argument or one of
  // bool, int, float, std::string (by value or const reference).
  template <class R, class C, class... A>
  Describe& op(const char* name, R (C::*fn)(A...));
  // Adds the fields and operations of a base class.
  template <class Base>
  Describe& inherit();
  // Engine state for scene dumps: fn(const T&, nlohmann::json&) fills an object.
  template <class F>
  Describe& state(F fn);

  TypeInfo& info() { return info_; }

 private:
  TypeInfo& info_;
};

namespace detail {

#define STAGE_HOOK_OVERRIDDEN(T, hook) \
  (!requires { requires std::is_same_v<decltype(&T::hook), void (Component::*)()>; })

template <class T>
std::uint32_t hookMask() {
  std::uint32_t m = 0;
  if constexpr (STAGE_HOOK_OVERRIDDEN(T, update)) m |= kHookUpdate;
  if constexpr (STAGE_HOOK_OVERRIDDEN(T, lateUpdate)) m |= kHookLateUpdate;
  if constexpr (STAGE_HOOK_OVERRIDDEN(T, fixedUpdate)) m |= kHookFixedUpdate;
  if constexpr (STAGE_HOOK_OVERRIDDEN(T, onGUI)) m |= kHookGui;
  return m;
}
#undef STAGE_HOOK_OVERRIDDEN

template <class T>
void describeInto(TypeInfo& info) {
  if constexpr (requires(Describe<T>& d) { T::describe(d); }) {
    Describe<T> d(info);
    T::describe(d);
    info.described = true;
  }
}

}  // namespace detail

template <class T>
TypeInfo& Registry::add(std::string name) {
  TypeInfo& ti = info<T>();
  rename(ti, std::move(name));
  return ti;
}

template <class T>
TypeInfo& Registry::info() {
  static_assert(std::is_base_of_v<Component, T>, "only components are registered");
  bool fresh = false;
  TypeInfo& ti = slot(typeid(T), fresh);
  if (fresh) {
    rename(ti, demangle(typeid(T).name()));
    if constexpr (std::is_default_constructible_v<T> && !std::is_abstract_v<T>) {
      ti.create = [] { return std::unique_ptr<Component>(new T()); };
    }
    ti.hooks = detail::hookMask<T>();
    detail::describeInto<T>(ti);
  }
  return ti;
}

}  // namespace stage
