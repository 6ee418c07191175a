#include "rhyme/DragRigidBody2D.h"

#include "engine/audio/audio_source.h"
#include "engine/core/describe.h"
#include "engine/core/input.h"
#include "engine/core/log.h"
#include "engine/core/world.h"
#include "engine/physics/collider2d.h"
#include "engine/physics/physics_system.h"
#include "engine/physics/rigidbody2d.h"
#include "engine/physics/spring_joint2d.h"
#include "engine/render/camera.h"

namespace rhymes {

stage::SpringJoint2D* findOrMakeDragger(bool autoConfigureDistance) {
  if (stage::SceneObject* o = stage::find("Rigidbody2D Dragger"))
    if (auto* j = o->getComponent<stage::SpringJoint2D>()) return j;
  stage::SceneObject* o = stage::world().createObject("Rigidbody2D Dragger");
  auto* body = o->addComponent<stage::Rigidbody2D>();
  body->setKinematic(true);
  auto* joint = o->addComponent<stage::SpringJoint2D>();
  joint->autoConfigureDistance = autoConfigureDistance;
  return joint;
}

stage::Camera* findCamera(const stage::Component& c) {
  if (auto* own = c.getComponent<stage::Camera>()) return own;
  return stage::Camera::main();
}

void DragRigidBody2D::describe(stage::Describe<DragRigidBody2D>& d) {
  d.field("distance", &DragRigidBody2D::distance)
      .field("damper", &DragRigidBody2D::damper)
      .field("drag", &DragRigidBody2D::drag)
      .field("angularDrag", &DragRigidBody2D::angularDrag)
      .field("attachToCenterOfMass", &DragRigidBody2D::attachToCenterOfMass)
      .op("DragObject", &DragRigidBody2D::DragObject);
}

FingerGrab grabUnderFinger(const stage::SceneObject& self) {
  stage::Camera* cam = stage::Camera::main();
  if (!cam) return {};
  stage::Input& in = stage::input();
  const stage::Vec2 screen = in.touchCount() > 0 ? in.getTouch(0).position : in.mousePosition();
  const stage::Vec3 world = cam->screenToWorldPoint({screen.x, screen.y, 0});
  stage::RaycastHit2D hit = stage::Physics2D::raycast(world.xy(), {0, 0});
  if (!hit || hit.object->name() != self.name()) return {};
  stage::Rigidbody2D* body = hit.collider->attachedRigidbody();
  if (!body || body->isKinematic()) return {};
  return {hit.point, body};
}

void placeDragger(stage::SpringJoint2D& joint, stage::Vec2 point, bool attachToCenterOfMass) {
  stage::SceneObject& dragger = joint.object();
  dragger.transform().setPosition({point.x, point.y, dragger.transform().position().z});
  if (attachToCenterOfMass)
    stage::logInfo(
        "Currently 'centerOfMass' isn't reported for 2D physics like 3D Physics - it will be added in a future "
        "release.");
}

void DragRigidBody2D::update() {
  stage::Input& in = stage::input();
  if (!in.getMouseButtonDown(0)) {
    touchBegin = false;
    return;
  }
  if (in.touchCount() > 0) {
    const stage::TouchPhase phase = in.getTouch(0).phase;
    if (phase == stage::TouchPhase::Ended) {
      touchBegin = false;
      return;
    }
    if (phase == stage::TouchPhase::Began) touchBegin = true;
  }
  const FingerGrab grab = grabUnderFinger(object());
  if (!grab.body) return;
  stage::Rigidbody2D* body = grab.body;

  if (!springJoint) springJoint = findOrMakeDragger();
  placeDragger(*springJoint, grab.point, attachToCenterOfMass);
  if (touchBegin) stage::playOwnAudio(*this);
  // The designer's distance is the rest length: the joint must not measure its own.
  springJoint->autoConfigureDistance = false;
  springJoint->distance = distance;
  springJoint->dampingRatio = damper;
  springJoint->connectedBody = body;
  springJoint->frequency = 1.0f;
  startTask("DragObject", stage::Value(distance));
}

stage::Task followFinger(stage::Ref<stage::SpringJoint2D> joint, stage::Ref<stage::Camera> cam, float depth,
                         float drag, float angularDrag) {
  if (!joint) co_return;
  float oldDrag = 0, oldAngularDrag = 0;
  if (stage::Rigidbody2D* body = joint->connectedBody.get()) {
    oldDrag = body->drag();
    oldAngularDrag = body->angularDrag();
    body->setDrag(drag);
    body->setAngularDrag(angularDrag);
  }
  auto place = [&](stage::Vec2 screen) {
    if (cam && joint) joint->object().transform().setPosition(cam->screenPointToRayPoint(screen, depth));
  };
  if (stage::input().touchCount() > 0) {
    while (stage::input().touchCount() > 0) {
      place(stage::input().getTouch(0).position);
      co_await stage::nextFrame();
    }
  } else {
    while (stage::input().getMouseButton(0)) {
      place(stage::input().mousePosition());
      co_await stage::nextFrame();
    }
  }
  if (joint && joint->connectedBody) {
    if (stage::Rigidbody2D* b = joint->connectedBody.get()) {
      b->setDrag(oldDrag);
      b->setAngularDrag(oldAngularDrag);
    }
    joint->connectedBody.reset();
  }
}

stage::Task DragRigidBody2D::DragObject(float dist) {
  co_await followFinger(springJoint, FindCamera(), dist, drag, angularDrag);
}

}  // namespace rhymes
