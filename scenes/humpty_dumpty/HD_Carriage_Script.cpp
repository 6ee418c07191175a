#include "scenes/humpty_dumpty/HD_Carriage_Script.h"

#include "engine/anim/animator.h"
#include "engine/audio/audio_source.h"
#include "engine/core/describe.h"
#include "engine/core/log.h"
#include "engine/physics/tap.h"
#include "rhyme/characterTapScript.h"

namespace rhymes {

void HD_Carriage_Script::describe(stage::Describe<HD_Carriage_Script>& d) {
  d.op("characterAnimation1Started", &HD_Carriage_Script::characterAnimation1Started)
      .op("characterAnimation1Finished", &HD_Carriage_Script::characterAnimation1Finished)
      .op("characterAnimation2Finished", &HD_Carriage_Script::characterAnimation2Finished)
      .op("Finished", &HD_Carriage_Script::Finished)
      .op("backcalled", &HD_Carriage_Script::backcalled)
      .op("playAudio", &HD_Carriage_Script::playAudio)
      .op("stopAudio", &HD_Carriage_Script::stopAudio)
      .state([](const HD_Carriage_Script& c, stage::Json& j) {
        j["isFinished"] = c.isFinished;
        j["isStarted"] = c.isStarted;
        j["isReversed"] = c.isReversed;
        j["checking"] = c.checking;
      });
}

void HD_Carriage_Script::awake() {
  anim = getComponent<stage::Animator>();
  if (!anim) stage::logWarning("HD_Carriage_Script on '" + object().path() + "' has no Animator; taps set nothing");
}

void HD_Carriage_Script::update() {
  if (stage::tapHits(object().name())) characterAnimation1Started();
}

void HD_Carriage_Script::setParams(bool tapped, bool finished, bool reversed) {
  if (!anim) return;
  setTapParams(anim.get(), tapped, finished);
  anim->setBool("characterReversed", reversed);
}

void HD_Carriage_Script::setScaleX(float x) {
  stage::Vec3 s = transform().localScale();
  s.x = x;
  transform().setLocalScale(s);
}

void HD_Carriage_Script::characterAnimation1Started() {
  if (!isFinished) return;  // a run is in progress
  playAudio();
  setParams(true, false, false);
  isReversed = false;
  isStarted = true;
  isFinished = false;
}

void HD_Carriage_Script::characterAnimation1Finished() {
  if (isReversed) {
    stage::logInfo("characterAnimation1Finished 2");
    stage::logInfo("characterAnimation1");
    return;
  }
  setScaleX(-1);  // faces the way back
  setParams(true, true, true);
  isReversed = true;
  isStarted = false;
  stage::logInfo("characterAnimation1Finished 1");
  stage::logInfo("characterAnimation1");
}

void HD_Carriage_Script::characterAnimation2Finished() {
  if (!isStarted) {
    setScaleX(1);
    stopAudio();
    isReversed = false;
    isStarted = true;
    stage::logInfo("characterAnimation2Finished");
    setParams(false, true, true);
    isFinished = true;
  }
  stage::logInfo("characterAnimation2");
}

void HD_Carriage_Script::Finished() {
  if (!isReversed) isFinished = true;
}

void HD_Carriage_Script::backcalled() {
  stage::logInfo(checking ? "check point 2" : "check point 1");
  checking = !checking;
}

void HD_Carriage_Script::playAudio() { stage::playOwnAudio(*this); }
void HD_Carriage_Script::stopAudio() { stage::stopOwnAudio(*this); }

}  // namespace rhymes
