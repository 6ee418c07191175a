#include "scenes/jack_and_jill/jaj_animals.h"

#include <string>

#include "engine/anim/animator.h"
#include "engine/audio/audio_source.h"
#include "engine/core/describe.h"
#include "engine/core/log.h"
#include "engine/core/world.h"
#include "engine/physics/tap.h"
#include "rhyme/characterTapScript.h"

namespace rhymes {

namespace {
void setPair(stage::Animator* a, const char* tapped, bool t, const char* finished, bool f) {
  if (!a) return;
  a->setBool(tapped, t);
  a->setBool(finished, f);
}
const char* text(bool b) { return b ? "True" : "False"; }
}  // namespace

// ---- jaj_Goat ----

void jaj_Goat::describe(stage::Describe<jaj_Goat>& d) {
  d.op("goatAnimationComplete", &jaj_Goat::goatAnimationComplete);
}

void jaj_Goat::awake() { anim = getComponent<stage::Animator>(); }

void jaj_Goat::update() {
  if (!stage::tapHits("goat")) return;
  setPair(anim.get(), "isGoatTapped", true, "isGoatAnimationFinished", false);
  stage::logInfo("goat touched with tag");
}

void jaj_Goat::goatAnimationComplete() {
  ++count;
  stage::logInfo("goat Anim Finished Count : " + std::to_string(count));
  if (count != 5) return;
  // The tap clears "isGoatAnimationFinished"; the end sets "isGoatAnimFinished".
  setPair(anim.get(), "isGoatTapped", false, "isGoatAnimFinished", true);
  if (anim)
    stage::logInfo(std::string("isGoatTapped ") + text(anim->getBool("isGoatTapped")) + " isGoatAnimFinished " +
                   text(anim->getBool("isGoatAnimFinished")));
  count = 0;
}

// ---- jaj_cow ----

void jaj_cow::describe(stage::Describe<jaj_cow>& d) {
  d.op("isCowAnimationFinished", &jaj_cow::isCowAnimationFinished);
}

void jaj_cow::awake() { anim = getComponent<stage::Animator>(); }

void jaj_cow::update() {
  if (!stage::tapHits("cow")) return;
  setPair(anim.get(), "isCowTapped", true, "isCowAnimFinished", false);
  if (auto* a = getComponent<stage::AudioSource>()) {
    a->stop();  // a playing moo starts again from the beginning
    a->play();
  } else
    stage::logWarning("jaj_cow on '" + object().path() + "' has no AudioSource to moo with");
}

void jaj_cow::isCowAnimationFinished() { setPair(anim.get(), "isCowTapped", false, "isCowAnimFinished", true); }

// ---- jaj_sheep2_headScript ----

void jaj_sheep2_headScript::describe(stage::Describe<jaj_sheep2_headScript>& d) {
  d.op("startAnimating", &jaj_sheep2_headScript::startAnimating)
      .op("characterAnimationFinished", &jaj_sheep2_headScript::characterAnimationFinished);
}

void jaj_sheep2_headScript::awake() { anim = getComponent<stage::Animator>(); }

void jaj_sheep2_headScript::startAnimating() {
  setTapParams(anim.get(), true, false);
}

void jaj_sheep2_headScript::characterAnimationFinished() {
  setTapParams(anim.get(), false, true);
}

// ---- jaj_sheep2_bodyScript ----

void jaj_sheep2_bodyScript::describe(stage::Describe<jaj_sheep2_bodyScript>& d) {
  d.op("characterAnimationFinished", &jaj_sheep2_bodyScript::characterAnimationFinished);
}

void jaj_sheep2_bodyScript::awake() {
  anim = getComponent<stage::Animator>();
  stage::SceneObject* head = stage::find("sheep2_head");
  headScript = head ? head->getComponent<jaj_sheep2_headScript>() : nullptr;
  if (!headScript) stage::logWarning("jaj_sheep2_bodyScript: no jaj_sheep2_headScript on \"sheep2_head\"");
}

void jaj_sheep2_bodyScript::update() {
  if (!stage::tapHits(object().name())) return;
  setTapParams(anim.get(), true, false);
  if (headScript) headScript->startAnimating();
}

void jaj_sheep2_bodyScript::characterAnimationFinished() {
  setTapParams(anim.get(), false, true);
  if (headScript) headScript->characterAnimationFinished();
}

// ---- jaj_well ----

void jaj_well::describe(stage::Describe<jaj_well>& d) {
  d.op("wellAnimationFinished", &jaj_well::wellAnimationFinished);
}

void jaj_well::awake() { anim = getComponent<stage::Animator>(); }

void jaj_well::update() {
  if (stage::tapHits(object().name())) setPair(anim.get(), "wellTapped", true, "wellAnimFinished", false);
}

void jaj_well::wellAnimationFinished() { setPair(anim.get(), "wellTapped", false, "wellAnimFinished", true); }

}  // namespace rhymes
