#pragma once
// 2D physics: the world system that steps Box2D, what contact hooks receive, and the point
// and ray queries. World units are metres (1 unit = 100 design pixels), y up.
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

#include "engine/core/math.h"
#include "engine/core/world.h"

class b2Body;
class b2World;

namespace stage {

class Collider2D;
class Rigidbody2D;
class SpringJoint2D;
class ContactRecorder;

struct ContactPoint2D {
  Vec2 point;            // world position
  Vec2 normal;           // unit, from the other collider towards the receiving one
  float separation = 0;  // negative while the shapes overlap
};

// What onCollisionEnter2D/Exit2D receive, seen from the receiving object. The pointers are
// valid during the call only.
struct Collision2D {
  Collider2D* collider = nullptr;         // the other object's collider
  Collider2D* otherCollider = nullptr;    // the receiving object's collider
  Rigidbody2D* rigidbody = nullptr;       // the other collider's body; nullptr for scenery
  Rigidbody2D* otherRigidbody = nullptr;  // the receiving collider's body
  SceneObject* gameObject = nullptr;      // the other object
  // The other body's velocity minus the receiver's: before the impact for an enter, at
  // separation for an exit.
  Vec2 relativeVelocity;
  std::vector<ContactPoint2D> contacts;  // at first touch; empty on exit
  int contactCount() const { return static_cast<int>(contacts.size()); }
};

struct RaycastHit2D {
  Collider2D* collider = nullptr;
  Vec2 point;
  Vec2 normal;        // of the surface hit
  float distance = 0;  // from the origin along the ray
  float fraction = 0;  // of the ray's length
  Rigidbody2D* rigidbody = nullptr;
  SceneObject* object = nullptr;
  explicit operator bool() const { return collider != nullptr; }
};

// The world's 2D physics; install it with installPhysics. Each fixed step:
//  1. bodies whose transform code moved are teleported there, shapes and joints follow
//     their components' fields, movePosition targets become velocities for the step;
//  2. Box2D steps by the fixed delta;
//  3. dynamic and kinematic bodies write their pose back to their objects' transforms;
//  4. contact and trigger begins and ends seen since the last step are handed, in the order
//     they happened, to every component of the objects involved.
// Bodies never sleep: contacts with moved scenery are always seen.
class PhysicsSystem : public WorldSystem {
 public:
  explicit PhysicsSystem(World& world);
  ~PhysicsSystem() override;
  PhysicsSystem(const PhysicsSystem&) = delete;
  PhysicsSystem& operator=(const PhysicsSystem&) = delete;

  World& world() const { return world_; }
  // Metres per second squared; (0, -9.81) by default.
  Vec2 gravity() const;
  void setGravity(Vec2 gravity);

  // The front-most collider containing the point: enabled colliders of active objects,
  // triggers included, ordered as drawn (see overlapPointAll); nullptr if none.
  Collider2D* overlapPoint(Vec2 worldPoint);
  // Every collider containing the point, front-most first: the collider's draw order is that
  // of the Renderer on its object or nearest parent with one (none counts as sorting order 0,
  // queue 3000 at the object's own z): higher sorting order, then higher render queue, then
  // smaller world z, then later-created object first.
  std::vector<Collider2D*> overlapPointAll(Vec2 worldPoint);
  // The first collider along the ray (triggers included). A collider containing the origin is
  // hit at distance 0 (the front-most of them); a zero direction is a point query.
  RaycastHit2D raycast(Vec2 origin, Vec2 direction, float distance = std::numeric_limits<float>::infinity());

  // Brings the simulation up to date with the components now (steps and queries do it
  // themselves): removes what left, rebuilds changed shapes and joints, pushes body settings,
  // teleports bodies moved by code.
  void sync();
  // Counts what changed the simulation's shapes and places (bodies and shapes made or removed,
  // moves by code, rebuilt shapes, steps); equal counts after sync() mean the same answers.
  std::uint64_t changes() const { return changes_; }

  // Bodies in the simulation: one per simulated Rigidbody2D, one per static collider.
  std::size_t bodyCount() const;
  std::size_t jointCount() const;

  void fixedStep(float dt) override;
  void objectDestroyed(SceneObject& object) override;

 private:
  friend class Rigidbody2D;
  friend class Collider2D;
  friend class SpringJoint2D;
  friend class ContactRecorder;

  void addBody(Rigidbody2D& rb);
  void removeBody(Rigidbody2D& rb);
  void addCollider(Collider2D& c);
  void removeCollider(Collider2D& c);
  void addJoint(SpringJoint2D& j);
  void removeJoint(SpringJoint2D& j);

  void createBody(Rigidbody2D& rb);
  void destroyBody(Rigidbody2D& rb);
  void pushBodySettings(Rigidbody2D& rb);
  void applyMass(Rigidbody2D& rb);
  void syncCollider(Collider2D& c);
  void destroyFixtures(Collider2D& c);
  void syncJoint(SpringJoint2D& j);
  void destroyJoint(SpringJoint2D& j);
  void writeBack();
  void deliverContacts();
  bool testPoint(const Collider2D& c, Vec2 p) const;

  World& world_;
  std::unique_ptr<b2World> b2_;
  std::unique_ptr<ContactRecorder> recorder_;
  b2Body* ground_ = nullptr;  // the fixed end of springs without a connected body
  std::vector<Rigidbody2D*> bodies_;
  std::vector<Collider2D*> colliders_;
  std::vector<SpringJoint2D*> joints_;
  bool stepping_ = false;
  std::uint64_t changes_ = 0;
};

// The PhysicsSystem of the world, made if there is none (an existing one is returned).
// Physics components call it when they are first enabled, so a scene needs no set-up.
PhysicsSystem& installPhysics(World& world);

// Queries on the current world's physics (nothing is hit in a world without physics).
class Physics2D {
 public:
  static Vec2 gravity();
  static void setGravity(Vec2 gravity);
  static Collider2D* overlapPoint(Vec2 worldPoint);
  static std::vector<Collider2D*> overlapPointAll(Vec2 worldPoint);
  static RaycastHit2D raycast(Vec2 origin, Vec2 direction,
                              float distance = std::numeric_limits<float>::infinity());
};

// Registers Rigidbody2D, the colliders and SpringJoint2D under their scene-file names.
void registerPhysicsTypes();

}  // namespace stage
