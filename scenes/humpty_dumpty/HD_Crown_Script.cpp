#include "scenes/humpty_dumpty/HD_Crown_Script.h"

#include "engine/anim/animator.h"
#include "engine/audio/audio_source.h"
#include "engine/core/describe.h"
#include "engine/physics/tap.h"
#include "rhyme/characterTapScript.h"

namespace rhymes {

void HD_Crown_Script::describe(stage::Describe<HD_Crown_Script>& d) {
  d.op("characterAnimationStarted", &HD_Crown_Script::characterAnimationStarted)
      .op("characterAnimationFinished", &HD_Crown_Script::characterAnimationFinished)
      .op("playAudio", &HD_Crown_Script::playAudio)
      .op("stopAudio", &HD_Crown_Script::stopAudio);
}

void HD_Crown_Script::awake() { anim = getComponent<stage::Animator>(); }

void HD_Crown_Script::update() {
  if (stage::tapHits(object().name())) characterAnimationStarted();
}

void HD_Crown_Script::characterAnimationStarted() {
  playAudio();
  setTapParams(anim.get(), true, false);
}

void HD_Crown_Script::characterAnimationFinished() {
  stopAudio();
  setTapParams(anim.get(), false, true);
}

void HD_Crown_Script::playAudio() { stage::playOwnAudio(*this); }
void HD_Crown_Script::stopAudio() { stage::stopOwnAudio(*this); }

}  // namespace rhymes
