#pragma once
// A bush that, when tapped, lights a light elsewhere in the scene; and that light.
#include "engine/core/component.h"
#include "engine/core/object.h"

namespace stage {
class Animator;
class SceneObject;
}  // namespace stage

namespace rhymes {

class IR_Light_Script;

class IR_Bush_Script : public stage::Component {
 public:
  static void describe(stage::Describe<IR_Bush_Script>& d);

  stage::Ref<stage::SceneObject> light;   // designer: the object carrying the IR_Light_Script
  stage::Ref<IR_Light_Script> lightScrpt;  // taken from light at creation

  void awake() override;
  void update() override;
};

// The light's animation, started by the bush; taps on the light itself do nothing.
class IR_Light_Script : public stage::Component {
 public:
  static void describe(stage::Describe<IR_Light_Script>& d);

  stage::Ref<stage::Animator> anim;

  void awake() override;
  void startLigntAnimation();
  void stopLigntAnimation();
};

}  // namespace rhymes
