#include "rhyme/Dragable.h"

#include <cmath>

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

void Dragable::describe(stage::Describe<Dragable>& d) {
  d.field("normalCollisionCount", &Dragable::normalCollisionCount)
      .field("moveLimit", &Dragable::moveLimit)
      .field("collisionMoveFactor", &Dragable::collisionMoveFactor)
      .field("addHeightWhenClicked", &Dragable::addHeightWhenClicked)
      .field("freezeRotationOnDrag", &Dragable::freezeRotationOnDrag)
      .field("cam", &Dragable::cam);
}

void Dragable::start() {
  body_ = getComponent<stage::Rigidbody2D>();
  if (!cam) cam = stage::Camera::main();
  if (!cam) {
    stage::logError("Dragable on '" + object().path() + "': no main camera found");
    return;
  }
  sqrMoveLimit = moveLimit * moveLimit;
  ready_ = true;
}

void Dragable::latch() {
  stage::Input& in = stage::input();
  if (in.getMouseButtonDown(0)) pending_.push_back(true);
  if (in.getMouseButtonUp(0)) pending_.push_back(false);
}

void Dragable::update() {
  // A frame can have no physics step, or several: each press and release is handled once.
  if (stepFrame_ != stage::time().frameCount) latch();  // else this frame's step saw them already
}

void Dragable::press() {
  canMove = true;
  stage::logInfo("canMove True");
  transform().translate({0, addHeightWhenClicked, 0});
  if (stage::Rigidbody2D* body = body_.get()) {
    gravitySetting = body->gravityScale();
    freezeRotationSetting = body->freezeRotation();
    body->setGravityScale(0);
    body->setFreezeRotation(freezeRotationOnDrag);
  }
  yPos = transform().position().y;
}

void Dragable::release() {
  canMove = false;
  stage::logInfo("canMove False");
  if (stage::Rigidbody2D* body = body_.get()) {
    body->setGravityScale(gravitySetting);
    body->setFreezeRotation(freezeRotationSetting);
    if (body->gravityScale() != 1.0f) {
      stage::Vec3 p = transform().position();
      transform().setPosition({p.x, yPos - addHeightWhenClicked, p.z});
    }
  }
}

void Dragable::fixedUpdate() {
  if (!ready_ || !cam) return;
  stage::Input& in = stage::input();
  if (stepFrame_ != stage::time().frameCount) latch();
  stepFrame_ = stage::time().frameCount;
  std::vector<bool> events;
  events.swap(pending_);

  stage::Camera* mainCam = stage::Camera::main();
  const stage::Vec2 screen = in.touchCount() > 0 ? in.getTouch(0).position : in.mousePosition();
  bool blocked = !mainCam;
  if (mainCam) {
    const stage::Vec3 probe = mainCam->screenToWorldPoint({screen.x, screen.y, 0});
    stage::RaycastHit2D hit = stage::Physics2D::raycast(probe.xy(), {0, 0});
    blocked = hit && !hit.object->compareTag("car");
  }
  // In the order they came: a press over another tag's collider is ignored; a release always
  // ends the drag, wherever the pointer is (else the object would stay stuck to the pointer).
  for (bool down : events) {
    if (!down && canMove) release();
    if (down && !canMove && !blocked) press();
  }
  // Whatever was latched, a pointer that is up means no drag.
  if (canMove && !in.getMouseButton(0)) release();
  if (blocked) return;

  if (!canMove) return;
  stage::Rigidbody2D* body = body_.get();
  if (body) {
    body->setVelocity({0, 0});
    body->setAngularVelocity(0);
  }
  stage::Vec3 p = transform().position();
  transform().setPosition({p.x, yPos, p.z});
  const float depth = cam->transform().position().y - transform().position().y;
  const stage::Vec3 target = cam->screenToWorldPoint({screen.x, screen.y, depth});
  stage::Vec2 v = target.xy() - transform().position().xy();
  const float len = v.length();
  if (collisionCount > normalCollisionCount) {
    if (len > 0) v = v * (collisionMoveFactor / len);
  } else if (len * len > sqrMoveLimit && len > 0) {
    v = v * (moveLimit / len);
  }
  if (body) {
    const stage::Vec2 bp = body->position();
    body->movePosition({bp.x + v.x, bp.y + v.y});
  } else {
    transform().translate({v.x, v.y, 0});
  }
}

}  // namespace rhymes
