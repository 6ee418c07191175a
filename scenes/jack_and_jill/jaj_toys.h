#pragma once
// The scene's two physics toys: a press on the car or the kite hangs it on the shared dragger's
// spring, which follows the finger until it lifts; the camera stops panning meanwhile.
#include "engine/core/component.h"
#include "engine/core/object.h"
#include "engine/core/task.h"

namespace stage {
class Camera;
class SpringJoint2D;
}  // namespace stage

namespace rhymes {

// What the car and the kite share; each is registered under its own name.
class jaj_toy : public stage::Component {
 public:
  static void describe(stage::Describe<jaj_toy>& d);

  float distance = 0;  // the joint's distance and the dragger's depth along the camera ray
  float damper = 0;    // the joint's damping ratio
  float drag = 1;      // linear drag while dragged
  float angularDrag = 5;
  bool attachToCenterOfMass = false;  // only logs a notice at each drag start
  stage::Ref<stage::SpringJoint2D> springJoint;  // the dragger's joint, kept after the first drag

  void update() override;
  // Follows touch 0 (or the held mouse) until it is gone, then gives the body back its drag.
  stage::Task DragObject(float distance);
  // The camera on this object, else the main camera.
  stage::Camera* FindCamera() const;
  void onCollisionEnter2D(const stage::Collision2D&) override;
  void onTriggerEnter2D(stage::Collider2D*) override;

 protected:
  // Sets MoveCamera of the cameraScript on FindCamera()'s camera.
  virtual void setCameraMove(bool value);
  // true: the joint's automatic distance is switched off (the car).
  virtual bool fixedDistance() const = 0;
};

class jaj_car : public jaj_toy {
 public:
  static void describe(stage::Describe<jaj_car>& d);

 protected:
  bool fixedDistance() const override { return true; }
};

class jaj_kite : public jaj_toy {
 public:
  static void describe(stage::Describe<jaj_kite>& d);
  void SetMainCameraMove(bool value);

 protected:
  void setCameraMove(bool value) override { SetMainCameraMove(value); }
  bool fixedDistance() const override { return false; }
};

}  // namespace rhymes
