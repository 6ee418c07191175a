#pragma once
// The old man in bed, and the star: a tap plays the reaction with a sound; its end stops it.
#include "engine/core/component.h"
#include "engine/core/object.h"

namespace stage {
class Animator;
class ParticleSystem;
}  // namespace stage

namespace rhymes {

class IR_OldMan_Script : public stage::Component {
 public:
  static void describe(stage::Describe<IR_OldMan_Script>& d);

  stage::Ref<stage::Animator> anim;

  void awake() override;
  void update() override;
  void characterAnimationStarted();
  void characterAnimationFinished();
  void playAudio();
  void stopAudio();
};

// Stops "Stars" at creation; its sound plays at half volume.
class IR_Star_Script : public stage::Component {
 public:
  static void describe(stage::Describe<IR_Star_Script>& d);

  stage::Ref<stage::Animator> anim;

  void awake() override;
  void update() override;
  void characterAnimationStarted();
  void characterAnimationFinished();
  void playAudio();
  void stopAudio();
};

}  // namespace rhymes
