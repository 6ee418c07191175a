#pragma once
// Lifts a body and slides it after the pointer while the pointer is held.
#include <cstdint>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/math.h"
#include "engine/core/object.h"

namespace stage {
class Camera;
class Rigidbody2D;
}  // namespace stage

namespace rhymes {

class Dragable : public stage::Component {
 public:
  static void describe(stage::Describe<Dragable>& d);

  int normalCollisionCount = 1;
  float moveLimit = 0.5f;
  float collisionMoveFactor = 0.01f;
  float addHeightWhenClicked = 0;
  bool freezeRotationOnDrag = true;
  stage::Ref<stage::Camera> cam;
  bool canMove = false;
  float yPos = 0;
  float gravitySetting = 1;
  bool freezeRotationSetting = false;
  float sqrMoveLimit = 0;
  int collisionCount = 0;

  void start() override;
  void update() override;
  void fixedUpdate() override;

 private:
  // Notes this frame's press or release for the next physics step.
  void latch();
  void press();
  void release();
  // Presses (true) and releases (false) in the order they came, for the next physics step.
  std::vector<bool> pending_;
  std::int64_t stepFrame_ = -1;  // the frame of the last physics step
  stage::Ref<stage::Rigidbody2D> body_;
  bool ready_ = false;
};

}  // namespace rhymes
