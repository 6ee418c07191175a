#pragma once
// Tap reactions driven through the object's animation controller: one reaction per tap,
// two alternating steps, a forward/reverse pair, or just a sound.
#include "engine/core/component.h"
#include "engine/core/object.h"

namespace stage {
class Animator;
}

namespace rhymes {

// The two controller parameters of a tap reaction: "characterTapped" and "characterAnimFinished".
// Without an animator nothing is set.
void setTapParams(stage::Animator* a, bool tapped, bool finished);

// tap -> reaction with sound -> rest (end event).
class characterTapScript : public stage::Component {
 public:
  static void describe(stage::Describe<characterTapScript>& d);
  stage::Ref<stage::Animator> anim;
  bool isAudioPlaying = false;

  void start() override;
  void update() override;
  void characterAnimationStarted();
  void characterAnimationFinished();
  void playAudio();
  void stopAudio();
};

// rest-before-1 -> step 1 (tap) -> rest-before-2 (end 1) -> step 2 (tap) -> rest-before-1 (end 2).
class character2StepTapScript : public stage::Component {
 public:
  static void describe(stage::Describe<character2StepTapScript>& d);
  stage::Ref<stage::Animator> anim;
  bool isReversed = false;

  void start() override;
  void update() override;
  void characterAnimation1Started();
  void characterAnimation2Started();
  void characterAnimation1Finished();
  void characterAnimation2Finished();
  void playAudio();
  void stopAudio();
};

// A reaction whose end events toggle a reversed branch; the reverse end plays backwards.
class reverseCharacterAnimScript : public stage::Component {
 public:
  static void describe(stage::Describe<reverseCharacterAnimScript>& d);
  stage::Ref<stage::Animator> anim;
  bool reversed = false;
  int count = 0;

  void start() override;
  void update() override;
  void characterAnimationFinished();
  void characterReverseAnimationFinished();
  // The count before this call; counts up by one.
  int getCount();
  void playAudio();
  void stopAudio();
};

// A sound on tap, no animation.
class playAudioOnTap : public stage::Component {
 public:
  static void describe(stage::Describe<playAudioOnTap>& d);
  void update() override;
};

}  // namespace rhymes
