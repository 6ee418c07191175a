#include "engine/physics/physics_system.h"

#include <box2d/box2d.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <compare>
#include <map>
#include <numbers>
#include <string>

#include "engine/core/log.h"
#include "engine/core/registry.h"
#include "engine/physics/collider2d.h"
#include "engine/physics/polygon.h"
#include "engine/physics/rigidbody2d.h"
#include "engine/physics/spring_joint2d.h"
#include "engine/render/renderer.h"

namespace stage {
namespace {

constexpr float kDegToRad = std::numbers::pi_v<float> / 180.0f;
constexpr float kRadToDeg = 180.0f / std::numbers::pi_v<float>;
constexpr int kVelocityIterations = 8;
constexpr int kPositionIterations = 3;
// Shapes whose outline moved by less than this keep their fixtures (rounding as bodies turn).
constexpr float kShapeTolerance = 1e-4f;
// Pieces smaller than this (square metres) are dropped: Box2D cannot make a polygon of them.
constexpr float kMinArea = 1e-6f;
// Rays longer than this are cut (float precision, and nothing in a scene is that far).
constexpr float kMaxRay = 1e5f;

b2Vec2 toB2(Vec2 v) { return {v.x, v.y}; }
Vec2 fromB2(const b2Vec2& v) { return {v.x, v.y}; }
Vec2 rotate(Vec2 v, float radians) {
  const float c = std::cos(radians), s = std::sin(radians);
  return {c * v.x - s * v.y, s * v.x + c * v.y};
}
bool finite(Vec2 v) { return std::isfinite(v.x) && std::isfinite(v.y); }

// Active, enabled and not on its way out.
bool live(const Component& c) { return c.isActiveAndEnabled() && !c.object().destroyed(); }

Collider2D* colliderOf(b2Fixture* f) { return reinterpret_cast<Collider2D*>(f->GetUserData().pointer); }

b2BodyType b2Type(RigidbodyType2D t) {
  switch (t) {
    case RigidbodyType2D::Kinematic: return b2_kinematicBody;
    case RigidbodyType2D::Static: return b2_staticBody;
    case RigidbodyType2D::Dynamic: break;
  }
  return b2_dynamicBody;
}

std::string where(const Component& c) { return c.typeInfo().name + " on '" + c.object().path() + "'"; }

int depthOf(const SceneObject& o) {
  int d = 0;
  for (const SceneObject* p = o.parent(); p; p = p->parent()) ++d;
  return d;
}

// Replaces a bad field value with a fallback, saying so once.
void checkField(const Component& c, const char* name, float& value, bool ok, float fallback, const char* rule) {
  if (ok) return;
  logWarning(where(c) + ": " + name + " " + rule + " (was " + std::to_string(value) + "); using " +
             std::to_string(fallback));
  value = fallback;
}

}  // namespace

// Records contact begins and ends per pair of colliders while Box2D runs (the world is
// locked then: nothing may be handed to components), and clears joint pointers that Box2D
// destroys with a body.
class ContactRecorder : public b2ContactListener, public b2DestructionListener {
 public:
  struct Key {
    std::uint64_t a, b;
    auto operator<=>(const Key&) const = default;
  };
  struct Pair {
    Ref<Collider2D> a, b;  // a has the lower id
    int touching = 0;      // fixture pairs touching now
    bool wasTouching = false;  // as last handed over
    bool changed = false;
    bool trigger = false;
    Vec2 relativeVelocity;  // b's body minus a's
    Vec2 normal;            // from a towards b
    std::vector<std::pair<Vec2, float>> points;  // world point, separation
  };

  void BeginContact(b2Contact* contact) override { touch(contact, true); }
  void EndContact(b2Contact* contact) override { touch(contact, false); }

  void SayGoodbye(b2Joint* joint) override {
    auto* j = reinterpret_cast<SpringJoint2D*>(joint->GetUserData().pointer);
    if (j && j->joint_ == joint) {
      j->joint_ = nullptr;
      j->bodyA_ = j->bodyB_ = nullptr;
      j->madeWith_ = nullptr;
    }
  }
  void SayGoodbye(b2Fixture* fixture) override {
    if (Collider2D* c = colliderOf(fixture)) std::erase(c->fixtures_, fixture);
  }

  std::map<Key, Pair> pairs;
  std::vector<Key> changed;  // in the order of their first change since the last handover

