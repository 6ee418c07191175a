#pragma once
// 2D colliders: the shapes of physics bodies and of static scenery, and what point queries hit.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/math.h"

class b2Body;
class b2Fixture;

namespace stage {

class PhysicsSystem;
class ContactRecorder;
class Rigidbody2D;

// An axis-aligned box in world units.
struct Bounds2D {
  Vec2 min, max;
  Vec2 center() const { return (min + max) * 0.5f; }
  Vec2 size() const { return max - min; }
  Vec2 extents() const { return size() * 0.5f; }
  bool contains(Vec2 p) const { return p.x >= min.x && p.x <= max.x && p.y >= min.y && p.y <= max.y; }
};

// A collider's outline in its object's local space, before the object's transform.
struct ColliderOutline {
  bool circle = false;
  Vec2 center;              // circle
  float radius = 0;         // circle, scaled by the larger of the object's |lossy scale|
  std::vector<Vec2> points;  // polygon, in order, either winding
};

// Base of the collider shapes. The shape follows the object's transform, lossy scale
// included, and lives on the body of attachedRigidbody(); a collider without one is static
// scenery. A trigger reports overlaps (onTriggerEnter2D/Exit2D) and pushes nothing.
// Fields may be changed from code at any time; the shape is rebuilt before the next step or
// query. Subclasses that override onEnable/onDisable must call these.
class Collider2D : public Component {
 public:
  static void describe(Describe<Collider2D>& d);
  Collider2D();
  ~Collider2D() override;

  bool isTrigger = false;
  Vec2 offset;  // of the shape's centre, in the object's local space

  // The enabled Rigidbody2D on this object or the nearest parent that has one, or nullptr.
  Rigidbody2D* attachedRigidbody() const;
  // True if the shape contains the world point (false while the collider is not simulated).
  bool overlapPoint(Vec2 worldPoint) const;
  // The shape's world box; an empty box at the object's position while not simulated.
  Bounds2D bounds() const;
  // True while the shape is in the simulation (enabled, on an active object, with an area).
  bool isSimulated() const { return !fixtures_.empty(); }

  virtual ColliderOutline outline() const = 0;

  void onEnable() override;
  void onDisable() override;

 private:
  friend class PhysicsSystem;
  friend class ContactRecorder;
  static std::uint64_t nextId_;

  std::uint64_t id_;
  PhysicsSystem* system_ = nullptr;
  bool registered_ = false;
  Rigidbody2D* attachedTo_ = nullptr;  // the body the fixtures are on; nullptr: ownBody_
  b2Body* ownBody_ = nullptr;          // the static body of a collider without a rigidbody
  std::vector<b2Fixture*> fixtures_;
  std::vector<float> built_;  // what the fixtures were built from, to see changes
  bool builtOnce_ = false;
  bool warned_ = false;       // a bad shape was reported; reset once it is good again
  Vec2 syncedPosition_;       // ownBody_: the transform as last read
  float syncedRotation_ = 0;
};

// A rectangle of size (width, height) centred on offset.
class BoxCollider2D : public Collider2D {
 public:
  static void describe(Describe<BoxCollider2D>& d);
  Vec2 size{1, 1};
  ColliderOutline outline() const override;
};

class CircleCollider2D : public Collider2D {
 public:
  static void describe(Describe<CircleCollider2D>& d);
  float radius = 0.5f;
  ColliderOutline outline() const override;
};

// A simple polygon (convex or not) through points, moved by offset. An outline that crosses
// itself is replaced by its convex hull, with one warning.
class PolygonCollider2D : public Collider2D {
 public:
  static void describe(Describe<PolygonCollider2D>& d);
  std::vector<Vec2> points{{-0.5f, -0.5f}, {0.5f, -0.5f}, {0.5f, 0.5f}, {-0.5f, 0.5f}};
  ColliderOutline outline() const override;
};

}  // namespace stage
