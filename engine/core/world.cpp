#include "engine/core/world.h"

#include <algorithm>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <nlohmann/json.hpp>

#include "engine/core/assets.h"
#include "engine/core/input.h"
#include "engine/core/input_file.h"
#include "engine/core/log.h"
#include "engine/core/scene_file.h"

namespace stage {

World* World::current_ = nullptr;

struct World::Scheduled {
  Component* host;
  std::string op;
  double due;
  double interval;
  bool repeat;
  std::uint64_t id;
  bool cancelled = false;
};

namespace {
constexpr double kTimeEps = 1e-9;
// Starts that start more, and final hooks that destroy more, run again in the same phase up
// to this many times; what is left waits for the next frame (a chain that never ends must not
// hang the frame).
constexpr int kMaxPhasePasses = 16;

template <class F>
void guarded(Component& c, const char* hook, F&& f) {
  try {
    f();
  } catch (const std::exception& e) {
    logException(std::string(hook) + " of " + c.typeInfo().name + " on '" + c.object().path() + "'", e);
  }
}
}  // namespace

World::World() : input_(std::make_unique<Input>()) {
  previous_ = current_;
  current_ = this;
}

World::~World() {
  // Tasks go first: their frames may refer to the components they run on.
  for (auto& t : tasks_) t->stop();
  for (auto& o : objects_)
    if (!o->parent_) markDestroyed(*o);
  processDestructions();
  tasks_.clear();
  objects_.clear();
  while (!systems_.empty()) systems_.pop_back();  // last added first
  if (current_ == this) current_ = previous_;
}

World* World::current() { return current_; }

// ---- the frame ----

void World::step(double rawDelta) {
  if (inFrame_) {
    logError("World::step called inside a frame; ignored");
    return;
  }
  inFrame_ = true;
  if (rawDelta < 0) rawDelta = 0;
  // Game time adds up in double so that long runs keep their schedule.
  const double clamped = std::min<double>(rawDelta, time_.maximumDeltaTime);
  const float dt = static_cast<float>(clamped);
  simulatedReal_ += rawDelta;
  time_.realtimeSinceStartup = realClock_ ? realClock_() : simulatedReal_;
  time_.frameCount++;
  time_.deltaTime = dt;
  time_.time += clamped;

  input_->beginFrame(time_.realtimeSinceStartup);
  runFixedSteps();
  runStarts();
  for (std::size_t i = 0; i < systems_.size(); ++i) systems_[i]->beforeUpdate();
  forEachHook(updateList_, [](Component& c) { guarded(c, "update", [&] { c.update(); }); });
  runScheduled();
  runTasks();
  for (std::size_t i = 0; i < systems_.size(); ++i) systems_[i]->animate(dt);
  forEachHook(lateList_, [](Component& c) { guarded(c, "lateUpdate", [&] { c.lateUpdate(); }); });
  for (std::size_t i = 0; i < systems_.size(); ++i) systems_[i]->effects(dt);
  for (std::size_t i = 0; i < systems_.size(); ++i) systems_[i]->render();
  forEachHook(guiList_, [](Component& c) { guarded(c, "onGUI", [&] { c.onGUI(); }); });
  for (std::size_t i = 0; i < systems_.size(); ++i) systems_[i]->present();

  processDestructions();
  if (pendingLoad_) {
    int index = *pendingLoad_;
    pendingLoad_.reset();
    performLoad(index);
  }
  inFrame_ = false;
}

template <class F>
void World::forEachHook(std::vector<Component*>& list, F&& f) {
  // Components added during the walk wait for their start; removals happen at the end of the frame.
  const std::size_t n = list.size();
  for (std::size_t i = 0; i < n; ++i) {
    Component* c = list[i];
    if (c->destroyed_ || !c->started_ || !c->enabled_ || !c->object_->activeInHierarchy_ || c->object_->destroyed_)
      continue;
    f(*c);
  }
}

void World::runFixedSteps() {
  const double fd = time_.fixedStep;
  if (fd <= 0) return;
  time_.fixedDeltaTime = static_cast<float>(fd);
  while (time_.fixedTime + fd <= time_.time + kTimeEps) {
    time_.fixedTime += fd;
    time_.inFixedStep = true;
    forEachHook(fixedList_, [](Component& c) { guarded(c, "fixedUpdate", [&] { c.fixedUpdate(); }); });
    for (std::size_t i = 0; i < systems_.size(); ++i) systems_[i]->fixedStep(time_.fixedDeltaTime);
    time_.inFixedStep = false;
  }
}

void World::runStarts() {
  // A start() may create objects whose components start in the same phase.
  for (int pass = 0; pass < kMaxPhasePasses && !pendingStart_.empty(); ++pass) {
    std::vector<Component*> batch;
    batch.swap(pendingStart_);
    for (Component* c : batch) {
      c->startQueued_ = false;
      if (c->destroyed_ || c->started_ || !c->enabled_ || !c->object_->activeInHierarchy_ || c->object_->destroyed_)
        continue;
      c->started_ = true;
      guarded(*c, "start", [&] { c->start(); });
    }
  }
}

// ---- objects ----

SceneObject* World::newBuildingObject(std::string name, SceneObject* parent) {
  auto o = std::unique_ptr<SceneObject>(new SceneObject(*this, std::move(name)));
  o->creation_ = nextCreation_++;
  o->building_ = true;
  o->scene_ = parent ? parent->scene_ : activeHandle_;
  if (parent) {
    o->parent_ = parent;
    parent->children_.push_back(o.get());
  }
  SceneObject* raw = o.get();
  objects_.push_back(std::move(o));
  return raw;
}

void World::finishBuilding(SceneObject& root) { finishBuilding(std::vector<SceneObject*>{&root}); }

void World::finishBuilding(const std::vector<SceneObject*>& roots) {
  std::vector<SceneObject*> stack(roots.begin(), roots.end());
  while (!stack.empty()) {
    SceneObject* o = stack.back();
    stack.pop_back();
    o->building_ = false;
    for (auto* c : o->children_) stack.push_back(c);
  }
  std::vector<SceneObject*> active;
  for (SceneObject* r : roots)
    if (!r->destroyed_ && r->activeSelf_ && (!r->parent_ || r->parent_->activeInHierarchy_)) active.push_back(r);
  activateAll(active);
}

SceneObject* World::createObject(std::string name, SceneObject* parent) {
  SceneObject* o = newBuildingObject(std::move(name), parent);
  finishBuilding(*o);
  return o;
}

void World::registerComponent(Component& c) {
  const std::uint32_t h = c.type_->hooks;
  if (h & kHookUpdate) updateList_.push_back(&c);
  if (h & kHookLateUpdate) lateList_.push_back(&c);
  if (h & kHookFixedUpdate) fixedList_.push_back(&c);
  if (h & kHookGui) guiList_.push_back(&c);
}

void World::awakenComponent(Component& c) {
  SceneObject& o = *c.object_;
  if (!c.awakened_) {
    c.awakened_ = true;
    guarded(c, "awake", [&] { c.awake(); });
  }
  if (o.destroyed_ || !o.activeInHierarchy_ || c.destroyed_) return;
  if (c.enabled_ && !c.enabledCalled_) enableComponent(c);
}

void World::activate(SceneObject& o) { activateAll({&o}); }

void World::activateAll(const std::vector<SceneObject*>& roots) {
  // First the whole set becomes active, so that awake() finds every object of a loaded scene
  // or a cloned tree; then awake and onEnable run in scene order.
  std::vector<SceneObject*> order;
  std::vector<SceneObject*> stack;
  for (auto it = roots.rbegin(); it != roots.rend(); ++it) stack.push_back(*it);
  while (!stack.empty()) {
    SceneObject* s = stack.back();
    stack.pop_back();
    if (s->destroyed_ || s->activeInHierarchy_ || s->building_) continue;
    s->activeInHierarchy_ = true;
    order.push_back(s);
    for (auto it = s->children_.rbegin(); it != s->children_.rend(); ++it)
      if ((*it)->activeSelf_) stack.push_back(*it);
  }
  for (SceneObject* s : order) {
    // Index loop: hooks may add components.
    for (std::size_t i = 0; i < s->components_.size(); ++i) {
      if (s->destroyed_ || !s->activeInHierarchy_) break;  // destroyed or deactivated by a hook
      Component& c = *s->components_[i];
      if (!c.destroyed_) awakenComponent(c);
    }
  }
}

void World::deactivate(SceneObject& o) {
  if (!o.activeInHierarchy_) return;
  o.activeInHierarchy_ = false;
  for (std::size_t i = 0; i < o.components_.size(); ++i) {
    Component& c = *o.components_[i];
    if (c.tasks_ > 0) stopTasks(c);
    if (c.enabledCalled_) disableComponent(c);
  }
  for (std::size_t i = 0; i < o.children_.size(); ++i) deactivate(*o.children_[i]);
}

void World::enableComponent(Component& c) {
  c.enabledCalled_ = true;
  if (!c.started_ && !c.startQueued_) {
    c.startQueued_ = true;
    pendingStart_.push_back(&c);
  }
  guarded(c, "onEnable", [&] { c.onEnable(); });
}

void World::disableComponent(Component& c) {
  c.enabledCalled_ = false;
  guarded(c, "onDisable", [&] { c.onDisable(); });
}

SceneObject* World::cloneTree(const SceneObject& original, SceneObject* parent) {
  CloneMap map;
  std::vector<std::pair<Component*, const Component*>> pairs;
  std::function<SceneObject*(const SceneObject&, SceneObject*)> copyTree = [&](const SceneObject& s,
                                                                              SceneObject* p) -> SceneObject* {
    SceneObject* o = newBuildingObject(s.name_, p);
    o->tag_ = s.tag_;
    o->activeSelf_ = s.activeSelf_;
    o->transform_.setLocalPosition(s.transform_.localPosition());
    o->transform_.setLocalRotation(s.transform_.localRotation());
    o->transform_.setLocalScale(s.transform_.localScale());
    map.add(&s, o);
    for (auto& comp : s.components_) {
      if (comp->destroyed_) continue;
      if (!comp->type_->create) {
        logError("instantiate: " + comp->type_->name + " on '" + s.path() + "' cannot be copied (no default constructor)");
        continue;
      }
      Component* cc = o->attach(comp->type_->create(), *comp->type_);
      cc->enabled_ = comp->enabled_;
      map.add(comp.get(), cc);
      pairs.emplace_back(cc, comp.get());
    }
    for (auto* ch : s.children_)
      if (!ch->destroyed_) copyTree(*ch, o);
    return o;
  };
  SceneObject* root = copyTree(original, parent);
  // Fields after the whole tree exists, so references inside it can be remapped.
  for (auto& [dst, src] : pairs)
    for (auto& f : src->type_->fields) f.copy(*dst, *src, map);
  if (!parent) {
    root->transform_.setLocalPosition(original.transform_.position());
    root->transform_.setLocalRotation(original.transform_.rotation());
  }
  return root;
}

SceneObject* World::instantiate(const SceneObject& original, SceneObject* parent) {
  SceneObject* root = cloneTree(original, parent);
  finishBuilding(*root);
  return root;
}

SceneObject* World::instantiate(const SceneObject& original, Vec3 position, SceneObject* parent) {
  SceneObject* root = cloneTree(original, parent);
  root->transform_.setPosition(position);  // placed before its awake, as a designer's copy would be
  finishBuilding(*root);
  return root;
}

void World::destroy(SceneObject* object, double delay) {
  if (!object) {
    logWarning("destroy: the object is null");
    return;
  }
  if (delay > 0) {
    delayedDestroy_.push_back({Ref<SceneObject>(object), time_.time + delay});
    return;
  }
  markDestroyed(*object);
}

void World::destroy(Component* c) {
  if (!c) {
    logWarning("destroy: the component is null");
    return;
  }
  if (c->destroyed_) return;
  c->destroyed_ = true;
  if (c->tasks_ > 0) stopTasks(*c);
  cancelScheduled(*c);
  pendingComponentDestroy_.push_back(c);
}

void World::markDestroyed(SceneObject& o) {
  if (o.destroyed_) return;
  std::vector<SceneObject*> stack{&o};
  while (!stack.empty()) {
    SceneObject* s = stack.back();
    stack.pop_back();
    s->destroyed_ = true;
    for (auto& c : s->components_) {
      if (c->tasks_ > 0) stopTasks(*c);
      cancelScheduled(*c);
    }
    for (auto* ch : s->children_) stack.push_back(ch);
  }
  pendingDestroy_.push_back(&o);
}

void World::dontDestroyOnLoad(SceneObject* object) {
  if (!object) return;
  SceneObject* r = object->root();
  r->persistent_ = true;
  std::vector<SceneObject*> stack{r};
  while (!stack.empty()) {
    SceneObject* s = stack.back();
    stack.pop_back();
    s->scene_ = -1;
    for (auto* ch : s->children_) stack.push_back(ch);
  }
}

void World::processDestructions() {
  for (auto& d : delayedDestroy_) {
    if (!d.object) continue;
    if (time_.time + kTimeEps >= d.due) {
      markDestroyed(*d.object);
      d.object.reset();
    }
  }
  std::erase_if(delayedDestroy_, [](const DelayedDestroy& d) { return !d.object; });
  if (pendingDestroy_.empty() && pendingComponentDestroy_.empty()) return;

  auto finalHooks = [this](Component& c) {
    if (c.tasks_ > 0) stopTasks(c);
    if (c.enabledCalled_) disableComponent(c);
    if (c.awakened_) guarded(c, "onDestroy", [&] { c.onDestroy(); });
  };
  std::vector<SceneObject*> doomedRoots;
  std::vector<Component*> doomedComponents;
  // Final hooks may destroy more; run until nothing new is asked.
  for (int pass = 0; pass < kMaxPhasePasses && (!pendingDestroy_.empty() || !pendingComponentDestroy_.empty());
       ++pass) {
    auto objs = std::move(pendingDestroy_);
    pendingDestroy_.clear();
    auto comps = std::move(pendingComponentDestroy_);
    pendingComponentDestroy_.clear();
    for (Component* c : comps) {
      if (c->object_->destroyed_) continue;  // goes with its object
      finalHooks(*c);
      doomedComponents.push_back(c);
    }
    for (SceneObject* root : objs) {
      std::vector<SceneObject*> stack{root};
      while (!stack.empty()) {
        SceneObject* s = stack.back();
        stack.pop_back();
        for (std::size_t i = 0; i < s->components_.size(); ++i) finalHooks(*s->components_[i]);
        for (std::size_t i = 0; i < systems_.size(); ++i) systems_[i]->objectDestroyed(*s);
        for (auto* ch : s->children_) stack.push_back(ch);
      }
      doomedRoots.push_back(root);
    }
  }

  // Nothing may point at the dead after this.
  auto dead = [](Component* c) { return c->destroyed_ || c->object_->destroyed_; };
  std::erase_if(updateList_, dead);
  std::erase_if(lateList_, dead);
  std::erase_if(fixedList_, dead);
  std::erase_if(guiList_, dead);
  std::erase_if(pendingStart_, dead);
  std::erase_if(scheduled_, [](const std::unique_ptr<Scheduled>& s) { return s->cancelled || s->host->destroyed_ || s->host->object_->destroyed_; });
  for (auto& t : tasks_)
    if (t->host && dead(t->host)) {
      t->stop();
      t->host = nullptr;
    }

  for (Component* c : doomedComponents) {
    auto& list = c->object_->components_;
    std::erase_if(list, [c](const std::unique_ptr<Component>& p) { return p.get() == c; });
  }
  for (SceneObject* root : doomedRoots) {
    if (root->parent_ && !root->parent_->destroyed_) std::erase(root->parent_->children_, root);
  }
  std::erase_if(objects_, [](const std::unique_ptr<SceneObject>& o) { return o->destroyed_; });
}

// ---- finds ----

SceneObject* World::find(std::string_view nameOrPath) const {
  if (nameOrPath.find('/') == std::string_view::npos) {
    for (auto& o : objects_)
      if (!o->destroyed_ && o->activeInHierarchy_ && o->name_ == nameOrPath) return o.get();
    return nullptr;
  }
  const bool absolute = nameOrPath.front() == '/';
  std::vector<std::string_view> parts;
  std::string_view rest = nameOrPath;
  while (!rest.empty()) {
    auto slash = rest.find('/');
    auto part = rest.substr(0, slash);
    if (!part.empty()) parts.push_back(part);
    rest = slash == std::string_view::npos ? std::string_view{} : rest.substr(slash + 1);
  }
  if (parts.empty()) return nullptr;
  for (auto& o : objects_) {
    if (o->destroyed_ || !o->activeInHierarchy_ || o->name_ != parts.back()) continue;
    const SceneObject* cur = o.get();
    bool ok = true;
    for (std::size_t i = parts.size() - 1; i-- > 0;) {
      cur = cur->parent_;
      if (!cur || cur->name_ != parts[i]) {
        ok = false;
        break;
      }
    }
    if (ok && (!absolute || !cur->parent_)) return o.get();
  }
  return nullptr;
}

SceneObject* World::findWithTag(std::string_view tag) const {
  for (auto& o : objects_)
    if (!o->destroyed_ && o->activeInHierarchy_ && o->tag_ == tag) return o.get();
  return nullptr;
}

std::vector<SceneObject*> World::findAllWithTag(std::string_view tag) const {
  std::vector<SceneObject*> out;
  for (auto& o : objects_)
    if (!o->destroyed_ && o->activeInHierarchy_ && o->tag_ == tag) out.push_back(o.get());
  return out;
}

std::vector<SceneObject*> World::roots() const {
  std::vector<SceneObject*> out;
  for (auto& o : objects_)
    if (!o->parent_ && !o->destroyed_ && o->persistent_) out.push_back(o.get());
  for (auto& o : objects_)
    if (!o->parent_ && !o->destroyed_ && !o->persistent_) out.push_back(o.get());
  return out;
}

// ---- scenes ----

void World::setBuildList(std::vector<SceneEntry> scenes) { buildList_ = std::move(scenes); }

bool World::loadBuildList(const std::filesystem::path& file) {
  std::string text, why;
  if (!infile::readFile(file, text, why)) {
    logError("Build list: cannot read " + file.string() + ": " + why);
    return false;
  }
  nlohmann::json j;
  if (!infile::parseJson(text, j, why)) {
    logError("Build list: " + file.string() + " is " + why);
    return false;
  }
  if (!j.is_object() || !j.contains("scenes") || !j["scenes"].is_array()) {
    logError("Build list: " + file.string() + " needs {\"scenes\": [...]}");
    return false;
  }
  std::vector<SceneEntry> list;
  for (auto& e : j["scenes"]) {
    if (e.is_string()) {
      list.push_back({e.get<std::string>(), "scenes/" + e.get<std::string>() + ".json"});
    } else if (e.is_object() && e.contains("name") && e["name"].is_string()) {
      std::string name = e["name"].get<std::string>();
      std::string f = e.contains("file") && e["file"].is_string() ? e["file"].get<std::string>() : "scenes/" + name + ".json";
      list.push_back({name, f});
    } else {
      logError("Build list: " + file.string() + ": entry " + std::to_string(list.size()) +
               " is neither a scene name nor {\"name\", \"file\"}; skipped");
    }
  }
  buildList_ = std::move(list);
  return true;
}

int World::sceneIndex(std::string_view name) const {
  for (std::size_t i = 0; i < buildList_.size(); ++i)
    if (buildList_[i].name == name) return static_cast<int>(i);
  return -1;
}

void World::loadScene(int index) {
  if (index < 0 || index >= static_cast<int>(buildList_.size())) {
    logError("loadScene: no scene at build index " + std::to_string(index) + " (the build list has " +
             std::to_string(buildList_.size()) + ")");
    return;
  }
  // Always at the end of a frame: the caller (a button, a task) may belong to the scene
  // that the load replaces.
  pendingLoad_ = index;
}

void World::loadSceneNow(int index) {
  if (index < 0 || index >= static_cast<int>(buildList_.size())) {
    logError("loadScene: no scene at build index " + std::to_string(index) + " (the build list has " +
             std::to_string(buildList_.size()) + ")");
    return;
  }
  if (inFrame_ || loading_) {
    logError("loadSceneNow: not inside a frame or a load; the load happens at the end of the frame");
    pendingLoad_ = index;
    return;
  }
  pendingLoad_.reset();
  performLoad(index);
}

void World::loadSceneNow(std::string_view name) {
  int index = sceneIndex(name);
  if (index < 0) {
    logError("loadScene: the scene '" + std::string(name) + "' is not in the build list");
    return;
  }
  loadSceneNow(index);
}

void World::loadScene(std::string_view name) {
  int index = sceneIndex(name);
  if (index < 0) {
    logError("loadScene: the scene '" + std::string(name) + "' is not in the build list");
    return;
  }
  loadScene(index);
}

void World::performLoad(int index) {
  loading_ = true;
  for (auto& o : objects_)
    if (!o->parent_ && !o->persistent_) markDestroyed(*o);
  processDestructions();
  for (std::size_t i = 0; i < systems_.size(); ++i) systems_[i]->sceneUnloaded();
  Assets::releaseUnused();

  const SceneEntry& entry = buildList_[static_cast<std::size_t>(index)];
  activeHandle_ = nextSceneHandle_++;
  activeIndex_ = index;
  activeName_ = entry.name;
  SceneLoader loader(*this);
  std::vector<SceneObject*> roots = loader.load(Assets::resolve(entry.file.string()), entry.file.string());
  finishBuilding(roots);
  for (std::size_t i = 0; i < systems_.size(); ++i) systems_[i]->sceneLoaded();
  sceneLoaded.raise(activeName_, activeIndex_);
  loading_ = false;
#if defined(__GLIBC__)
  // What the last scene and the loading freed goes back to the system, not kept for later.
  malloc_trim(0);
#endif
  // A load asked for during this one runs at the end of the next frame.
}

// ---- tasks ----

TaskHandle World::startTask(Component& host, Task task, std::string name) {
  if (!task.valid()) return {};
  const bool gone = host.destroyed_ || host.object_->destroyed_;
  if (gone || !host.object_->activeInHierarchy_) {
    logError("Task '" + (name.empty() ? std::string("(unnamed)") : name) + "' couldn't be started because the object '" +
             host.object_->path() + "' is " + (gone ? "destroyed" : "inactive"));
    return {};
  }
  auto r = std::make_unique<TaskRunner>();
  r->id = nextTaskId_++;
  r->name = std::move(name);
  r->host = &host;
  r->root = task.release();
  r->root.promise().runner = r.get();
  r->leaf = r->root;
  TaskRunner* raw = r.get();
  tasks_.push_back(std::move(r));
  ++host.tasks_;
  TaskRunner* prev = currentRunner_;
  currentRunner_ = raw;
  raw->resumeStep();
  currentRunner_ = prev;
  if (raw->finished || raw->stopped) {
    if (raw->host) --raw->host->tasks_, raw->host = nullptr;
  }
  return {raw->id};
}

void World::runTasks() {
  const std::size_t n = tasks_.size();
  for (std::size_t i = 0; i < n; ++i) {
    TaskRunner* r = tasks_[i].get();
    if (r->stopped || r->finished || !r->leaf) continue;
    if (time_.frameCount <= r->waitFrame && r->wait != TaskRunner::Wait::None) continue;
    bool ready = true;
    switch (r->wait) {
      case TaskRunner::Wait::None:
      case TaskRunner::Wait::NextFrame: break;
      case TaskRunner::Wait::Seconds: ready = time_.time + kTimeEps >= r->wakeTime; break;
      case TaskRunner::Wait::Until:
        try {
          ready = !r->pred || r->pred();
        } catch (const std::exception& e) {
          logException("task '" + r->name + "' wait condition", e);
          r->stop();
          ready = false;
        }
        break;
    }
    if (!ready) continue;
    TaskRunner* prev = currentRunner_;
    currentRunner_ = r;
    r->resumeStep();
    currentRunner_ = prev;
  }
  std::erase_if(tasks_, [](const std::unique_ptr<TaskRunner>& t) {
    if (!t->finished && !t->stopped) return false;
    if (t->host) --t->host->tasks_;
    return true;
  });
}

void World::stopTask(TaskHandle h) {
  if (!h) return;
  for (auto& t : tasks_)
    if (t->id == h.id && !t->stopped && !t->finished) {
      t->stop();
      if (t->host) --t->host->tasks_, t->host = nullptr;
    }
}

void World::stopTasks(Component& host, std::string_view name) {
  for (auto& t : tasks_)
    if (t->host == &host && t->name == name && !t->stopped && !t->finished) {
      t->stop();
      --host.tasks_;
      t->host = nullptr;
    }
}

void World::stopTasks(Component& host) {
  for (auto& t : tasks_)
    if (t->host == &host && !t->stopped && !t->finished) {
      t->stop();
      --host.tasks_;
      t->host = nullptr;
    }
}

bool World::isTaskRunning(TaskHandle h) const {
  if (!h) return false;
  for (auto& t : tasks_)
    if (t->id == h.id) return !t->stopped && !t->finished;
  return false;
}

std::size_t World::runningTaskCount() const {
  std::size_t n = 0;
  for (auto& t : tasks_) n += (!t->stopped && !t->finished) ? 1 : 0;
  return n;
}

// ---- scheduled calls ----

void World::schedule(Component& host, std::string_view op, double delay, double interval, bool repeat) {
  const OpInfo* info = host.type_->findOp(op);
  if (!info) {
    logError("Trying to invoke " + host.type_->name + "." + std::string(op) + " on '" + host.object_->path() +
             "': there is no such operation (register it in describe())");
    return;
  }
  if (repeat && interval <= 0) {
    logError("invokeRepeating " + host.type_->name + "." + std::string(op) +
             ": the interval must be greater than 0; called once instead");
    repeat = false;
  }
  if (host.destroyed_ || host.object_->destroyed_) return;
  auto s = std::make_unique<Scheduled>(Scheduled{&host, std::string(op), time_.time + std::max(0.0, delay), interval, repeat,
                                                 nextScheduleId_++});
  scheduled_.push_back(std::move(s));
}

void World::cancelScheduled(Component& host, std::string_view op) {
  for (auto& s : scheduled_)
    if (s->host == &host && s->op == op) s->cancelled = true;
}

void World::cancelScheduled(Component& host) {
  for (auto& s : scheduled_)
    if (s->host == &host) s->cancelled = true;
}

bool World::isScheduled(const Component& host, std::string_view op) const {
  for (auto& s : scheduled_)
    if (s->host == &host && !s->cancelled && s->op == op) return true;
  return false;
}

bool World::isScheduled(const Component& host) const {
  for (auto& s : scheduled_)
    if (s->host == &host && !s->cancelled) return true;
  return false;
}

void World::runScheduled() {
  const double now = time_.time + kTimeEps;
  // A snapshot: calls scheduled by a call wait for a later frame; cancels take effect at once.
  std::vector<Scheduled*> due;
  for (auto& s : scheduled_)
    if (!s->cancelled && s->due <= now) due.push_back(s.get());
  if (due.empty()) return;
  std::stable_sort(due.begin(), due.end(), [](const Scheduled* a, const Scheduled* b) {
    return a->due != b->due ? a->due < b->due : a->id < b->id;
  });
  for (Scheduled* s : due) {
    while (!s->cancelled && !s->host->destroyed_ && !s->host->object_->destroyed_ && s->due <= now) {
      if (s->repeat)
        s->due += s->interval;  // from the due time, not from now: no drift
      else
        s->cancelled = true;
      s->host->callOperation(s->op);
    }
  }
  std::erase_if(scheduled_, [](const std::unique_ptr<Scheduled>& s) { return s->cancelled; });
}

// ---- free functions ----

World& world() { return *World::current(); }
const Time& time() { return World::current()->time(); }
Input& input() { return World::current()->input(); }
SceneObject* find(std::string_view n) { return world().find(n); }
SceneObject* findWithTag(std::string_view t) { return world().findWithTag(t); }
std::vector<SceneObject*> findAllWithTag(std::string_view t) { return world().findAllWithTag(t); }
SceneObject* instantiate(const SceneObject& o, SceneObject* parent) { return world().instantiate(o, parent); }
SceneObject* instantiate(const SceneObject& o, Vec3 position, SceneObject* parent) {
  return world().instantiate(o, position, parent);
}
void destroy(SceneObject* o, double delay) { world().destroy(o, delay); }
void destroy(Component* c) { world().destroy(c); }
void dontDestroyOnLoad(SceneObject* o) { world().dontDestroyOnLoad(o); }
void loadScene(int index) { world().loadScene(index); }
void loadScene(std::string_view name) { world().loadScene(name); }
int activeSceneIndex() { return world().activeSceneIndex(); }
const std::string& activeSceneName() { return world().activeSceneName(); }

}  // namespace stage
