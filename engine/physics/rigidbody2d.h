#pragma once
// Rigidbody2D: puts its object under 2D physics. Units are metres, seconds, kilograms and
// degrees (angles and angular velocities).
#include "engine/core/component.h"
#include "engine/core/math.h"

class b2Body;

namespace stage {

class PhysicsSystem;

enum class RigidbodyType2D { Dynamic, Kinematic, Static };

enum class ForceMode2D {
  Force,    // newtons, acting over the next step
  Impulse,  // newton-seconds, changing the velocity at once
};

// A body in the world's physics. Dynamic bodies move under gravity, forces and contacts;
// kinematic bodies move only by their velocity or movePosition; static bodies stay put.
// After each step a moving body writes its position (x, y; z is kept) and rotation to the
// object's transform. Setting the transform from code teleports the body at the next step:
// it is placed there with its velocity kept, sweeping through nothing on the way.
// Colliders on the object and on children without a body of their own make its shape.
class Rigidbody2D : public Component {
 public:
  static void describe(Describe<Rigidbody2D>& d);
  ~Rigidbody2D() override;

  RigidbodyType2D bodyType() const { return bodyType_; }
  void setBodyType(RigidbodyType2D type);
  bool isKinematic() const { return bodyType_ == RigidbodyType2D::Kinematic; }
  // true makes the body kinematic; false makes a kinematic body dynamic (a static one stays).
  void setKinematic(bool kinematic);

  // Mass in kilograms (> 0; the shapes give only the centre and the spread of the mass).
  float mass() const { return mass_; }
  void setMass(float kilograms);
  // Linear damping (>= 0): the share of velocity lost per second, roughly.
  float drag() const { return drag_; }
  void setDrag(float drag);
  float angularDrag() const { return angularDrag_; }
  void setAngularDrag(float drag);
  float gravityScale() const { return gravityScale_; }
  void setGravityScale(float scale);
  bool freezeRotation() const { return freezeRotation_; }
  void setFreezeRotation(bool freeze);

  // Metres per second.
  Vec2 velocity() const;
  void setVelocity(Vec2 velocity);
  // Degrees per second, counter-clockwise.
  float angularVelocity() const;
  void setAngularVelocity(float degreesPerSecond);
  // The body's pose (the transform's while the body is not simulated).
  Vec2 position() const;
  float rotation() const;
  // Moves a kinematic or dynamic body to the world point over the next step, by velocity, so
  // that it pushes what is in the way; its own velocity comes back after that step. A static
  // body is placed there at the next step.
  void movePosition(Vec2 worldPoint);
  // At the centre of mass. Ignored by kinematic and static bodies, and while not simulated.
  void addForce(Vec2 force, ForceMode2D mode = ForceMode2D::Force);

  // True while the body is in the simulation (the component enabled on an active object).
  bool isSimulated() const { return body_ != nullptr; }

  void onEnable() override;
  void onDisable() override;

 private:
  friend class PhysicsSystem;
  std::string where() const;

  RigidbodyType2D bodyType_ = RigidbodyType2D::Dynamic;
  float mass_ = 1;
  float drag_ = 0;
  float angularDrag_ = 0.05f;
  float gravityScale_ = 1;
  bool freezeRotation_ = false;

  // What the body had when it left the simulation (or what code set before it joined).
  Vec2 velocity_;
  float angularVelocity_ = 0;

  PhysicsSystem* system_ = nullptr;
  bool registered_ = false;
  b2Body* body_ = nullptr;
  bool settingsDirty_ = true;  // fields to push to the body
  bool massDirty_ = true;      // shapes, type or mass changed
  Vec2 syncedPosition_;        // the transform as last read or written by the physics
  float syncedRotation_ = 0;
  bool hasTarget_ = false;     // movePosition pending
  Vec2 target_;
};

}  // namespace stage
