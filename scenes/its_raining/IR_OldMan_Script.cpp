#include "scenes/its_raining/IR_OldMan_Script.h"

#include "engine/anim/animator.h"
#include "engine/audio/audio_source.h"
#include "engine/core/describe.h"
#include "engine/core/log.h"
#include "engine/core/world.h"
#include "engine/render/particles.h"
#include "engine/physics/tap.h"
#include "rhyme/characterTapScript.h"

namespace rhymes {
// ---- IR_OldMan_Script ----

void IR_OldMan_Script::describe(stage::Describe<IR_OldMan_Script>& d) {
  d.op("characterAnimationStarted", &IR_OldMan_Script::characterAnimationStarted)
      .op("characterAnimationFinished", &IR_OldMan_Script::characterAnimationFinished)
      .op("playAudio", &IR_OldMan_Script::playAudio)
      .op("stopAudio", &IR_OldMan_Script::stopAudio);
}

void IR_OldMan_Script::awake() { anim = getComponent<stage::Animator>(); }

void IR_OldMan_Script::update() {
  if (stage::tapHits(object().name())) characterAnimationStarted();
}

void IR_OldMan_Script::characterAnimationStarted() {
  playAudio();
  setTapParams(anim.get(), true, false);
}

void IR_OldMan_Script::characterAnimationFinished() {
  stopAudio();
  setTapParams(anim.get(), false, true);
}

void IR_OldMan_Script::playAudio() { stage::playOwnAudio(*this); }
void IR_OldMan_Script::stopAudio() { stage::stopOwnAudio(*this); }

// ---- IR_Star_Script ----

void IR_Star_Script::describe(stage::Describe<IR_Star_Script>& d) {
  d.op("characterAnimationStarted", &IR_Star_Script::characterAnimationStarted)
      .op("characterAnimationFinished", &IR_Star_Script::characterAnimationFinished)
      .op("playAudio", &IR_Star_Script::playAudio)
      .op("stopAudio", &IR_Star_Script::stopAudio);
}

void IR_Star_Script::awake() {
  anim = getComponent<stage::Animator>();
  stage::SceneObject* stars = stage::find("Stars");
  stage::ParticleSystem* fx = stars ? stars->getComponent<stage::ParticleSystem>() : nullptr;
  if (fx)
    fx->stop();
  else
    stage::logWarning("IR_Star_Script: no \"Stars\" particle effect in the scene");
}

void IR_Star_Script::update() {
  if (stage::tapHits(object().name())) characterAnimationStarted();
}

void IR_Star_Script::characterAnimationStarted() {
  stage::logInfo("Object Name :" + object().name());
  if (auto* a = getComponent<stage::AudioSource>(); a && !a->isPlaying()) {
    a->setVolume(0.5f);
    a->play();
  }
  setTapParams(anim.get(), true, false);
}

void IR_Star_Script::characterAnimationFinished() {
  stopAudio();
  setTapParams(anim.get(), false, true);
}

void IR_Star_Script::playAudio() { stage::playOwnAudio(*this); }
void IR_Star_Script::stopAudio() { stage::stopOwnAudio(*this); }

}  // namespace rhymes
