#include "rhyme/characterTapScript.h"

#include "engine/anim/animator.h"
#include "engine/audio/audio_source.h"
#include "engine/core/describe.h"
#include "engine/core/log.h"
#include "engine/physics/tap.h"

namespace rhymes {
namespace {

stage::Animator* takeAnimator(stage::Component& c) {
  auto* a = c.getComponent<stage::Animator>();
  if (!a) stage::logWarning(c.typeInfo().name + " on '" + c.object().path() + "' has no Animator; taps set nothing");
  return a;
}

}  // namespace

void setTapParams(stage::Animator* a, bool tapped, bool finished) {
  if (!a) return;
  a->setBool("characterTapped", tapped);
  a->setBool("characterAnimFinished", finished);
}

// ---- characterTapScript ----

void characterTapScript::describe(stage::Describe<characterTapScript>& d) {
  d.op("characterAnimationStarted", &characterTapScript::characterAnimationStarted)
      .op("characterAnimationFinished", &characterTapScript::characterAnimationFinished)
      .op("playAudio", &characterTapScript::playAudio)
      .op("stopAudio", &characterTapScript::stopAudio);
}

void characterTapScript::start() {
  anim = takeAnimator(*this);
  isAudioPlaying = false;
}

void characterTapScript::update() {
  if (stage::tapHits(object().name())) characterAnimationStarted();
}

void characterTapScript::characterAnimationStarted() {
  // The sound starts with the first tap of a reaction only.
  if (!isAudioPlaying && getComponent<stage::AudioSource>()) {
    stage::playOwnAudio(*this);
    isAudioPlaying = true;
  }
  setTapParams(anim.get(), true, false);
}

void characterTapScript::characterAnimationFinished() {
  isAudioPlaying = false;
  stage::stopOwnAudio(*this);
  setTapParams(anim.get(), false, true);
}

void characterTapScript::playAudio() { stage::playOwnAudio(*this); }
void characterTapScript::stopAudio() { stage::stopOwnAudio(*this); }

// ---- character2StepTapScript ----

void character2StepTapScript::describe(stage::Describe<character2StepTapScript>& d) {
  d.op("characterAnimation1Started", &character2StepTapScript::characterAnimation1Started)
      .op("characterAnimation2Started", &character2StepTapScript::characterAnimation2Started)
      .op("characterAnimation1Finished", &character2StepTapScript::characterAnimation1Finished)
      .op("characterAnimation2Finished", &character2StepTapScript::characterAnimation2Finished)
      .op("playAudio", &character2StepTapScript::playAudio)
      .op("stopAudio", &character2StepTapScript::stopAudio);
}

void character2StepTapScript::start() { anim = takeAnimator(*this); }

void character2StepTapScript::update() {
  if (!stage::tapHits(object().name())) return;
  if (!isReversed)
    characterAnimation1Started();
  else
    characterAnimation2Started();
}

void character2StepTapScript::characterAnimation1Started() {
  stage::playOwnAudio(*this);
  setTapParams(anim.get(), true, false);
  if (anim) anim->setBool("characterReversed", false);
}

void character2StepTapScript::characterAnimation2Started() {
  stage::playOwnAudio(*this);
  setTapParams(anim.get(), true, false);
  if (anim) anim->setBool("characterReversed", true);
}

void character2StepTapScript::characterAnimation1Finished() {
  stage::stopOwnAudio(*this);
  setTapParams(anim.get(), false, true);
  if (anim) anim->setBool("characterReversed", true);
  isReversed = true;
}

void character2StepTapScript::characterAnimation2Finished() {
  stage::stopOwnAudio(*this);
  setTapParams(anim.get(), false, true);
  if (anim) anim->setBool("characterReversed", true);
  isReversed = false;
}

void character2StepTapScript::playAudio() { stage::playOwnAudio(*this); }
void character2StepTapScript::stopAudio() { stage::stopOwnAudio(*this); }

// ---- reverseCharacterAnimScript ----

void reverseCharacterAnimScript::describe(stage::Describe<reverseCharacterAnimScript>& d) {
  d.op("characterAnimationFinished", &reverseCharacterAnimScript::characterAnimationFinished)
      .op("characterReverseAnimationFinished", &reverseCharacterAnimScript::characterReverseAnimationFinished)
      .op("playAudio", &reverseCharacterAnimScript::playAudio)
      .op("stopAudio", &reverseCharacterAnimScript::stopAudio);
}

void reverseCharacterAnimScript::start() { anim = takeAnimator(*this); }

void reverseCharacterAnimScript::update() {
  if (!stage::tapHits(object().name())) return;
  setTapParams(anim.get(), true, false);
  if (anim) anim->setBool("characterReversed", false);
  reversed = false;
}

int reverseCharacterAnimScript::getCount() { return count++; }

void reverseCharacterAnimScript::characterAnimationFinished() {
  const bool r = reversed;
  setTapParams(anim.get(), false, true);
  if (anim) anim->setBool("characterReversed", !r);
  reversed = !r;
  stage::logInfo(std::string("characterAnimationFinished ") + (r ? "true " : "false ") + std::to_string(getCount()));
}

void reverseCharacterAnimScript::characterReverseAnimationFinished() {
  stage::logInfo("characterReverseAnimationFinished  " + std::to_string(getCount()));
  if (reversed && anim) anim->setSpeed(-1);
}

void reverseCharacterAnimScript::playAudio() { stage::playOwnAudio(*this); }
void reverseCharacterAnimScript::stopAudio() { stage::stopOwnAudio(*this); }

// ---- playAudioOnTap ----

void playAudioOnTap::describe(stage::Describe<playAudioOnTap>&) {}

void playAudioOnTap::update() {
  if (stage::tapHits(object().name())) stage::playOwnAudio(*this);
}

}  // namespace rhymes
