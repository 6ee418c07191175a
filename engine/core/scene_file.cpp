#include "engine/core/scene_file.h"

#include "engine/core/assets.h"
#include "engine/core/input_file.h"
#include "engine/core/log.h"
#include "engine/core/world.h"

namespace stage {
namespace {

// The string values of a scene file that name pictures, in the order they appear.
void collectImagePaths(const Json& j, std::vector<std::string>& out) {
  if (j.is_string()) {
    const std::string& s = j.get_ref<const std::string&>();
    const auto dot = s.rfind('.');
    if (dot == std::string::npos || s.size() - dot > 5) return;
    std::string ext = s.substr(dot + 1);
    for (char& c : ext) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    if (ext == "png" || ext == "jpg" || ext == "jpeg") out.push_back(s);
  } else if (j.is_structured()) {
    for (const Json& v : j) collectImagePaths(v, out);
  }
}

bool startsActive(const Json& j, const char* key) {
  const auto it = j.find(key);
  return it == j.end() || !it->is_boolean() || it->get<bool>();
}

// The pictures named by the objects of a scene file that start active, and by their components
// that start enabled: those its first frames may show. The others are decoded when first drawn.
void collectActivePictures(const Json& objects, std::vector<std::string>& out) {
  if (!objects.is_array()) return collectImagePaths(objects, out);
  for (const Json& o : objects) {
    if (!o.is_object()) {
      collectImagePaths(o, out);
      continue;
    }
    if (!startsActive(o, "active")) continue;
    for (const auto& [key, v] : o.items())
      if (key != "children" && key != "components") collectImagePaths(v, out);
    if (const auto c = o.find("components"); c != o.end()) {
      if (!c->is_array()) collectImagePaths(*c, out);
      else
        for (const Json& comp : *c)
          if (!comp.is_object() || startsActive(comp, "enabled")) collectImagePaths(comp, out);
    }
    if (const auto ch = o.find("children"); ch != o.end()) collectActivePictures(*ch, out);
  }
}

// The read-ahead of the pictures a scene names, ended however the build ends.
struct Prefetch {
  explicit Prefetch(const Json& objects) {
    std::vector<std::string> paths;
    collectActivePictures(objects, paths);
    Assets::prefetch(paths);
  }
  ~Prefetch() { Assets::endPrefetch(); }
  Prefetch(const Prefetch&) = delete;
  Prefetch& operator=(const Prefetch&) = delete;
};

}  // namespace

void prefetchScenePictures(const std::filesystem::path& file) {
  std::string text, why;
  Json doc;
  if (!infile::readFile(file, text, why) || !infile::parseJson(text, doc, why, 2 * SceneLoader::kMaxObjectDepth + 32))
    return;
  if (!doc.is_object() || !doc.contains("objects")) return;
  std::vector<std::string> paths;
  collectActivePictures(doc["objects"], paths);
  Assets::prefetch(paths);
}

void SceneLoader::report(const std::string& where, const std::string& message) {
  ++errors_;
  logError("Scene '" + file_ + "': " + where + ": " + message);
}

void SceneLoader::warn(const std::string& where, const std::string& message) {
  logWarning("Scene '" + file_ + "': " + where + ": " + message);
}

std::vector<SceneObject*> SceneLoader::load(const std::filesystem::path& file, const std::string& displayName) {
  file_ = displayName;
  std::string text, why;
  if (!infile::readFile(file, text, why)) {
    ++errors_;
    logError("Scene '" + file_ + "': cannot read " + file.string() + ": " + why + "; the scene is empty");
    return {};
  }
  return loadText(text, displayName);
}

std::vector<SceneObject*> SceneLoader::loadText(std::string_view text, const std::string& displayName) {
  file_ = displayName;
  Json doc;
  std::string why;
  // Each level of objects is two levels of JSON (the object and its "children" list); the
  // object limit is the one that speaks, the JSON limit guards the rest.
  if (!infile::parseJson(text, doc, why, 2 * kMaxObjectDepth + 32)) {
    ++errors_;
    logError("Scene '" + file_ + "': " + why + "; the scene is empty");
    return {};
  }
  return build(doc);
}

std::vector<SceneObject*> SceneLoader::build(const Json& doc) {
  if (!doc.is_object() || !doc.contains("objects") || !doc["objects"].is_array()) {
    ++errors_;
    logError("Scene '" + file_ + "': expected {\"objects\": [...]}; the scene is empty");
    return {};
  }
  for (auto& [key, _] : doc.items())
    if (key != "objects" && key != "comment" && key != "generated") report("file", "unknown key '" + key + "' ignored");
  const Prefetch ahead(doc["objects"]);
  for (const Json& o : doc["objects"]) {
    if (SceneObject* r = buildObject(o, nullptr, "", 1)) roots_.push_back(r);
  }
  resolve();
  return roots_;
}

namespace {
// Transform values: false for the wrong shape; tooLarge when a number is beyond a float.
bool readTransformVector(const Json& j, Vec3& out, float defaultZ, bool uniformNumber, bool& tooLarge) {
  tooLarge = false;
  float f[3] = {0, 0, defaultZ};
  if (uniformNumber && j.is_number()) {
    if (!infile::toFloat(j.get<double>(), f[0])) {
      tooLarge = true;
      return false;
    }
    out = {f[0], f[0], f[0]};
    return true;
  }
  if (!j.is_array() || j.size() < 2 || j.size() > 3) return false;
  for (auto& v : j)
    if (!v.is_number()) return false;
  for (std::size_t i = 0; i < j.size(); ++i)
    if (!infile::toFloat(j[i].get<double>(), f[i])) {
      tooLarge = true;
      return false;
    }
  out = {f[0], f[1], f[2]};
  return true;
}
}  // namespace

SceneObject* SceneLoader::buildObject(const Json& j, SceneObject* parent, const std::string& parentPath, int depth) {
  const std::string index = parentPath.empty() ? "objects" : parentPath + "/children";
  if (!j.is_object()) {
    report(index, "an object entry must be a JSON object; skipped");
    return nullptr;
  }
  if (depth > kMaxObjectDepth) {
    report(index, "objects nested deeper than " + std::to_string(kMaxObjectDepth) + " levels; skipped");
    return nullptr;
  }
  std::string name = "GameObject";
  if (j.contains("name")) {
    if (j["name"].is_string())
      name = j["name"].get<std::string>();
    else
      report("object under '" + index + "'", "field 'name': expected a string");
  }
  const std::string path = parentPath.empty() ? name : parentPath + "/" + name;
  const std::string where = "object '" + path + "'";
  SceneObject* o = world_.newBuildingObject(name, parent);

  for (auto& [key, v] : j.items()) {
    if (key == "name" || key == "components" || key == "children" || key == "comment") continue;
    if (key == "tag") {
      if (v.is_string())
        o->setTag(v.get<std::string>());
      else
        report(where, "field 'tag': expected a string");
    } else if (key == "active") {
      if (v.is_boolean())
        o->activeSelf_ = v.get<bool>();
      else
        report(where, "field 'active': expected true or false");
    } else if (key == "id") {
      if (!v.is_string()) {
        report(where, "field 'id': expected a string");
      } else if (ids_.count(v.get<std::string>())) {
        report(where, "field 'id': '" + v.get<std::string>() + "' is used twice; the first one keeps it");
      } else {
        ids_[v.get<std::string>()] = o;
      }
    } else if (key == "position") {
      Vec3 p;
      bool tooLarge = false;
      if (readTransformVector(v, p, 0, false, tooLarge))
        o->transform().setLocalPosition(p);
      else if (tooLarge)
        warn(where, "field 'position': " + v.dump() + " is beyond a float's range; left at its default");
      else
        report(where, "field 'position': expected [x, y] or [x, y, z]");
    } else if (key == "rotation") {
      const Json* degrees = v.is_number() ? &v : (v.is_array() && v.size() == 3 && v[2].is_number()) ? &v[2] : nullptr;
      float r = 0;
      if (!degrees)
        report(where, "field 'rotation': expected degrees about z, or [x, y, z]");
      else if (!infile::toFloat(degrees->get<double>(), r))
        warn(where, "field 'rotation': " + degrees->dump() + " is beyond a float's range; left at its default");
      else
        o->transform().setLocalRotation(r);
    } else if (key == "scale") {
      Vec3 s;
      bool tooLarge = false;
      if (readTransformVector(v, s, 1, true, tooLarge))
        o->transform().setLocalScale(s);
      else if (tooLarge)
        warn(where, "field 'scale': " + v.dump() + " is beyond a float's range; left at its default");
      else
        report(where, "field 'scale': expected a number, [x, y] or [x, y, z]");
    } else {
      report(where, "unknown field '" + key + "' ignored");
    }
  }

  if (j.contains("components")) {
    const Json& comps = j["components"];
    if (!comps.is_array())
      report(where, "field 'components': expected a list");
    else
      for (const Json& c : comps) readComponent(*o, c, path);
  }
  if (j.contains("children")) {
    const Json& kids = j["children"];
    if (!kids.is_array())
      report(where, "field 'children': expected a list");
    else
      for (const Json& c : kids) buildObject(c, o, path, depth + 1);
  }
  return o;
}

void SceneLoader::readComponent(SceneObject& o, const Json& j, const std::string& objectPath) {
  const std::string objWhere = "object '" + objectPath + "'";
  if (!j.is_object() || !j.contains("type") || !j["type"].is_string()) {
    report(objWhere, "a component needs {\"type\": \"Name\", ...}; skipped");
    return;
  }
  const std::string type = j["type"].get<std::string>();
  const TypeInfo* ti = Registry::global().find(type);
  if (!ti || !ti->create) {
    report(objWhere, "unknown component type '" + type +
                         "'; skipped (register the type in its folder's register function, or fix the name)");
    return;
  }
  Component* c = o.attach(ti->create(), *ti);
  const std::string where = objWhere + ": component '" + type + "'";
  for (auto& [key, v] : j.items()) {
    if (key == "type" || key == "comment") continue;
    if (key == "enabled") {
      if (v.is_boolean())
        c->enabled_ = v.get<bool>();
      else
        report(where, "field 'enabled': expected true or false");
      continue;
    }
    const FieldInfo* f = ti->findField(key);
    if (!f) {
      report(where, "unknown field '" + key + "' ignored");
      continue;
    }
    where_ = where + ": field '" + key + "'";
    error.clear();
    problems.clear();
    warnings.clear();
    bool ok = false;
    try {
      ok = f->read(*c, &v, *this);
    } catch (const std::exception& e) {
      error = e.what();
    }
    if (!ok) report(where + ": field '" + key + "'", (error.empty() ? "unreadable value" : error) + "; left at its default");
    for (const auto& p : problems) report(where + ": field '" + key + "'", p);
    for (const auto& w : warnings) warn(where + ": field '" + key + "'", w);
  }
}

void SceneLoader::deferObject(const Json& ref, std::function<bool(SceneObject*, std::string&)> assign) {
  pending_.push_back({ref, std::move(assign), where_});
}

SceneObject* SceneLoader::lookup(const std::string& ref) const {
  if (!ref.empty() && ref[0] == '#') {
    auto it = ids_.find(ref.substr(1));
    return it == ids_.end() ? nullptr : it->second;
  }
  std::string_view rest = ref;
  if (!rest.empty() && rest[0] == '/') rest.remove_prefix(1);
  auto slash = rest.find('/');
  std::string_view first = rest.substr(0, slash);
  for (SceneObject* r : roots_) {
    if (r->name() != first) continue;
    if (slash == std::string_view::npos) return r;
    if (SceneObject* c = r->child(rest.substr(slash + 1))) return c;
  }
  return nullptr;
}

void SceneLoader::resolve() {
  for (auto& p : pending_) {
    SceneObject* target = nullptr;
    if (p.ref.is_null()) {
      target = nullptr;
    } else if (p.ref.is_string()) {
      target = lookup(p.ref.get<std::string>());
      if (!target) {
        report(p.where, "the reference '" + p.ref.get<std::string>() + "' resolves to nothing; left empty");
        continue;
      }
    } else {
      report(p.where, "a reference is \"#id\", a path or null, not " + jsonTypeName(p.ref) + "; left empty");
      continue;
    }
    std::string err;
    if (!p.assign(target, err)) report(p.where, err + "; left empty");
  }
  pending_.clear();
}

}  // namespace stage
