#pragma once
// The world: every loaded object, the scene table, and the frame loop that runs them.
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/math.h"
#include "engine/core/notification.h"
#include "engine/core/scene_object.h"
#include "engine/core/task.h"
#include "engine/core/time.h"

namespace stage {

class Input;

// An engine subsystem with a part in the frame (physics, animation, effects, drawing).
// Owned by the world; called in the phases named by its hooks.
class WorldSystem {
 public:
  virtual ~WorldSystem() = default;
  virtual void fixedStep(float /*dt*/) {}   // after the components' fixedUpdate
  virtual void beforeUpdate() {}            // after start()s, before update() (UI events)
  virtual void animate(float /*dt*/) {}     // after tasks, before lateUpdate
  virtual void effects(float /*dt*/) {}     // after lateUpdate
  virtual void render() {}                  // world and canvases
  virtual void present() {}                 // after the GUI pass
  virtual void objectDestroyed(SceneObject&) {}  // before the object is deleted
  virtual void sceneUnloaded() {}  // the last scene's objects are gone; its assets go next
  virtual void sceneLoaded() {}
};

struct SceneEntry {
  std::string name;
  std::filesystem::path file;  // relative to the packaged-assets folder
};

class World {
 public:
  World();
  ~World();
  World(const World&) = delete;
  World& operator=(const World&) = delete;

  // The world the free functions below act on: the one most recently constructed and alive.
  static World* current();

  // ---- the frame ----
  // Runs one frame of rawDelta seconds (clamped to maximumDeltaTime).
  void step(double rawDelta);
  const Time& time() const { return time_; }
  Time& mutableTime() { return time_; }
  // Real time source; by default the sum of raw deltas (the simulated clock).
  void setRealClock(std::function<double()> clock) { realClock_ = std::move(clock); }
  bool inFrame() const { return inFrame_; }

  // Owned by the world, for its whole life.
  Input& input() { return *input_; }
  Vec2 screenSize() const { return screenSize_; }
  void setScreenSize(Vec2 pixels) { screenSize_ = pixels; }

  // ---- objects ----
  // Object pointers handed out here are owned by the world and stay valid until the end of
  // the frame in which the object is destroyed (or until its scene unloads); keep a
  // Ref<SceneObject> to hold one longer, which reads as null once it is gone.

  // A new active root object in the active scene (no components yet).
  SceneObject* createObject(std::string name, SceneObject* parent = nullptr);
  // Copies the tree with its components' fields, remapping references inside the tree;
  // the copy is awakened at once if active. parent nullptr: a root of the active scene.
  SceneObject* instantiate(const SceneObject& original, SceneObject* parent = nullptr);
  SceneObject* instantiate(const SceneObject& original, Vec3 position, SceneObject* parent = nullptr);
  // Destroys at the end of this frame (or of the first frame after delay seconds).
  void destroy(SceneObject* object, double delay = 0);
  void destroy(Component* component);
  // Marks the object's root to survive scene loads.
  void dontDestroyOnLoad(SceneObject* object);

  // ---- finds (objects marked for destruction are never found) ----
  // An active object by name, or by "a/b/c" path ("/a/b" from a root).
  SceneObject* find(std::string_view nameOrPath) const;
  SceneObject* findWithTag(std::string_view tag) const;
  std::vector<SceneObject*> findAllWithTag(std::string_view tag) const;
  template <class T>
  T* findObjectOfType() const;
  template <class T>
  std::vector<T*> findObjectsOfType() const;
  // Roots of every loaded scene, persistent ones first, in creation order.
  std::vector<SceneObject*> roots() const;
  std::size_t objectCount() const { return objects_.size(); }

  // ---- scenes ----
  void setBuildList(std::vector<SceneEntry> scenes);
  // Reads {"scenes": ["Name", {"name": "N", "file": "scenes/N.json"}, ...]}; logs and returns false on error.
  bool loadBuildList(const std::filesystem::path& file);
  const std::vector<SceneEntry>& buildList() const { return buildList_; }
  int sceneIndex(std::string_view name) const;
  // Requests a load at the end of the (next) frame; the last request wins.
  void loadScene(int index);
  // Loads at once; for start-up and tests, never from inside a frame.
  void loadSceneNow(int index);
  void loadSceneNow(std::string_view name);
  void loadScene(std::string_view name);
  int activeSceneIndex() const { return activeIndex_; }
  const std::string& activeSceneName() const { return activeName_; }
  bool loadPending() const { return pendingLoad_.has_value(); }
  // Raised after a loaded scene's objects were awakened: (name, index).
  Notification<const std::string&, int> sceneLoaded;

  // ---- systems ----
  template <class T>
  T* addSystem(std::unique_ptr<T> system) {
    T* p = system.get();
    systems_.push_back(std::move(system));
    return p;
  }
  // The world's first system of that type, or nullptr; systems live as long as the world.
  template <class T>
  T* system() const {
    for (auto& s : systems_)
      if (auto* t = dynamic_cast<T*>(s.get())) return t;
    return nullptr;
  }

  // ---- tasks and scheduled calls (used by Component) ----
  TaskHandle startTask(Component& host, Task task, std::string name);
  void stopTask(TaskHandle h);
  void stopTasks(Component& host, std::string_view name);
  void stopTasks(Component& host);
  bool isTaskRunning(TaskHandle h) const;
  std::size_t runningTaskCount() const;
  TaskRunner* currentRunner() const { return currentRunner_; }

