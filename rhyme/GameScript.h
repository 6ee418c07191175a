#pragma once
// Touch effects: a trail under each finger, an explosion where a tap ends, and a pinch that
// grows a vortex which bursts into explosions when the pinch ends.
#include <map>

#include "engine/core/component.h"
#include "engine/core/input.h"
#include "engine/core/object.h"

namespace stage {
class Camera;
class ParticleSystem;
class SceneObject;
}  // namespace stage

namespace rhymes {

class GameScript : public stage::Component {
 public:
  static void describe(stage::Describe<GameScript>& d);

  std::map<int, stage::Ref<stage::SceneObject>> trails;  // touch index -> its trail
  stage::Touch pinchFinger1, pinchFinger2;
  bool pinchRecorded = false;
  stage::Ref<stage::ParticleSystem> vortex;

  void update() override;
  stage::Camera* FindCamera() const;
  void SetMainCameraMove(bool val);

 private:
  stage::Vec3 worldPoint(stage::Vec2 screen) const;
};

}  // namespace rhymes
