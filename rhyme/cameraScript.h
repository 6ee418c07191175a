#pragma once
// Pans the scene camera sideways under one finger (or the mouse), clamped between two markers.
#include "engine/core/component.h"
#include "engine/core/math.h"
#include "engine/core/object.h"

namespace rhymes {

class cameraScript : public stage::Component {
 public:
  static void describe(stage::Describe<cameraScript>& d);

  float speed = 10;  // world units moved = screen pixels x speed / 1000
  stage::Ref<stage::SceneObject> leftObj, rightobj;
  bool MoveCamera = true;  // panning and clamping only while true
  float maxAllowedDistLeft = 0, maxAllowedDistRight = 0;
  stage::Vec3 lastTouch;
  stage::Vec2 lastTouchDevice;

  void start() override;
  void update() override;
  void fixedUpdate() override;

 private:
  void readLimits();
  void pan(float d);
};

}  // namespace rhymes
