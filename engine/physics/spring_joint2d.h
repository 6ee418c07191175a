#pragma once
// SpringJoint2D: a spring between this object's Rigidbody2D and another body or a world point.
#include <string>

#include "engine/core/component.h"
#include "engine/core/math.h"
#include "engine/core/object.h"

class b2Body;
class b2Joint;

namespace stage {

class PhysicsSystem;
class ContactRecorder;
class Rigidbody2D;

// Pulls the anchor of this object's Rigidbody2D towards the connected anchor, with a rest
// length of distance. The spring is connected while this object's body and the connected
// body are simulated; it is re-made when connectedBody, anchor or connectedAnchor change.
// A connected body that is destroyed leaves the spring unconnected until another is set.
class SpringJoint2D : public Component {
 public:
  static void describe(Describe<SpringJoint2D>& d);
  ~SpringJoint2D() override;

  Ref<Rigidbody2D> connectedBody;  // nullptr: connectedAnchor is a fixed world point
  float distance = 1;              // rest length, metres
  float dampingRatio = 0;          // 0 bounces for ever, 1 settles without overshooting
  float frequency = 1;             // hertz; 0 makes a rigid rod
  // On connection, distance becomes the distance between the two anchors at that moment.
  bool autoConfigureDistance = true;
  Vec2 anchor;           // in this object's local space
  Vec2 connectedAnchor;  // in the connected object's local space, or a world point

  // The Rigidbody2D on this object, which the spring needs (its absence is logged once).
  Rigidbody2D* attachedRigidbody() const;
  // True while the spring acts in the simulation.
  bool isConnected() const { return joint_ != nullptr; }
  // The world positions of the two anchors (as placed now).
  Vec2 worldAnchor() const;
  Vec2 worldConnectedAnchor() const;

  void onEnable() override;
  void onDisable() override;

 private:
  friend class PhysicsSystem;
  friend class ContactRecorder;

  PhysicsSystem* system_ = nullptr;
  bool registered_ = false;
  b2Joint* joint_ = nullptr;
  b2Body* bodyA_ = nullptr;  // the bodies the joint was made between
  b2Body* bodyB_ = nullptr;
  Rigidbody2D* madeWith_ = nullptr;  // connectedBody when the joint was made
  Vec2 madeAnchor_, madeConnectedAnchor_;
  std::string complaint_;  // the last problem logged, so that each is said once
};

}  // namespace stage
