#pragma once
// Component: the base of every behaviour attached to a scene object.
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/object.h"
#include "engine/core/registry.h"
#include "engine/core/task.h"
#include "engine/core/value.h"

namespace stage {

class SceneObject;
class Transform;
class World;
class Collider2D;
struct Collision2D;

class Component : public Object {
 public:
  Component() = default;
  ~Component() override;

  // Hooks, called by the world (see the frame order in docs/engine.md). Only the hooks a type
  // overrides are called; an exception escaping one is logged and the frame goes on.
  // Once, the first time the object is active in the hierarchy; fields and references are set.
  virtual void awake() {}
  // Each time the component becomes active and enabled (after awake the first time).
  virtual void onEnable() {}
  // Each time it stops being active and enabled, and before onDestroy if it was enabled.
  virtual void onDisable() {}
  // Once, in the start phase of the first frame in which it is active and enabled.
  virtual void start() {}
  // Every frame while active and enabled, after the fixed steps and the starts.
  virtual void update() {}
  // Every frame while active and enabled, after tasks and animators.
  virtual void lateUpdate() {}
  // Every 0.02 s physics step while active and enabled, before the step itself.
  virtual void fixedUpdate() {}
  // Every frame after the world and canvases are drawn (immediate-mode GUI calls).
  virtual void onGUI() {}
  // At the end of the frame of destruction, if awake ran; the object is deleted after it.
  virtual void onDestroy() {}
  // After the physics step in which a contact with another collider began (on both objects).
  virtual void onCollisionEnter2D(const Collision2D&) {}
  // After the physics step in which that contact ended.
  virtual void onCollisionExit2D(const Collision2D&) {}
  // After the step in which a trigger began to overlap `other` (valid for the call only).
  virtual void onTriggerEnter2D(Collider2D* /*other*/) {}
  // After the step in which that overlap ended.
  virtual void onTriggerExit2D(Collider2D* /*other*/) {}

  SceneObject& object() const { return *object_; }
  SceneObject* gameObject() const { return object_; }
  Transform& transform() const;
  World& world() const;
  const std::string& name() const;

  bool enabled() const { return enabled_; }
  // Enabling or disabling calls onEnable/onDisable when the object is active.
  void setEnabled(bool enabled);
  bool isActiveAndEnabled() const;
  // True once destroy was asked for this component (its object: see SceneObject::destroyed).
  bool destroyed() const { return destroyed_; }

  template <class T>
  T* getComponent() const;
  template <class T>
  T* getComponentInChildren(bool includeInactive = false) const;
  template <class T>
  T* getComponentInParent() const;

  // Starts a task hosted by this component; its first step runs before this returns.
  // An inactive host logs an error and the task is dropped.
  TaskHandle startTask(Task task, std::string name = {});
  // Starts the task operation registered under opName; the task is named after it.
  TaskHandle startTask(std::string_view opName, const Value& arg = {});
  void stopTask(TaskHandle handle);
  // Stops every task of this component started under the name.
  void stopTask(std::string_view name);
  void stopAllTasks();
  bool isTaskRunning(TaskHandle handle) const;

  // Scheduled calls of this component's registered operations by name.
  void invoke(std::string_view op, double delay);
  void invokeRepeating(std::string_view op, double delay, double interval);
  void cancelInvoke(std::string_view op);
  void cancelInvoke();
  bool isInvoking(std::string_view op) const;
  bool isInvoking() const;

  // Calls a registered operation (a task operation is started on this component).
  // Returns false, logging nothing, when the type has no operation of that name.
  bool callOperation(std::string_view op, const Value& arg = {});

  const TypeInfo& typeInfo() const { return *type_; }

 private:
  friend class World;
  friend class SceneObject;
  friend class SceneLoader;
  SceneObject* object_ = nullptr;
  const TypeInfo* type_ = nullptr;
  bool enabled_ = true;
  bool awakened_ = false;
  bool enabledCalled_ = false;  // onEnable ran without a matching onDisable
  bool started_ = false;
  bool startQueued_ = false;
  bool destroyed_ = false;
  int tasks_ = 0;  // running tasks hosted here
};

}  // namespace stage
