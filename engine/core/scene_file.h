#pragma once
// Scene files: JSON descriptions of objects, their components and designer fields.
//
// {"objects": [{"name": "Camera", "tag": "MainCamera", "active": true, "id": "cam",
//               "position": [0, 0, -10], "rotation": 0, "scale": [1, 1],
//               "components": [{"type": "Camera", "enabled": true, "orthographicSize": 5.4}],
//               "children": [...]}]}
//
// An object reference is "#id" or a path from the file's roots ("Canvas/Panel"); null is none.
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/core/describe.h"

namespace stage {

class World;

// Starts reading ahead the pictures a scene file names (Assets::prefetch), for a scene that is
// about to load: its loader then takes them. Quiet: a file that cannot be read or parsed is
// left for the loader to report.
void prefetchScenePictures(const std::filesystem::path& file);

// Builds a file's objects in two phases (objects and fields, then references), leaving them
// unawakened for the world. Every problem is one log line naming file, object and field.
class SceneLoader : public FieldReader {
 public:
  // Objects nested deeper than this (children of children ...) are skipped with a line.
  static constexpr int kMaxObjectDepth = 64;

  explicit SceneLoader(World& world) : world_(world) {}

  // Returns the roots built (possibly none); never throws.
  std::vector<SceneObject*> load(const std::filesystem::path& file, const std::string& displayName);
  std::vector<SceneObject*> loadText(std::string_view text, const std::string& displayName);

  void deferObject(const Json& ref, std::function<bool(SceneObject*, std::string& err)> assign) override;

  int errorCount() const { return errors_; }

 private:
  struct Pending {
    Json ref;
    std::function<bool(SceneObject*, std::string&)> assign;
    std::string where;
  };
  std::vector<SceneObject*> build(const Json& doc);
  SceneObject* buildObject(const Json& j, SceneObject* parent, const std::string& parentPath, int depth);
  void readComponent(SceneObject& o, const Json& j, const std::string& objectPath);
  void resolve();
  SceneObject* lookup(const std::string& ref) const;
  void report(const std::string& where, const std::string& message);
  void warn(const std::string& where, const std::string& message);

  World& world_;
  std::string file_;
  std::string where_;  // the field being read, for deferred references
  std::unordered_map<std::string, SceneObject*> ids_;
  std::vector<SceneObject*> roots_;
  std::vector<Pending> pending_;
  int errors_ = 0;
};

}  // namespace stage
