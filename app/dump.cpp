#include "app/dump.h"

#include <fstream>

#include "engine/core/log.h"
#include "engine/core/registry.h"
#include "engine/core/scene_object.h"
#include "engine/core/world.h"
#include "engine/platform/url_opener.h"
#include "plugin/bridge/DesktopBridge.h"
#include "plugin/bridge/NativeBridge.h"

namespace rhymes {
namespace {

using Json = nlohmann::json;

Json vec3(stage::Vec3 v) { return Json::array({v.x, v.y, v.z}); }

Json dumpComponent(const stage::Component& c) {
  const stage::TypeInfo& type = c.typeInfo();
  Json out = {{"type", type.name}, {"enabled", c.enabled()}};
  Json fields = Json::object();
  for (const stage::FieldInfo& f : type.fields) {
    if (!f.write) continue;
    Json value;
    try {
      f.write(c, &value);
    } catch (const std::exception& e) {
      stage::logWarning("Dump: " + type.name + "." + f.name + " could not be written: " + e.what());
      value = nullptr;
    }
    fields[f.name] = std::move(value);
  }
  out["fields"] = std::move(fields);
  if (type.state) {
    Json state = Json::object();
    try {
      type.state(c, &state);
    } catch (const std::exception& e) {
      stage::logWarning("Dump: the state of " + type.name + " could not be written: " + e.what());
    }
    out["state"] = std::move(state);
  }
  return out;
}

void dumpObject(const stage::SceneObject& o, Json& list) {
  if (o.destroyed()) return;
  const stage::Transform& t = o.transform();
  Json obj = {
      {"path", o.path()},
      {"name", o.name()},
      {"tag", o.tag()},
      {"activeSelf", o.activeSelf()},
      {"activeInHierarchy", o.activeInHierarchy()},
      {"persistent", o.survivesLoads()},
      {"position", vec3(t.position())},
      {"scale", vec3(t.lossyScale())},
      {"rotation", t.rotation()},
  };
  Json components = Json::array();
  for (const auto& c : o.components())
    if (!c->destroyed()) components.push_back(dumpComponent(*c));
  obj["components"] = std::move(components);
  list.push_back(std::move(obj));
  for (const stage::SceneObject* child : o.children()) dumpObject(*child, list);
}

}  // namespace

// Native dialogs waiting for an answer (runs without a window).
static Json dialogs() {
  Json list = Json::array();
  for (const auto& d : TorvaPlugin::Bridge::pendingDialogs())
    list.push_back({{"kind", d.kind}, {"strings", d.strings}, {"answers", d.answers}});
  return list;
}

// What the web view was asked (without a window it only records).
static Json webView() {
  const auto r = TorvaPlugin::Bridge::webViewRecord();
  return {{"address", r.address}, {"shown", r.shown}, {"available", r.available}, {"cancelled", r.cancelled}};
}

nlohmann::json dumpWorld(const stage::World& world) {
  Json objects = Json::array();
  for (const stage::SceneObject* root : world.roots()) dumpObject(*root, objects);
  const stage::Vec2 screen = world.screenSize();
  return {
      {"scene", {{"name", world.activeSceneName()}, {"index", world.activeSceneIndex()}}},
      {"time", {{"time", world.time().time}, {"frameCount", world.time().frameCount}}},
      {"screen", Json::array({screen.x, screen.y})},
      {"openedUrls", stage::openedUrls()},
      {"dialogs", dialogs()},
      {"webView", webView()},
      {"objects", std::move(objects)},
  };
}

bool writeDump(const stage::World& world, const std::filesystem::path& file, std::string& error) {
  // Names come from scene files; bytes that are not UTF-8 become U+FFFD rather than an exception.
  const std::string text = dumpWorld(world).dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
  std::error_code ec;
  if (file.has_parent_path()) std::filesystem::create_directories(file.parent_path(), ec);
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << text;
  out.flush();
  if (!out) {
    error = "cannot write '" + file.string() + "'";
    return false;
  }
  return true;
}

}  // namespace rhymes
