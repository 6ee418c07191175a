#pragma once
// Scene objects: a named node of the hierarchy with a transform and components.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/math.h"
#include "engine/core/object.h"
#include "engine/core/registry.h"

namespace stage {

class World;

// Position, rotation (degrees about z) and scale, local to the parent; world values derived.
class Transform {
 public:
  explicit Transform(SceneObject& owner) : owner_(&owner) {}

  SceneObject& object() const { return *owner_; }

  Vec3 localPosition() const { return localPosition_; }
  void setLocalPosition(Vec3 p) { localPosition_ = p; }
  float localRotation() const { return localRotation_; }
  void setLocalRotation(float degrees) { localRotation_ = degrees; }
  Vec3 localScale() const { return localScale_; }
  void setLocalScale(Vec3 s) { localScale_ = s; }

  Vec3 position() const;
  void setPosition(Vec3 world);
  float rotation() const;
  void setRotation(float degrees);
  // The product of the scales up the hierarchy.
  Vec3 lossyScale() const;

  void translate(Vec3 delta) { setPosition(position() + delta); }

  // Local point to world point, and back.
  Vec2 transformPoint(Vec2 local) const;
  Vec2 inverseTransformPoint(Vec2 world) const;

  Transform* parent() const;
  int childCount() const;
  Transform* getChild(int index) const;
  // A child by name or "a/b" path, inactive ones included; nullptr if none.
  Transform* find(std::string_view path) const;

 private:
  struct Affine {
    float a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;  // x' = a x + c y + tx; y' = b x + d y + ty
    Vec2 apply(Vec2 p) const { return {a * p.x + c * p.y + tx, b * p.x + d * p.y + ty}; }
    Affine operator*(const Affine& o) const;
    Affine inverse() const;
  };
  Affine localMatrix() const;
  Affine worldMatrix() const;

  SceneObject* owner_;
  Vec3 localPosition_;
  float localRotation_ = 0;
  Vec3 localScale_{1, 1, 1};
};

class SceneObject : public Object {
 public:
  ~SceneObject() override;

  const std::string& name() const { return name_; }
  void setName(std::string name) { name_ = std::move(name); }
  const std::string& tag() const { return tag_; }
  void setTag(std::string tag) { tag_ = std::move(tag); }
  bool compareTag(std::string_view tag) const { return tag_ == tag; }

  bool activeSelf() const { return activeSelf_; }
  bool activeInHierarchy() const { return activeInHierarchy_; }
  // Activating runs awake (first time) and onEnable down the tree; deactivating runs onDisable
  // and stops the tasks hosted by the tree's components.
  void setActive(bool active);

  // True once destroy was asked; such an object gets no more callbacks and is not found.
  bool destroyed() const { return destroyed_; }
  bool survivesLoads() const;

  Transform& transform() { return transform_; }
  const Transform& transform() const { return transform_; }
  World& world() const { return *world_; }

  SceneObject* parent() const { return parent_; }
  const std::vector<SceneObject*>& children() const { return children_; }
  // Reparents; keeps the world position when worldPositionStays. nullptr makes it a root.
  void setParent(SceneObject* parent, bool worldPositionStays = true);
  // A descendant by name or "a/b" path, inactive ones included.
  SceneObject* child(std::string_view path) const;
  SceneObject* root();
  bool isDescendantOf(const SceneObject* ancestor) const;
  // "Root/Child/Object".
  std::string path() const;

  // Adds a component. On an active object its awake and onEnable run before this returns.
  template <class T>
  T* addComponent();
  // Adds a component by registered name; nullptr (and a log line) for an unknown name.
  Component* addComponent(std::string_view typeName);

  template <class T>
  T* getComponent() const;
  template <class T>
  std::vector<T*> getComponents() const;
  template <class T>
  T* getComponentInChildren(bool includeInactive = false) const;
  template <class T>
  std::vector<T*> getComponentsInChildren(bool includeInactive = false) const;
  template <class T>
  T* getComponentInParent() const;
  // The first component whose registered type name is typeName.
  Component* getComponent(std::string_view typeName) const;
  const std::vector<std::unique_ptr<Component>>& components() const { return components_; }

  // Calls the operation on every component of this object that has it; returns how many.
  int callOnComponents(std::string_view op, const Value& arg = {});

  std::uint64_t creationIndex() const { return creation_; }
  int sceneHandle() const { return scene_; }

 private:
  friend class World;
  friend class Transform;
  friend class SceneLoader;
  explicit SceneObject(World& world, std::string name);
  Component* attach(std::unique_ptr<Component> c, const TypeInfo& type);

  World* world_;
  std::string name_;
  std::string tag_ = "Untagged";
  bool activeSelf_ = true;
  bool activeInHierarchy_ = false;
  bool destroyed_ = false;
  bool persistent_ = false;  // roots only: survives scene loads
  bool building_ = false;    // being built by a scene load or a clone: not awakened yet
  int scene_ = 0;
  std::uint64_t creation_ = 0;
  SceneObject* parent_ = nullptr;
  std::vector<SceneObject*> children_;
  std::vector<std::unique_ptr<Component>> components_;
  Transform transform_{*this};
};

// ---- templates ----

template <class T>
T* SceneObject::addComponent() {
  return static_cast<T*>(attach(std::unique_ptr<Component>(new T()), Registry::global().info<T>()));
}

template <class T>
T* SceneObject::getComponent() const {
  for (auto& c : components_)
    if (!c->destroyed())
      if (auto* t = dynamic_cast<T*>(c.get())) return t;
  return nullptr;
}

template <class T>
std::vector<T*> SceneObject::getComponents() const {
  std::vector<T*> out;
  for (auto& c : components_)
    if (!c->destroyed())
      if (auto* t = dynamic_cast<T*>(c.get())) out.push_back(t);
  return out;
}

template <class T>
T* SceneObject::getComponentInChildren(bool includeInactive) const {
  if (destroyed_ || (!includeInactive && !activeInHierarchy_)) return nullptr;
  if (auto* t = getComponent<T>()) return t;
  for (auto* ch : children_)
    if (auto* t = ch->getComponentInChildren<T>(includeInactive)) return t;
  return nullptr;
}

template <class T>
std::vector<T*> SceneObject::getComponentsInChildren(bool includeInactive) const {
  std::vector<T*> out;
  if (destroyed_ || (!includeInactive && !activeInHierarchy_)) return out;
  for (auto* t : getComponents<T>()) out.push_back(t);
  for (auto* ch : children_)
    for (auto* t : ch->getComponentsInChildren<T>(includeInactive)) out.push_back(t);
  return out;
}

template <class T>
T* SceneObject::getComponentInParent() const {
  for (const SceneObject* o = this; o; o = o->parent_)
    if (auto* t = o->getComponent<T>()) return t;
  return nullptr;
}

template <class T>
T* Component::getComponent() const {
  return object_->getComponent<T>();
}
template <class T>
T* Component::getComponentInChildren(bool includeInactive) const {
  return object_->getComponentInChildren<T>(includeInactive);
}
template <class T>
T* Component::getComponentInParent() const {
  return object_->getComponentInParent<T>();
}

}  // namespace stage
