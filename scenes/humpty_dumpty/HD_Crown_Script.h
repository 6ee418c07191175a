#pragma once
// The king's crown: a tap plays its reaction with a sound; the reaction's end stops the sound.
#include "engine/core/component.h"
#include "engine/core/object.h"

namespace stage {
class Animator;
}

namespace rhymes {

class HD_Crown_Script : public stage::Component {
 public:
  static void describe(stage::Describe<HD_Crown_Script>& d);

  stage::Ref<stage::Animator> anim;

  void awake() override;
  void update() override;
  void characterAnimationStarted();
  void characterAnimationFinished();
  void playAudio();
  void stopAudio();
};

}  // namespace rhymes