  void schedule(Component& host, std::string_view op, double delay, double interval, bool repeat);
  void cancelScheduled(Component& host, std::string_view op);
  void cancelScheduled(Component& host);
  bool isScheduled(const Component& host, std::string_view op) const;
  bool isScheduled(const Component& host) const;

 private:
  friend class SceneObject;
  friend class Component;
  friend class SceneLoader;

  struct Scheduled;
  struct DelayedDestroy {
    Ref<SceneObject> object;
    double due;
  };

  // Creates an object that is being built (not awakened until finishBuilding).
  SceneObject* newBuildingObject(std::string name, SceneObject* parent);
  // Ends the building of a tree and awakens what is active in it.
  void finishBuilding(SceneObject& root);
  void finishBuilding(const std::vector<SceneObject*>& roots);
  // Copies a tree; the copy is still being built.
  SceneObject* cloneTree(const SceneObject& original, SceneObject* parent);
  void registerComponent(Component& c);
  void activate(SceneObject& o);  // awake + onEnable down a tree that is active in the hierarchy
  void activateAll(const std::vector<SceneObject*>& roots);
  void deactivate(SceneObject& o);
  void awakenComponent(Component& c);  // awake, then onEnable if enabled
  void enableComponent(Component& c);
  void disableComponent(Component& c);
  void markDestroyed(SceneObject& o);
  void processDestructions();
  void deleteObject(SceneObject* o);
  void performLoad(int index);

  void runStarts();
  void runScheduled();
  void runTasks();
  void runFixedSteps();
  template <class F>
  void forEachHook(std::vector<Component*>& list, F&& f);

  static World* current_;
  World* previous_ = nullptr;

  Time time_;
  std::function<double()> realClock_;
  double simulatedReal_ = 0;
  bool inFrame_ = false;
  std::unique_ptr<Input> input_;
  Vec2 screenSize_{1920, 1080};

  std::uint64_t nextCreation_ = 1;
  std::vector<std::unique_ptr<SceneObject>> objects_;  // creation order
  std::vector<Component*> updateList_, lateList_, fixedList_, guiList_;
  std::vector<Component*> pendingStart_;
  std::vector<SceneObject*> pendingDestroy_;
  std::vector<Component*> pendingComponentDestroy_;
  std::vector<DelayedDestroy> delayedDestroy_;
  bool loading_ = false;

  std::vector<std::unique_ptr<TaskRunner>> tasks_;
  std::uint64_t nextTaskId_ = 1;
  TaskRunner* currentRunner_ = nullptr;
  std::vector<std::unique_ptr<Scheduled>> scheduled_;
  std::uint64_t nextScheduleId_ = 1;

  std::vector<SceneEntry> buildList_;
  std::optional<int> pendingLoad_;
  int activeIndex_ = -1;
  std::string activeName_;
  int activeHandle_ = 0;
  int nextSceneHandle_ = 1;

  std::vector<std::unique_ptr<WorldSystem>> systems_;
};

// ---- free functions on the current world ----
World& world();
const Time& time();
Input& input();
SceneObject* find(std::string_view nameOrPath);
SceneObject* findWithTag(std::string_view tag);
std::vector<SceneObject*> findAllWithTag(std::string_view tag);
SceneObject* instantiate(const SceneObject& original, SceneObject* parent = nullptr);
SceneObject* instantiate(const SceneObject& original, Vec3 position, SceneObject* parent = nullptr);
// The component of the copy that corresponds to c.
template <class T>
T* instantiate(const T& c, Vec3 position);
void destroy(SceneObject* object, double delay = 0);
void destroy(Component* component);
void dontDestroyOnLoad(SceneObject* object);
void loadScene(int index);
void loadScene(std::string_view name);
int activeSceneIndex();
const std::string& activeSceneName();
template <class T>
T* findObjectOfType() {
  return world().findObjectOfType<T>();
}

// ---- templates ----

template <class T>
T* World::findObjectOfType() const {
  for (auto& o : objects_) {
    if (o->destroyed_ || !o->activeInHierarchy_) continue;
    if (auto* t = o->getComponent<T>()) return t;
  }
  return nullptr;
}

template <class T>
std::vector<T*> World::findObjectsOfType() const {
  std::vector<T*> out;
  for (auto& o : objects_) {
    if (o->destroyed_ || !o->activeInHierarchy_) continue;
    for (auto* t : o->getComponents<T>()) out.push_back(t);
  }
  return out;
}

template <class T>
T* instantiate(const T& c, Vec3 position) {
  const SceneObject& src = c.object();
  SceneObject* copy = world().instantiate(src, position, nullptr);
  if (!copy) return nullptr;
  // Same place among the live components (the copy leaves out those being destroyed).
  std::size_t index = 0;
  for (const auto& comp : src.components()) {
    if (comp.get() == &c) break;
    if (!comp->destroyed()) ++index;
  }
  const auto& copied = copy->components();
  if (index < copied.size())
    if (auto* t = dynamic_cast<T*>(copied[index].get())) return t;
  return copy->getComponent<T>();
}

}  // namespace stage
