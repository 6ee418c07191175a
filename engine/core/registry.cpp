#include "engine/core/registry.h"

#include <cxxabi.h>

#include <cstdlib>

#include "engine/core/log.h"

namespace stage {

const FieldInfo* TypeInfo::findField(std::string_view n) const {
  for (auto& f : fields)
    if (f.name == n) return &f;
  return nullptr;
}

const OpInfo* TypeInfo::findOp(std::string_view n) const {
  for (auto& o : ops)
    if (o.name == n) return &o;
  return nullptr;
}

Registry& Registry::global() {
  static Registry r;
  return r;
}

TypeInfo& Registry::slot(std::type_index type, bool& fresh) {
  auto it = byType_.find(type);
  if (it != byType_.end()) {
    fresh = false;
    return *it->second;
  }
  fresh = true;
  auto info = std::make_unique<TypeInfo>();
  info->type = type;
  TypeInfo& ref = *info;
  byType_.emplace(type, std::move(info));
  return ref;
}

void Registry::rename(TypeInfo& info, std::string name) {
  if (info.name == name) return;
  auto old = byName_.find(info.name);
  if (old != byName_.end() && old->second == &info) byName_.erase(old);
  auto clash = byName_.find(name);
  if (clash != byName_.end() && clash->second != &info)
    logError("Registry: the name '" + name + "' is taken by another type; the later registration wins");
  info.name = std::move(name);
  byName_[info.name] = &info;
}

const TypeInfo* Registry::find(std::string_view name) const {
  auto it = byName_.find(std::string(name));
  return it == byName_.end() ? nullptr : it->second;
}

const TypeInfo* Registry::find(std::type_index type) const {
  auto it = byType_.find(type);
  return it == byType_.end() ? nullptr : it->second.get();
}

std::vector<std::string> Registry::names() const {
  std::vector<std::string> out;
  for (auto& [n, _] : byName_) out.push_back(n);
  return out;
}

std::string demangle(const char* mangled) {
  int status = 0;
  char* d = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
  std::string out = (status == 0 && d) ? d : mangled;
  std::free(d);
  // Namespaced names read as in scene files: a.b.C.
  std::string dotted;
  for (std::size_t i = 0; i < out.size(); ++i) {
    if (out[i] == ':' && i + 1 < out.size() && out[i + 1] == ':') {
      dotted += '.';
      ++i;
    } else {
      dotted += out[i];
    }
  }
  return dotted;
}

}  // namespace stage