 private:
  void touch(b2Contact* contact, bool begin) {
    b2Fixture* fa = contact->GetFixtureA();
    b2Fixture* fb = contact->GetFixtureB();
    Collider2D* ca = colliderOf(fa);
    Collider2D* cb = colliderOf(fb);
    if (!ca || !cb || ca == cb) return;
    const bool aFirst = ca->id_ < cb->id_;
    Collider2D* lo = aFirst ? ca : cb;
    Collider2D* hi = aFirst ? cb : ca;
    b2Body* bodyLo = (aFirst ? fa : fb)->GetBody();
    b2Body* bodyHi = (aFirst ? fb : fa)->GetBody();
    const Key key{lo->id_, hi->id_};
    auto [it, fresh] = pairs.try_emplace(key);
    Pair& p = it->second;
    if (fresh) {
      p.a.reset(lo);
      p.b.reset(hi);
    }
    if (!p.changed) {
      p.changed = true;
      p.wasTouching = p.touching > 0;
      changed.push_back(key);
    }
    const Vec2 rel = fromB2(bodyHi->GetLinearVelocity() - bodyLo->GetLinearVelocity());
    if (begin) {
      if (p.touching++ > 0) return;
      p.trigger = fa->IsSensor() || fb->IsSensor();
      p.relativeVelocity = rel;
      p.points.clear();
      p.normal = {};
      if (!p.trigger) {
        b2WorldManifold wm;
        contact->GetWorldManifold(&wm);
        p.normal = fromB2(aFirst ? wm.normal : -wm.normal);
        for (int i = 0; i < contact->GetManifold()->pointCount; ++i)
          p.points.emplace_back(fromB2(wm.points[i]), wm.separations[i]);
      }
    } else {
      if (p.touching > 0 && --p.touching == 0) p.relativeVelocity = rel;
    }
  }
};

// ---- PhysicsSystem ----

PhysicsSystem::PhysicsSystem(World& world)
    : world_(world), b2_(std::make_unique<b2World>(b2Vec2(0.0f, -9.81f))), recorder_(std::make_unique<ContactRecorder>()) {
  b2_->SetContactListener(recorder_.get());
  b2_->SetDestructionListener(recorder_.get());
  b2_->SetAllowSleeping(false);
  b2BodyDef def;
  ground_ = b2_->CreateBody(&def);
}

PhysicsSystem::~PhysicsSystem() {
  // Components that outlive the system keep no pointer into it.
  for (Rigidbody2D* rb : bodies_) {
    rb->body_ = nullptr;
    rb->registered_ = false;
    rb->system_ = nullptr;
  }
  for (Collider2D* c : colliders_) {
    c->fixtures_.clear();
    c->ownBody_ = nullptr;
    c->attachedTo_ = nullptr;
    c->builtOnce_ = false;
    c->registered_ = false;
    c->system_ = nullptr;
  }
  for (SpringJoint2D* j : joints_) {
    j->joint_ = nullptr;
    j->bodyA_ = j->bodyB_ = nullptr;
    j->madeWith_ = nullptr;
    j->registered_ = false;
    j->system_ = nullptr;
  }
  b2_->SetContactListener(nullptr);
  b2_->SetDestructionListener(nullptr);
  b2_.reset();
}

Vec2 PhysicsSystem::gravity() const { return fromB2(b2_->GetGravity()); }

void PhysicsSystem::setGravity(Vec2 g) {
  if (!finite(g)) {
    logWarning("Physics: gravity must be finite; kept (" + std::to_string(gravity().x) + ", " +
               std::to_string(gravity().y) + ")");
    return;
  }
  b2_->SetGravity(toB2(g));
}

std::size_t PhysicsSystem::bodyCount() const { return static_cast<std::size_t>(b2_->GetBodyCount() - 1); }
std::size_t PhysicsSystem::jointCount() const { return static_cast<std::size_t>(b2_->GetJointCount()); }

// ---- registration ----

void PhysicsSystem::addBody(Rigidbody2D& rb) {
  if (!rb.registered_) {
    bodies_.push_back(&rb);
    rb.registered_ = true;
  }
  sync();
}

void PhysicsSystem::removeBody(Rigidbody2D& rb) {
  if (!rb.registered_) return;
  if (rb.body_) destroyBody(rb);
  std::erase(bodies_, &rb);
  rb.registered_ = false;
  sync();  // its colliders become scenery or join a body further up
}

void PhysicsSystem::addCollider(Collider2D& c) {
  if (!c.registered_) {
    colliders_.push_back(&c);
    c.registered_ = true;
  }
  sync();
}

void PhysicsSystem::removeCollider(Collider2D& c) {
  if (!c.registered_) return;
  destroyFixtures(c);
  std::erase(colliders_, &c);
  c.registered_ = false;
  sync();
}

void PhysicsSystem::addJoint(SpringJoint2D& j) {
  if (!j.registered_) {
    joints_.push_back(&j);
    j.registered_ = true;
  }
  sync();
}

void PhysicsSystem::removeJoint(SpringJoint2D& j) {
  if (!j.registered_) return;
  destroyJoint(j);
  std::erase(joints_, &j);
  j.registered_ = false;
}

void PhysicsSystem::objectDestroyed(SceneObject& o) {
  // onDisable has normally done this already; nothing of the object may stay behind.
  for (std::size_t i = joints_.size(); i-- > 0;)
    if (i < joints_.size() && &joints_[i]->object() == &o) removeJoint(*joints_[i]);
  for (std::size_t i = colliders_.size(); i-- > 0;)
    if (i < colliders_.size() && &colliders_[i]->object() == &o) removeCollider(*colliders_[i]);
  for (std::size_t i = bodies_.size(); i-- > 0;)
    if (i < bodies_.size() && &bodies_[i]->object() == &o) removeBody(*bodies_[i]);
}

// ---- bodies ----

void PhysicsSystem::createBody(Rigidbody2D& rb) {
  checkField(rb, "mass", rb.mass_, std::isfinite(rb.mass_) && rb.mass_ > 0, 1.0f, "must be above 0");
  checkField(rb, "drag", rb.drag_, std::isfinite(rb.drag_) && rb.drag_ >= 0, 0.0f, "must be 0 or more");
  checkField(rb, "angularDrag", rb.angularDrag_, std::isfinite(rb.angularDrag_) && rb.angularDrag_ >= 0, 0.05f,
             "must be 0 or more");
  checkField(rb, "gravityScale", rb.gravityScale_, std::isfinite(rb.gravityScale_), 1.0f, "must be finite");
  const Transform& t = rb.transform();
  b2BodyDef def;
  def.type = b2Type(rb.bodyType_);
  def.position = toB2(t.position().xy());
  def.angle = t.rotation() * kDegToRad;
  def.linearVelocity = toB2(rb.velocity_);
  def.angularVelocity = rb.freezeRotation_ ? 0.0f : rb.angularVelocity_ * kDegToRad;
  def.linearDamping = rb.drag_;
  def.angularDamping = rb.angularDrag_;
  def.gravityScale = rb.gravityScale_;
  def.fixedRotation = rb.freezeRotation_;
  def.allowSleep = false;
  def.userData.pointer = reinterpret_cast<std::uintptr_t>(&rb);
  rb.body_ = b2_->CreateBody(&def);
  ++changes_;
  rb.syncedPosition_ = t.position().xy();
  rb.syncedRotation_ = t.rotation();
  rb.massDirty_ = true;
}

void PhysicsSystem::destroyBody(Rigidbody2D& rb) {
  ++changes_;
  // What hangs on the body goes first, so that no pointer into it survives.
  for (Collider2D* c : colliders_)
    if (c->attachedTo_ == &rb) destroyFixtures(*c);
  for (SpringJoint2D* j : joints_)
    if (j->joint_ && (j->bodyA_ == rb.body_ || j->bodyB_ == rb.body_)) destroyJoint(*j);
  rb.velocity_ = fromB2(rb.body_->GetLinearVelocity());
  rb.angularVelocity_ = rb.body_->GetAngularVelocity() * kRadToDeg;
  b2_->DestroyBody(rb.body_);
  rb.body_ = nullptr;
  rb.hasTarget_ = false;
}

void PhysicsSystem::pushBodySettings(Rigidbody2D& rb) {
  b2Body* b = rb.body_;
  if (!b) return;
  if (b->GetType() != b2Type(rb.bodyType_)) {
    b->SetType(b2Type(rb.bodyType_));
    rb.massDirty_ = true;
  }
  b->SetLinearDamping(rb.drag_);
  b->SetAngularDamping(rb.angularDrag_);
  b->SetGravityScale(rb.gravityScale_);
  if (b->IsFixedRotation() != rb.freezeRotation_) {
    b->SetFixedRotation(rb.freezeRotation_);
    rb.massDirty_ = true;
  }
  if (rb.massDirty_) applyMass(rb);
}

void PhysicsSystem::applyMass(Rigidbody2D& rb) {
  b2Body* b = rb.body_;
  if (!b) return;
  rb.massDirty_ = false;
  if (b->GetType() != b2_dynamicBody) return;
  // The shapes give the centre and the spread; the component gives the mass.
  b->ResetMassData();
  b2MassData md;
  b->GetMassData(&md);
  const bool hasShape = b->GetFixtureList() != nullptr && md.mass > 0;
  md.I = hasShape ? md.I * (rb.mass_ / md.mass) : 0.0f;
  md.mass = rb.mass_;
  b->SetMassData(&md);
}

// ---- colliders ----

void PhysicsSystem::destroyFixtures(Collider2D& c) {
  ++changes_;
  b2Body* body = c.attachedTo_ ? c.attachedTo_->body_ : c.ownBody_;
  if (body)
    for (b2Fixture* f : c.fixtures_) body->DestroyFixture(f);  // ends its contacts
  c.fixtures_.clear();
  if (c.attachedTo_) c.attachedTo_->massDirty_ = true;
  if (c.ownBody_) b2_->DestroyBody(c.ownBody_);
  c.ownBody_ = nullptr;
  c.attachedTo_ = nullptr;
  c.builtOnce_ = false;
}

void PhysicsSystem::syncCollider(Collider2D& c) {
  Rigidbody2D* rb = c.attachedRigidbody();
  if (rb && !rb->body_) rb = nullptr;  // its body comes with its onEnable; scenery until then
  const Transform& t = c.transform();

  // The frame the shape is built in: the body's, or the collider's own for scenery.
  const Transform& frame = rb ? rb->transform() : t;
  const Vec2 framePos = frame.position().xy();
  const float frameRot = frame.rotation();
  if (!finite(framePos) || !std::isfinite(frameRot)) return;
  if (!rb && c.ownBody_ && (framePos != c.syncedPosition_ || frameRot != c.syncedRotation_)) {
    c.ownBody_->SetTransform(toB2(framePos), frameRot * kDegToRad);
    ++changes_;
    c.syncedPosition_ = framePos;
    c.syncedRotation_ = frameRot;
  }
  auto toFrame = [&](Vec2 local) { return rotate(t.transformPoint(local) - framePos, -frameRot * kDegToRad); };

  const ColliderOutline outline = c.outline();
  std::vector<float> sig{c.isTrigger ? 1.0f : 0.0f, outline.circle ? 1.0f : 0.0f};
  Vec2 center;
  float radius = 0;
  std::vector<Vec2> points;
  if (outline.circle) {
    const Vec3 s = t.lossyScale();
    center = toFrame(outline.center);
    radius = outline.radius * std::max(std::fabs(s.x), std::fabs(s.y));
    sig.insert(sig.end(), {center.x, center.y, radius});
  } else {
    for (Vec2 p : outline.points) {
      points.push_back(toFrame(p));
      sig.insert(sig.end(), {points.back().x, points.back().y});
    }
  }
  if (c.builtOnce_ && rb == c.attachedTo_ && sig.size() == c.built_.size()) {
    bool same = true;
    for (std::size_t i = 0; i < sig.size() && same; ++i) {
      const bool bothNan = std::isnan(sig[i]) && std::isnan(c.built_[i]);
      same = bothNan || std::fabs(sig[i] - c.built_[i]) <= kShapeTolerance;
    }
    if (same) return;
  }

  destroyFixtures(c);
  c.attachedTo_ = rb;
  c.builtOnce_ = true;
  c.built_ = sig;
  ++changes_;

  bool complained = false;
  auto bad = [&](const std::string& why) {
    if (!c.warned_) logWarning(where(c) + ": " + why);
    c.warned_ = complained = true;
  };
  std::vector<b2CircleShape> circles;
  std::vector<b2PolygonShape> polygons;
  if (outline.circle) {
    if (std::isfinite(radius) && radius > 0 && finite(center)) {
      b2CircleShape s;
      s.m_p = toB2(center);
      s.m_radius = radius;
      circles.push_back(s);
    } else {
      bad("the radius is " + std::to_string(radius) + " after scaling; it collides with nothing");
    }
  } else {
    std::vector<Vec2> outlinePts = polygon::clean(points, b2_linearSlop);
    std::vector<std::vector<Vec2>> pieces;
    if (outlinePts.size() >= 3 && !polygon::isSimple(outlinePts)) {
      bad("the outline crosses itself; using its convex hull");
      outlinePts = polygon::convexHull(outlinePts);
    }
    if (outlinePts.size() < 3 || std::fabs(polygon::signedArea2(outlinePts)) * 0.5f < kMinArea) {
      bad("the shape has no area after scaling; it collides with nothing");
    } else if (polygon::isConvex(outlinePts)) {
      pieces = polygon::splitConvex(polygon::convexHull(outlinePts), b2_maxPolygonVertices);
    } else if (auto tris = polygon::triangulate(outlinePts); !tris.empty()) {
      for (auto& tri : tris) pieces.push_back({tri[0], tri[1], tri[2]});
    } else {
      bad("the outline could not be split into convex pieces; using its convex hull");
      pieces = polygon::splitConvex(polygon::convexHull(outlinePts), b2_maxPolygonVertices);
    }
    for (auto& piece : pieces) {
      // Box2D welds points closer than half a slop and has no answer for what is left.
      bool ok = piece.size() >= 3 && piece.size() <= static_cast<std::size_t>(b2_maxPolygonVertices) &&
                std::fabs(polygon::signedArea2(piece)) * 0.5f >= kMinArea;
      for (std::size_t i = 0; ok && i < piece.size(); ++i)
        for (std::size_t k = i + 1; ok && k < piece.size(); ++k)
          ok = Vec2::distance(piece[i], piece[k]) > 0.6f * b2_linearSlop;
      if (!ok) continue;
      b2Vec2 v[b2_maxPolygonVertices];
      for (std::size_t i = 0; i < piece.size(); ++i) v[i] = toB2(piece[i]);
      b2PolygonShape s;
      s.Set(v, static_cast<int32>(piece.size()));
      polygons.push_back(s);
    }
  }
  if (circles.empty() && polygons.empty()) {
    if (!complained) bad("the shape is too small to collide with anything");
    return;
  }

  b2Body* body = rb ? rb->body_ : nullptr;
  if (!body) {
    b2BodyDef def;
    def.type = b2_staticBody;
    def.position = toB2(framePos);
    def.angle = frameRot * kDegToRad;
    c.ownBody_ = b2_->CreateBody(&def);
    c.syncedPosition_ = framePos;
    c.syncedRotation_ = frameRot;
    body = c.ownBody_;
  }
  auto addFixture = [&](const b2Shape& shape) {
    b2FixtureDef fd;
    fd.shape = &shape;
    fd.density = c.isTrigger ? 0.0f : 1.0f;  // triggers do not move the centre of mass
    fd.friction = 0.4f;
    fd.restitution = 0.0f;
    fd.isSensor = c.isTrigger;
    fd.userData.pointer = reinterpret_cast<std::uintptr_t>(&c);
    c.fixtures_.push_back(body->CreateFixture(&fd));
  };
  for (auto& s : circles) addFixture(s);
  for (auto& s : polygons) addFixture(s);
  if (rb) rb->massDirty_ = true;
  if (!complained) c.warned_ = false;
}

bool PhysicsSystem::testPoint(const Collider2D& c, Vec2 p) const {
  for (b2Fixture* f : c.fixtures_)
    if (f->TestPoint(toB2(p))) return true;
  return false;
}

// ---- joints ----

void PhysicsSystem::destroyJoint(SpringJoint2D& j) {
  if (j.joint_) b2_->DestroyJoint(j.joint_);
  j.joint_ = nullptr;
  j.bodyA_ = j.bodyB_ = nullptr;
  j.madeWith_ = nullptr;
}

void PhysicsSystem::syncJoint(SpringJoint2D& j) {
  if (!live(j)) {
    destroyJoint(j);
    return;
  }
  auto complain = [this, &j](const std::string& text) {
    if (j.complaint_ != text) logError(where(j) + text);
    j.complaint_ = text;
    destroyJoint(j);
  };
  Rigidbody2D* own = j.attachedRigidbody();
  if (!own) return complain(" needs a Rigidbody2D on the same object; the spring does nothing without one");
  Rigidbody2D* other = j.connectedBody.get();
  if (other == own) return complain(": connectedBody is this object's own body; the spring does nothing");
  j.complaint_.clear();
  const bool broken = j.connectedBody.dangling() || (other && (other->destroyed() || other->object().destroyed()));
  b2Body* a = own->body_;
  b2Body* b = other ? other->body_ : ground_;
  if (!a || broken || !b) {
    destroyJoint(j);
    return;
  }
  // Between two bodies without mass (a kinematic dragger left on the ground) the joint moves
  // nothing, and Box2D's open upper limit would turn its zero mass times an infinite bias
  // into NaN velocities.
  if (a->GetType() != b2_dynamicBody && b->GetType() != b2_dynamicBody) {
    destroyJoint(j);
    return;
  }
  if (j.joint_ && (j.bodyA_ != a || j.bodyB_ != b || j.madeWith_ != other || j.madeAnchor_ != j.anchor ||
                   j.madeConnectedAnchor_ != j.connectedAnchor))
    destroyJoint(j);

  float& dist = j.distance;
  checkField(j, "distance", dist, std::isfinite(dist) && dist >= 0, 0.0f, "must be 0 or more");
  checkField(j, "frequency", j.frequency, std::isfinite(j.frequency) && j.frequency >= 0, 0.0f, "must be 0 or more");
  checkField(j, "dampingRatio", j.dampingRatio, std::isfinite(j.dampingRatio) && j.dampingRatio >= 0, 0.0f,
             "must be 0 or more");
  if (!j.joint_) {
    const Vec2 wa = j.worldAnchor(), wb = j.worldConnectedAnchor();
    if (!finite(wa) || !finite(wb)) return;
    if (j.autoConfigureDistance) dist = Vec2::distance(wa, wb);
    b2DistanceJointDef def;
    def.bodyA = a;
    def.bodyB = b;
    def.localAnchorA = a->GetLocalPoint(toB2(wa));
    def.localAnchorB = b->GetLocalPoint(toB2(wb));
    def.length = std::max(dist, b2_linearSlop);
    def.collideConnected = false;
    def.userData.pointer = reinterpret_cast<std::uintptr_t>(&j);
    j.joint_ = b2_->CreateJoint(&def);
    j.bodyA_ = a;
    j.bodyB_ = b;
    j.madeWith_ = other;
    j.madeAnchor_ = j.anchor;
    j.madeConnectedAnchor_ = j.connectedAnchor;
  }
  auto* dj = static_cast<b2DistanceJoint*>(j.joint_);
  const float length = dj->SetLength(dist);
  dj->SetMaxLength(FLT_MAX);
  if (j.frequency > 0) {
    // A spring: free to stretch and shrink, pulled back to the rest length.
    float stiffness = 0, damping = 0;
    b2LinearStiffness(stiffness, damping, j.frequency, j.dampingRatio, a, b);
    dj->SetMinLength(0.0f);
    dj->SetStiffness(stiffness);
    dj->SetDamping(damping);
  } else {
    dj->SetMinLength(length);
    dj->SetMaxLength(length);
    dj->SetStiffness(0.0f);
    dj->SetDamping(0.0f);
  }
}

// ---- the step ----

void PhysicsSystem::sync() {
  if (stepping_) return;  // Box2D is locked while it steps
  for (std::size_t i = 0; i < bodies_.size(); ++i) {
    Rigidbody2D& rb = *bodies_[i];
    if (!live(rb)) {
      if (rb.body_) destroyBody(rb);
      continue;
    }
    if (!rb.body_) {
      createBody(rb);
      continue;
    }
    const Vec2 p = rb.transform().position().xy();
    const float r = rb.transform().rotation();
    if ((p != rb.syncedPosition_ || r != rb.syncedRotation_) && finite(p) && std::isfinite(r)) {
      // Moved by code since the physics last wrote it: teleport, keeping the velocity.
      rb.body_->SetTransform(toB2(p), r * kDegToRad);
      ++changes_;
      rb.syncedPosition_ = p;
      rb.syncedRotation_ = r;
    }
  }
  for (std::size_t i = 0; i < colliders_.size(); ++i) {
    Collider2D& c = *colliders_[i];
    if (!live(c)) {
      if (c.builtOnce_ || c.ownBody_ || !c.fixtures_.empty()) destroyFixtures(c);
      continue;
    }
    syncCollider(c);
  }
  for (Rigidbody2D* rb : bodies_)
    if (rb->body_ && rb->massDirty_) applyMass(*rb);
  for (std::size_t i = 0; i < joints_.size(); ++i) syncJoint(*joints_[i]);
}

void PhysicsSystem::fixedStep(float dt) {
  if (!(dt > 0)) return;
  sync();
  // movePosition: a velocity that gets there in this step, then the body's own comes back.
  struct Drive {
    Rigidbody2D* rb;
    b2Vec2 velocity;
  };
  std::vector<Drive> drives;
  for (Rigidbody2D* rb : bodies_) {
    if (!rb->body_ || !rb->hasTarget_) continue;
    rb->hasTarget_ = false;
    b2Body* b = rb->body_;
    if (b->GetType() == b2_staticBody) {
      b->SetTransform(toB2(rb->target_), b->GetAngle());
      Transform& t = rb->transform();
      t.setPosition({rb->target_, t.position().z});
      rb->syncedPosition_ = t.position().xy();
      continue;
    }
    drives.push_back({rb, b->GetLinearVelocity()});
    b->SetLinearVelocity(toB2((rb->target_ - fromB2(b->GetPosition())) / dt));
  }
  stepping_ = true;
  b2_->Step(dt, kVelocityIterations, kPositionIterations);
  stepping_ = false;
  ++changes_;
  for (const Drive& d : drives)
    if (d.rb->body_) d.rb->body_->SetLinearVelocity(d.velocity);
  writeBack();
  deliverContacts();
}

void PhysicsSystem::writeBack() {
  // Parents first: a child's world pose is written through its parent's.
  std::vector<std::pair<int, Rigidbody2D*>> moving;
  for (Rigidbody2D* rb : bodies_)
    if (rb->body_ && rb->body_->GetType() != b2_staticBody) moving.emplace_back(depthOf(rb->object()), rb);
  std::stable_sort(moving.begin(), moving.end(), [](const auto& x, const auto& y) { return x.first < y.first; });
  for (auto& [depth, rb] : moving) {
    Transform& t = rb->transform();
    t.setPosition({fromB2(rb->body_->GetPosition()), t.position().z});
    t.setRotation(rb->body_->GetAngle() * kRadToDeg);
  }
  // Read back after all writes, so the next step sees exactly what code changed since.
  for (auto& [depth, rb] : moving) {
    rb->syncedPosition_ = rb->transform().position().xy();
    rb->syncedRotation_ = rb->transform().rotation();
  }
}

void PhysicsSystem::deliverContacts() {
  ContactRecorder& rec = *recorder_;
  struct Event {
    bool enter, trigger;
    Ref<Collider2D> a, b;
    Vec2 relativeVelocity, normal;
    std::vector<std::pair<Vec2, float>> points;
  };
  // Settle the batch first: handlers may add, remove and move things, which records the
  // next batch.
  std::vector<ContactRecorder::Key> keys;
  keys.swap(rec.changed);
  std::vector<Event> events;
  for (const auto& key : keys) {
    auto it = rec.pairs.find(key);
    if (it == rec.pairs.end()) continue;
    ContactRecorder::Pair& p = it->second;
    p.changed = false;
    const bool now = p.touching > 0;
    if (now != p.wasTouching) {
      events.push_back({now, p.trigger, p.a, p.b, p.relativeVelocity, p.normal, {}});
      if (now) events.back().points = p.points;
    }
    if (!now) rec.pairs.erase(it);
  }

  auto send = [](Collider2D& self, Collider2D& other, const Event& e, float sign) {
    Collision2D col;
    col.collider = &other;
    col.otherCollider = &self;
    col.rigidbody = other.attachedRigidbody();
    col.otherRigidbody = self.attachedRigidbody();
    col.gameObject = &other.object();
    col.relativeVelocity = e.relativeVelocity * -sign;
    for (auto& [point, separation] : e.points) col.contacts.push_back({point, e.normal * sign, separation});
    // The collider's object, and the body's object when that is a parent.
    SceneObject* targets[2] = {&self.object(), nullptr};
    if (col.otherRigidbody && &col.otherRigidbody->object() != targets[0]) targets[1] = &col.otherRigidbody->object();
    for (SceneObject* o : targets) {
      if (!o) continue;
      const std::size_t n = o->components().size();
      for (std::size_t i = 0; i < n && i < o->components().size(); ++i) {
        if (o->destroyed() || !o->activeInHierarchy()) break;
        Component* comp = o->components()[i].get();
        if (comp->destroyed()) continue;
        try {
          if (e.trigger)
            e.enter ? comp->onTriggerEnter2D(&other) : comp->onTriggerExit2D(&other);
          else
            e.enter ? comp->onCollisionEnter2D(col) : comp->onCollisionExit2D(col);
        } catch (const std::exception& ex) {
          logException(std::string(e.trigger ? (e.enter ? "onTriggerEnter2D" : "onTriggerExit2D")
                                              : (e.enter ? "onCollisionEnter2D" : "onCollisionExit2D")) +
                           " of " + comp->typeInfo().name + " on '" + o->path() + "'",
                       ex);
        }
      }
    }
  };
  for (const Event& e : events) {
    // A collider deleted, or destroyed by an earlier handler, takes its events with it.
    Collider2D* a = e.a.get();
    Collider2D* b = e.b.get();
    if (!a || !b || a->destroyed() || b->destroyed() || a->object().destroyed() || b->object().destroyed()) continue;
    send(*a, *b, e, -1.0f);  // the normal points from b towards a
    send(*b, *a, e, 1.0f);
  }
}

// ---- queries ----

std::vector<Collider2D*> PhysicsSystem::overlapPointAll(Vec2 p) {
  sync();
  struct Hit {
    Collider2D* c;
    int order, queue;
    float z;
    std::uint64_t drawn, own, id;
  };
  std::vector<Hit> hits;
  if (!finite(p)) return {};
  for (Collider2D* c : colliders_) {
    if (!live(*c) || !testPoint(*c, p)) continue;
    const Renderer* r = c->object().getComponentInParent<Renderer>();
    const SceneObject& drawn = r ? r->object() : c->object();
    hits.push_back({c, r ? r->sortingOrder : 0, r ? r->renderQueue() : 3000, drawn.transform().position().z,
                    drawn.creationIndex(), c->object().creationIndex(), c->id_});
  }
  std::sort(hits.begin(), hits.end(), [](const Hit& x, const Hit& y) {
    if (x.order != y.order) return x.order > y.order;
    if (x.queue != y.queue) return x.queue > y.queue;
    if (x.z != y.z) return x.z < y.z;
    if (x.drawn != y.drawn) return x.drawn > y.drawn;
    if (x.own != y.own) return x.own > y.own;
    return x.id > y.id;
  });
  std::vector<Collider2D*> out;
  for (auto& h : hits) out.push_back(h.c);
  return out;
}

Collider2D* PhysicsSystem::overlapPoint(Vec2 p) {
  auto all = overlapPointAll(p);
  return all.empty() ? nullptr : all.front();
}

RaycastHit2D PhysicsSystem::raycast(Vec2 origin, Vec2 direction, float distance) {
  RaycastHit2D hit;
  auto fill = [&hit](Collider2D* c) {
    hit.collider = c;
    hit.rigidbody = c->attachedRigidbody();
    hit.object = &c->object();
  };
  if (!finite(origin)) return hit;
  const float len = direction.length();
  if (Collider2D* inside = overlapPoint(origin)) {
    fill(inside);
    hit.point = origin;
    if (len > 0 && std::isfinite(len)) hit.normal = -(direction / len);
    return hit;
  }
  if (!(len > 0) || !std::isfinite(len) || !(distance > 0)) return hit;
  const float reach = std::min(distance, kMaxRay);
  const Vec2 end = origin + direction / len * reach;

  struct Callback : b2RayCastCallback {
    b2Fixture* fixture = nullptr;
    b2Vec2 point, normal;
    float fraction = 1;
    float ReportFixture(b2Fixture* f, const b2Vec2& p, const b2Vec2& n, float frac) override {
      if (frac < fraction || !fixture) {
        fixture = f;
        point = p;
        normal = n;
        fraction = frac;
      }
      return frac;  // only nearer hits from now on
    }
  } cb;
  b2_->RayCast(&cb, toB2(origin), toB2(end));
  if (!cb.fixture) return hit;
  fill(colliderOf(cb.fixture));
  hit.point = fromB2(cb.point);
  hit.normal = fromB2(cb.normal);
  hit.fraction = cb.fraction;
  hit.distance = cb.fraction * reach;
  return hit;
}

PhysicsSystem& installPhysics(World& world) {
  if (auto* s = world.system<PhysicsSystem>()) return *s;
  return *world.addSystem(std::make_unique<PhysicsSystem>(world));
}

// ---- Physics2D ----

namespace {
PhysicsSystem* currentPhysics() {
  World* w = World::current();
  return w ? w->system<PhysicsSystem>() : nullptr;
}
}  // namespace

Vec2 Physics2D::gravity() {
  PhysicsSystem* s = currentPhysics();
  return s ? s->gravity() : Vec2{0, -9.81f};
}

void Physics2D::setGravity(Vec2 g) {
  if (World* w = World::current()) installPhysics(*w).setGravity(g);
}

Collider2D* Physics2D::overlapPoint(Vec2 p) {
  PhysicsSystem* s = currentPhysics();
  return s ? s->overlapPoint(p) : nullptr;
}

std::vector<Collider2D*> Physics2D::overlapPointAll(Vec2 p) {
  PhysicsSystem* s = currentPhysics();
  return s ? s->overlapPointAll(p) : std::vector<Collider2D*>{};
}

RaycastHit2D Physics2D::raycast(Vec2 origin, Vec2 direction, float distance) {
  PhysicsSystem* s = currentPhysics();
  return s ? s->raycast(origin, direction, distance) : RaycastHit2D{};
}

void registerPhysicsTypes() {
  Registry& r = Registry::global();
  r.add<Rigidbody2D>("Rigidbody2D");
  r.add<Collider2D>("Collider2D");
  r.add<BoxCollider2D>("BoxCollider2D");
  r.add<CircleCollider2D>("CircleCollider2D");
  r.add<PolygonCollider2D>("PolygonCollider2D");
  r.add<SpringJoint2D>("SpringJoint2D");
}

}  // namespace stage
