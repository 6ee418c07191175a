#pragma once
// Drags physics bodies: a spring from the shared dragger pulls the pressed body after the finger.
#include "engine/core/component.h"
#include "engine/core/math.h"
#include "engine/core/object.h"
#include "engine/core/task.h"

namespace stage {
class Camera;
class Rigidbody2D;
class SpringJoint2D;
}  // namespace stage

namespace rhymes {

// The scene's shared drag anchor: found by name, made on first need (kinematic body + spring).
// autoConfigureDistance: set on a dragger this call creates. DragRigidBody2D switches it off
// at each drag (its distance is the rest length); a toy that leaves it on springs from the
// grab offset.
stage::SpringJoint2D* findOrMakeDragger(bool autoConfigureDistance = true);
// The camera on the component's own object, else the main camera.
stage::Camera* findCamera(const stage::Component& c);
// Where touch 0 (or the mouse) lands on self's own dynamic body; body is null when it lands
// elsewhere, on a kinematic body, or there is no camera.
struct FingerGrab {
  stage::Vec2 point;
  stage::Rigidbody2D* body = nullptr;
};
FingerGrab grabUnderFinger(const stage::SceneObject& self);
// Puts the joint's dragger at the grab point (keeping its depth).
void placeDragger(stage::SpringJoint2D& joint, stage::Vec2 point, bool attachToCenterOfMass);
// The drag itself: gives the joint's body drag and angularDrag, keeps the joint's object under
// touch 0 (or the held mouse) at depth along cam's ray until the finger lifts, then gives the
// body back its own drag and lets it go. The first of several tasks of one drag restores; later
// ones find the joint free.
stage::Task followFinger(stage::Ref<stage::SpringJoint2D> joint, stage::Ref<stage::Camera> cam, float depth,
                         float drag, float angularDrag);

class DragRigidBody2D : public stage::Component {
 public:
  static void describe(stage::Describe<DragRigidBody2D>& d);

  float distance = 0;
  float damper = 0;
  float drag = 1;
  float angularDrag = 5;
  bool attachToCenterOfMass = false;
  stage::Ref<stage::SpringJoint2D> springJoint;
  bool touchBegin = false;

  void update() override;
  stage::Task DragObject(float distance);
  stage::Camera* FindCamera() const { return findCamera(*this); }
};

}  // namespace rhymes
