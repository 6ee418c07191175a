#include "scenes/jack_and_jill/jaj_toys.h"

#include "engine/core/describe.h"
#include "engine/core/log.h"
#include "engine/core/world.h"
#include "engine/core/input.h"
#include "engine/physics/collider2d.h"
#include "engine/physics/physics_system.h"
#include "engine/physics/rigidbody2d.h"
#include "engine/physics/spring_joint2d.h"
#include "engine/render/camera.h"
#include "rhyme/DragRigidBody2D.h"
#include "rhyme/cameraScript.h"

namespace rhymes {

void jaj_toy::describe(stage::Describe<jaj_toy>& d) {
  d.field("distance", &jaj_toy::distance)
      .field("damper", &jaj_toy::damper)
      .field("drag", &jaj_toy::drag)
      .field("angularDrag", &jaj_toy::angularDrag)
      .field("attachToCenterOfMass", &jaj_toy::attachToCenterOfMass)
      .op("DragObject", &jaj_toy::DragObject);
}

void jaj_car::describe(stage::Describe<jaj_car>& d) { d.inherit<jaj_toy>(); }

void jaj_kite::describe(stage::Describe<jaj_kite>& d) {
  d.inherit<jaj_toy>().op("SetMainCameraMove", &jaj_kite::SetMainCameraMove);
}

stage::Camera* jaj_toy::FindCamera() const { return findCamera(*this); }

void jaj_toy::setCameraMove(bool value) {
  if (stage::Camera* cam = FindCamera())
    if (auto* pan = cam->getComponent<cameraScript>()) pan->MoveCamera = value;
}

void jaj_kite::SetMainCameraMove(bool value) { jaj_toy::setCameraMove(value); }

void jaj_toy::onCollisionEnter2D(const stage::Collision2D&) { stage::logInfo("collision"); }
void jaj_toy::onTriggerEnter2D(stage::Collider2D*) { stage::logInfo("trigger"); }

void jaj_toy::update() {
  stage::Input& in = stage::input();
  // Every frame of a touch but its last goes on, so a held touch re-attaches each frame;
  // the mouse goes on only in the frame of its press.
  if (in.touchCount() > 0) {
    if (in.getTouch(0).phase == stage::TouchPhase::Ended) {
      setCameraMove(true);
      return;
    }
  } else if (in.getMouseButtonUp(0)) {
    setCameraMove(true);
    return;
  } else if (!in.getMouseButtonDown(0)) {
    return;
  }

  const FingerGrab grab = grabUnderFinger(object());
  if (!grab.body) return;
  stage::Rigidbody2D* body = grab.body;

  if (!springJoint) springJoint = findOrMakeDragger(!fixedDistance());
  placeDragger(*springJoint, grab.point, attachToCenterOfMass);
  springJoint->distance = distance;
  springJoint->dampingRatio = damper;
  springJoint->connectedBody = body;
  springJoint->frequency = 1.0f;
  startTask("DragObject", stage::Value(distance));
}

stage::Task jaj_toy::DragObject(float dist) {
  if (!springJoint) co_return;
  stage::Ref<stage::Camera> cam = FindCamera();
  setCameraMove(false);
  if (fixedDistance()) springJoint->autoConfigureDistance = false;
  co_await followFinger(springJoint, cam, dist, drag, angularDrag);
}

}  // namespace rhymes
