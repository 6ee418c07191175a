#include "scenes/its_raining/IR_Bush_Script.h"

#include "engine/anim/animator.h"
#include "engine/core/describe.h"
#include "engine/core/log.h"
#include "engine/physics/tap.h"
#include "rhyme/characterTapScript.h"

namespace rhymes {

void IR_Bush_Script::describe(stage::Describe<IR_Bush_Script>& d) { d.field("light", &IR_Bush_Script::light); }

void IR_Bush_Script::awake() {
  if (light) lightScrpt = light->getComponent<IR_Light_Script>();
  if (!lightScrpt)
    stage::logWarning("IR_Bush_Script on '" + object().path() + "': its light " +
                      (light ? "'" + light->path() + "' has no IR_Light_Script" : std::string("is not set")) +
                      "; taps light nothing");
}

void IR_Bush_Script::update() {
  if (lightScrpt && stage::tapHits(object().name())) lightScrpt->startLigntAnimation();
}

void IR_Light_Script::describe(stage::Describe<IR_Light_Script>& d) {
  d.op("startLigntAnimation", &IR_Light_Script::startLigntAnimation)
      .op("stopLigntAnimation", &IR_Light_Script::stopLigntAnimation);
}

void IR_Light_Script::awake() { anim = getComponent<stage::Animator>(); }

void IR_Light_Script::startLigntAnimation() {
  setTapParams(anim.get(), true, false);
}

void IR_Light_Script::stopLigntAnimation() {
  setTapParams(anim.get(), false, true);
}

}  // namespace rhymes
