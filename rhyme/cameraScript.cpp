#include "rhyme/cameraScript.h"

#include "engine/core/describe.h"
#include "engine/core/input.h"
#include "engine/core/log.h"
#include "engine/core/world.h"
#include "engine/render/camera.h"

namespace rhymes {

void cameraScript::describe(stage::Describe<cameraScript>& d) {
  d.field("speed", &cameraScript::speed)
      .field("leftObj", &cameraScript::leftObj)
      .field("rightobj", &cameraScript::rightobj)
      .field("MoveCamera", &cameraScript::MoveCamera);
}

void cameraScript::start() {
  if (!getComponent<stage::Camera>()) stage::logError("cameraScript on '" + object().path() + "' needs a Camera on its object");
  if (!leftObj || !rightobj) stage::logError("cameraScript on '" + object().path() + "' needs leftObj and rightobj");
  readLimits();
  stage::logInfo(std::to_string(maxAllowedDistRight) + " and left " + std::to_string(maxAllowedDistLeft));
}

// The view's width follows the window and the markers can move: read at every step.
void cameraScript::readLimits() {
  auto* cam = getComponent<stage::Camera>();
  // Half the view width in world units.
  const float w = cam ? cam->orthographicSize * 2 * 100 * cam->aspect() / 100 * 0.5f : 0.0f;
  maxAllowedDistRight = (rightobj ? rightobj->transform().position().x : 0.0f) - w;
  maxAllowedDistLeft = (leftObj ? leftObj->transform().position().x : 0.0f) + w;
}

void cameraScript::update() {
  // A touch can begin in a frame without a physics step; remember where, so the first move
  // pans from there and not from an older touch.
  stage::Input& in = stage::input();
  if (in.touchCount() > 0 && in.getTouch(0).phase == stage::TouchPhase::Began) lastTouchDevice = in.getTouch(0).position;
}

void cameraScript::pan(float d) {
  const float s = d * speed;
  const float x = transform().position().x;
  if (s > 0 ? x < maxAllowedDistRight : x > maxAllowedDistLeft) transform().translate({s / 1000.0f, 0, 0});
}

void cameraScript::fixedUpdate() {
  readLimits();
  if (!MoveCamera) return;
  stage::Vec3 p = transform().position();
  if (p.x > maxAllowedDistRight) p.x = maxAllowedDistRight;
  if (p.x < maxAllowedDistLeft) p.x = maxAllowedDistLeft;
  transform().setPosition(p);

  stage::Input& in = stage::input();
  if (in.touchCount() > 0) {
    const stage::Touch& t = in.getTouch(0);
    if (t.phase == stage::TouchPhase::Moved) pan(lastTouchDevice.x - t.position.x);
    lastTouchDevice = t.position;
    return;
  }
  if (in.getMouseButtonDown(0)) lastTouch = stage::Vec3(in.mousePosition(), 0);
  if (in.getMouseButton(0)) {
    pan(lastTouch.x - in.mousePosition().x);
    lastTouch = stage::Vec3(in.mousePosition(), 0);
  }
}

}  // namespace rhymes
