#include "scenes/itsy_bitsy_spider/IBS_Particles.h"

#include "engine/anim/animator.h"
#include "engine/audio/audio_source.h"
#include "engine/core/describe.h"
#include "engine/core/log.h"
#include "engine/core/scene_object.h"
#include "engine/core/world.h"
#include "engine/physics/tap.h"
#include "engine/render/particles.h"
#include "rhyme/characterTapScript.h"

namespace rhymes {
namespace {

stage::ParticleSystem* effectNamed(const std::string& name, const stage::Component& who) {
  stage::SceneObject* o = stage::find(name);
  stage::ParticleSystem* fx = o ? o->getComponent<stage::ParticleSystem>() : nullptr;
  if (!fx)
    stage::logWarning(std::string(who.object().name()) + ": no \"" + name +
                      "\" particle effect in the scene; its reaction runs without it");
  return fx;
}

}  // namespace

// ---- the shared reaction ----

void IBS_ParticleReaction::take(const std::string& effect) {
  anim = getComponent<stage::Animator>();
  particles = effectNamed(effect, *this);
  stopEffect();
}

void IBS_ParticleReaction::update() {
  if (stage::tapHits(object().name())) characterAnimationStarted();
}

void IBS_ParticleReaction::setFlags(bool tapped) {
  setTapParams(anim.get(), tapped, !tapped);
}

void IBS_ParticleReaction::playEffect() {
  if (particles) particles->play();
}

void IBS_ParticleReaction::stopEffect() {
  if (particles) particles->stop();
}

void IBS_ParticleReaction::characterAnimationStarted() { setFlags(true); }

void IBS_ParticleReaction::characterAnimationFinished() {
  stopEffect();
  setFlags(false);
}

template <class T>
static void describeReaction(stage::Describe<T>& d) {
  d.op("characterAnimationStarted", &T::characterAnimationStarted)
      .op("characterAnimationFinished", &T::characterAnimationFinished);
}

// ---- fish and flower: the effect runs from the tap ----

void IBS_Fish_Script::describe(stage::Describe<IBS_Fish_Script>& d) { describeReaction(d); }
void IBS_Fish_Script::awake() { take("FishWater"); }
void IBS_Fish_Script::characterAnimationStarted() {
  playEffect();
  setFlags(true);
}

void IBS_Flower_Script::describe(stage::Describe<IBS_Flower_Script>& d) { describeReaction(d); }
void IBS_Flower_Script::awake() { take("Flowers"); }
void IBS_Flower_Script::characterAnimationStarted() {
  stage::logInfo("Object Name :" + object().name());
  playEffect();
  setFlags(true);
}

// ---- spider and watering can: the clip switches the effect on ----

void IBS_Spider3_Script::describe(stage::Describe<IBS_Spider3_Script>& d) {
  describeReaction(d);
  d.op("playParticleAnimation", &IBS_Spider3_Script::playParticleAnimation);
}
void IBS_Spider3_Script::awake() { take("Rain"); }
void IBS_Spider3_Script::playParticleAnimation() { playEffect(); }

void IBS_Watercan_Script::describe(stage::Describe<IBS_Watercan_Script>& d) {
  describeReaction(d);
  d.op("playParticleAnimation", &IBS_Watercan_Script::playParticleAnimation);
}
void IBS_Watercan_Script::awake() { take("WaterDrops"); }
void IBS_Watercan_Script::playParticleAnimation() { playEffect(); }

// ---- RainManager ----

void RainManager::describe(stage::Describe<RainManager>& d) {
  d.op("StartRain", &RainManager::StartRain)
      .op("StopRain", &RainManager::StopRain)
      .op("playAudio", &RainManager::playAudio)
      .op("stopAudio", &RainManager::stopAudio);
}

void RainManager::awake() {
  anim = getComponent<stage::Animator>();
  particles = effectNamed("Rain", *this);
  if (particles) particles->stop();
}

void RainManager::StartRain() {
  playAudio();
  if (particles) particles->play();
}

void RainManager::StopRain() {
  stopAudio();
  if (particles) particles->stop();
}

void RainManager::playAudio() { stage::playOwnAudio(*this); }
void RainManager::stopAudio() { stage::stopOwnAudio(*this); }

}  // namespace rhymes
