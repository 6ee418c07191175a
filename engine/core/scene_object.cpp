#include "engine/core/scene_object.h"

#include <cmath>
#include <numbers>

#include "engine/core/log.h"
#include "engine/core/world.h"

namespace stage {

// ---- Transform ----

Transform::Affine Transform::Affine::operator*(const Affine& o) const {
  return {a * o.a + c * o.b, b * o.a + d * o.b, a * o.c + c * o.d, b * o.c + d * o.d,
          a * o.tx + c * o.ty + tx, b * o.tx + d * o.ty + ty};
}

Transform::Affine Transform::Affine::inverse() const {
  float det = a * d - b * c;
  if (std::fabs(det) < 1e-12f) return {};  // a zero scale has no inverse; identity is the safe answer
  float id = 1.0f / det;
  Affine r{d * id, -b * id, -c * id, a * id, 0, 0};
  r.tx = -(r.a * tx + r.c * ty);
  r.ty = -(r.b * tx + r.d * ty);
  return r;
}

Transform::Affine Transform::localMatrix() const {
  const float rad = localRotation_ * std::numbers::pi_v<float> / 180.0f;
  const float cs = std::cos(rad), sn = std::sin(rad);
  return {cs * localScale_.x, sn * localScale_.x, -sn * localScale_.y, cs * localScale_.y, localPosition_.x,
          localPosition_.y};
}

Transform::Affine Transform::worldMatrix() const {
  Affine m = localMatrix();
  for (SceneObject* p = owner_->parent_; p; p = p->parent_) m = p->transform_.localMatrix() * m;
  return m;
}

Vec3 Transform::position() const {
  float z = localPosition_.z;
  for (SceneObject* p = owner_->parent_; p; p = p->parent_) z += p->transform_.localPosition_.z;
  Affine m = worldMatrix();
  return {m.tx, m.ty, z};
}

void Transform::setPosition(Vec3 world) {
  SceneObject* p = owner_->parent_;
  if (!p) {
    localPosition_ = world;
    return;
  }
  Vec2 local = p->transform_.worldMatrix().inverse().apply(world.xy());
  float pz = p->transform_.position().z;
  localPosition_ = {local.x, local.y, world.z - pz};
}

float Transform::rotation() const {
  float r = localRotation_;
  for (SceneObject* p = owner_->parent_; p; p = p->parent_) r += p->transform_.localRotation_;
  return r;
}

void Transform::setRotation(float degrees) {
  float parentRot = owner_->parent_ ? owner_->parent_->transform_.rotation() : 0.0f;
  localRotation_ = degrees - parentRot;
}

Vec3 Transform::lossyScale() const {
  Vec3 s = localScale_;
  for (SceneObject* p = owner_->parent_; p; p = p->parent_) {
    s.x *= p->transform_.localScale_.x;
    s.y *= p->transform_.localScale_.y;
    s.z *= p->transform_.localScale_.z;
  }
  return s;
}

Vec2 Transform::transformPoint(Vec2 local) const { return worldMatrix().apply(local); }
Vec2 Transform::inverseTransformPoint(Vec2 world) const { return worldMatrix().inverse().apply(world); }

Transform* Transform::parent() const { return owner_->parent_ ? &owner_->parent_->transform_ : nullptr; }
int Transform::childCount() const { return static_cast<int>(owner_->children_.size()); }
Transform* Transform::getChild(int i) const {
  if (i < 0 || i >= childCount()) return nullptr;
  return &owner_->children_[static_cast<std::size_t>(i)]->transform_;
}
Transform* Transform::find(std::string_view path) const {
  SceneObject* o = owner_->child(path);
  return o ? &o->transform_ : nullptr;
}

// ---- SceneObject ----

SceneObject::SceneObject(World& world, std::string name) : world_(&world), name_(std::move(name)) {}

SceneObject::~SceneObject() = default;

bool SceneObject::survivesLoads() const {
  const SceneObject* r = this;
  while (r->parent_) r = r->parent_;
  return r->persistent_;
}

void SceneObject::setActive(bool active) {
  if (activeSelf_ == active) return;
  activeSelf_ = active;
  if (destroyed_ || building_) return;
  const bool parentActive = parent_ ? parent_->activeInHierarchy_ : true;
  if (active && parentActive)
    world_->activate(*this);
  else if (!active && activeInHierarchy_)
    world_->deactivate(*this);
}

void SceneObject::setParent(SceneObject* parent, bool worldPositionStays) {
  if (parent == parent_) return;
  if (parent == this || (parent && parent->isDescendantOf(this))) {
    logError("setParent: '" + path() + "' cannot become a child of itself or of its own descendant");
    return;
  }
  Vec3 pos = transform_.position();
  float rot = transform_.rotation();
  Vec3 scale = transform_.lossyScale();
  if (parent_) std::erase(parent_->children_, this);
  parent_ = parent;
  if (parent_) {
    parent_->children_.push_back(this);
    scene_ = parent_->scene_;
  } else {
    scene_ = persistent_ ? -1 : world_->activeHandle_;
  }
  if (worldPositionStays) {
    transform_.setPosition(pos);
    transform_.setRotation(rot);
    if (parent_) {
      Vec3 ps = parent_->transform_.lossyScale();
      auto div = [](float a, float b) { return std::fabs(b) < 1e-12f ? a : a / b; };
      transform_.setLocalScale({div(scale.x, ps.x), div(scale.y, ps.y), div(scale.z, ps.z)});
    } else {
      transform_.setLocalScale(scale);
    }
  }
  if (destroyed_ || building_) return;
  const bool shouldBeActive = activeSelf_ && (parent_ ? parent_->activeInHierarchy_ : true);
  if (shouldBeActive && !activeInHierarchy_)
    world_->activate(*this);
  else if (!shouldBeActive && activeInHierarchy_)
    world_->deactivate(*this);
}

SceneObject* SceneObject::child(std::string_view path) const {
  const SceneObject* cur = this;
  while (!path.empty()) {
    auto slash = path.find('/');
    std::string_view part = path.substr(0, slash);
    path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
    if (part.empty()) continue;
    const SceneObject* next = nullptr;
    for (auto* c : cur->children_)
      if (!c->destroyed_ && c->name_ == part) {
        next = c;
        break;
      }
    if (!next) return nullptr;
    cur = next;
  }
  return cur == this ? nullptr : const_cast<SceneObject*>(cur);
}

SceneObject* SceneObject::root() {
  SceneObject* r = this;
  while (r->parent_) r = r->parent_;
  return r;
}

bool SceneObject::isDescendantOf(const SceneObject* ancestor) const {
  for (const SceneObject* p = parent_; p; p = p->parent_)
    if (p == ancestor) return true;
  return false;
}

std::string SceneObject::path() const {
  std::string p = name_;
  for (const SceneObject* o = parent_; o; o = o->parent_) p = o->name_ + "/" + p;
  return p;
}

Component* SceneObject::addComponent(std::string_view typeName) {
  const TypeInfo* ti = Registry::global().find(typeName);
  if (!ti || !ti->create) {
    logError("addComponent: no component type named '" + std::string(typeName) + "' (object '" + path() + "')");
    return nullptr;
  }
  return attach(ti->create(), *ti);
}

Component* SceneObject::getComponent(std::string_view typeName) const {
  for (auto& c : components_)
    if (!c->destroyed() && c->type_->name == typeName) return c.get();
  return nullptr;
}

int SceneObject::callOnComponents(std::string_view op, const Value& arg) {
  int n = 0;
  // Index loop: an operation may add components.
  for (std::size_t i = 0; i < components_.size(); ++i) {
    Component* c = components_[i].get();
    if (c->destroyed()) continue;
    if (c->callOperation(op, arg)) ++n;
    if (destroyed_) break;
  }
  return n;
}

Component* SceneObject::attach(std::unique_ptr<Component> c, const TypeInfo& type) {
  Component* raw = c.get();
  raw->object_ = this;
  raw->type_ = &type;
  components_.push_back(std::move(c));
  world_->registerComponent(*raw);
  if (destroyed_) {
    raw->destroyed_ = true;
    return raw;
  }
  if (activeInHierarchy_ && !building_) world_->awakenComponent(*raw);
  return raw;
}

}  // namespace stage
