#include "scenes/baa_baa_black_sheep/BBS_Wife_Script.h"

#include "engine/anim/animator.h"
#include "engine/core/describe.h"
#include "engine/core/log.h"
#include "engine/core/world.h"
#include "engine/physics/tap.h"
#include "engine/render/particles.h"
#include "rhyme/characterTapScript.h"

namespace rhymes {

void BBS_Wife_Script::describe(stage::Describe<BBS_Wife_Script>& d) {
  d.op("characterAnimationStarted", &BBS_Wife_Script::characterAnimationStarted)
      .op("startParticleEffect", &BBS_Wife_Script::startParticleEffect)
      .op("characterAnimationFinished", &BBS_Wife_Script::characterAnimationFinished);
}

void BBS_Wife_Script::awake() {
  anim = getComponent<stage::Animator>();
  // She only takes the effect here; it is not stopped.
  if (stage::SceneObject* seeds = stage::find("seeds")) particles = seeds->getComponent<stage::ParticleSystem>();
  if (!particles) stage::logWarning("BBS_Wife_Script: no \"seeds\" particle effect in the scene; her reaction scatters nothing");
}

void BBS_Wife_Script::update() {
  if (stage::tapHits(object().name())) characterAnimationStarted();
}

void BBS_Wife_Script::characterAnimationStarted() {
  setTapParams(anim.get(), true, false);
}

void BBS_Wife_Script::startParticleEffect() {
  if (particles) particles->play();
}

void BBS_Wife_Script::characterAnimationFinished() {
  if (particles) particles->stop();
  setTapParams(anim.get(), false, true);
}

}  // namespace rhymes
