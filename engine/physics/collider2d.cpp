#include "engine/physics/collider2d.h"

#include <box2d/box2d.h>

#include <algorithm>
#include <cmath>

#include "engine/core/describe.h"
#include "engine/physics/physics_system.h"
#include "engine/physics/rigidbody2d.h"

namespace stage {

std::uint64_t Collider2D::nextId_ = 0;

void Collider2D::describe(Describe<Collider2D>& d) {
  d.field("isTrigger", &Collider2D::isTrigger).field("offset", &Collider2D::offset).state([](const Collider2D& c, Json& j) {
    const Bounds2D b = c.bounds();
    j["simulated"] = c.isSimulated();
    j["bounds"] = Json::array({toJson(b.min), toJson(b.max)});
  });
}

Collider2D::Collider2D() : id_(++nextId_) {}

Collider2D::~Collider2D() {
  if (registered_ && system_) system_->removeCollider(*this);
}

void Collider2D::onEnable() {
  system_ = &installPhysics(world());
  system_->addCollider(*this);
}

void Collider2D::onDisable() {
  if (system_) system_->removeCollider(*this);
}

Rigidbody2D* Collider2D::attachedRigidbody() const {
  for (const SceneObject* o = &object(); o; o = o->parent()) {
    if (o->destroyed()) return nullptr;
    for (Rigidbody2D* rb : o->getComponents<Rigidbody2D>())
      if (rb->isActiveAndEnabled()) return rb;
  }
  return nullptr;
}

bool Collider2D::overlapPoint(Vec2 worldPoint) const {
  if (!registered_ || !system_) return false;
  system_->sync();
  return system_->testPoint(*this, worldPoint);
}

Bounds2D Collider2D::bounds() const {
  const Vec2 here = transform().position().xy();
  if (!registered_ || !system_) return {here, here};
  system_->sync();
  if (fixtures_.empty()) return {here, here};
  Bounds2D b{{INFINITY, INFINITY}, {-INFINITY, -INFINITY}};
  auto add = [&b](const b2Vec2& p) {
    b.min = {std::min(b.min.x, p.x), std::min(b.min.y, p.y)};
    b.max = {std::max(b.max.x, p.x), std::max(b.max.y, p.y)};
  };
  // From the shapes themselves: Box2D's own boxes carry a collision margin.
  for (const b2Fixture* f : fixtures_) {
    const b2Body* body = f->GetBody();
    if (f->GetType() == b2Shape::e_circle) {
      const auto* s = static_cast<const b2CircleShape*>(f->GetShape());
      const b2Vec2 c = body->GetWorldPoint(s->m_p);
      add(c - b2Vec2(s->m_radius, s->m_radius));
      add(c + b2Vec2(s->m_radius, s->m_radius));
    } else if (f->GetType() == b2Shape::e_polygon) {
      const auto* s = static_cast<const b2PolygonShape*>(f->GetShape());
      for (int i = 0; i < s->m_count; ++i) add(body->GetWorldPoint(s->m_vertices[i]));
    }
  }
  return b;
}

void BoxCollider2D::describe(Describe<BoxCollider2D>& d) { d.inherit<Collider2D>().field("size", &BoxCollider2D::size); }

ColliderOutline BoxCollider2D::outline() const {
  const Vec2 h{std::fabs(size.x) * 0.5f, std::fabs(size.y) * 0.5f};
  ColliderOutline o;
  o.points = {offset + Vec2{-h.x, -h.y}, offset + Vec2{h.x, -h.y}, offset + Vec2{h.x, h.y}, offset + Vec2{-h.x, h.y}};
  return o;
}

void CircleCollider2D::describe(Describe<CircleCollider2D>& d) {
  d.inherit<Collider2D>().field("radius", &CircleCollider2D::radius);
}

ColliderOutline CircleCollider2D::outline() const {
  ColliderOutline o;
  o.circle = true;
  o.center = offset;
  o.radius = radius;
  return o;
}

void PolygonCollider2D::describe(Describe<PolygonCollider2D>& d) {
  d.inherit<Collider2D>().field("points", &PolygonCollider2D::points);
}

ColliderOutline PolygonCollider2D::outline() const {
  ColliderOutline o;
  o.points.reserve(points.size());
  for (Vec2 p : points) o.points.push_back(p + offset);
  return o;
}

}  // namespace stage
