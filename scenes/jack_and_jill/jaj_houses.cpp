#include "scenes/jack_and_jill/jaj_houses.h"

#include "engine/audio/audio_source.h"
#include "engine/core/describe.h"
#include "engine/core/log.h"
#include "engine/core/world.h"
#include "engine/render/particles.h"
#include "engine/physics/tap.h"

namespace rhymes {

namespace {
constexpr double kSmokeSeconds = 4;

stage::ParticleSystem* smokeOf(const char* name) {
  stage::SceneObject* o = stage::find(name);
  auto* p = o ? o->getComponent<stage::ParticleSystem>() : nullptr;
  if (!p) stage::logWarning(std::string("no ParticleSystem on \"") + name + "\"; that chimney stays clear");
  return p;
}
void emit(stage::ParticleSystem* p, bool on) {
  if (p) p->setEmissionEnabled(on);
}
}  // namespace

// ---- jaj_house_Script ----

void jaj_house_Script::describe(stage::Describe<jaj_house_Script>& d) {
  d.op("startSmokeAnimation", &jaj_house_Script::startSmokeAnimation)
      .op("stopSmokeAnimation", &jaj_house_Script::stopSmokeAnimation)
      .op("playAudio", &jaj_house_Script::playAudio)
      .op("stopAudio", &jaj_house_Script::stopAudio);
}

void jaj_house_Script::awake() {
  smoke1 = smokeOf("smoke1");
  smoke2 = smokeOf("smoke2");
  smoke3 = smokeOf("smoke3");
  emit(smoke1.get(), false);
  emit(smoke2.get(), false);
  emit(smoke3.get(), false);
}

void jaj_house_Script::update() {
  if (stage::tapHits(object().name())) startTask("startSmokeAnimation");
}

stage::Task jaj_house_Script::startSmokeAnimation() {
  playAudio();
  emit(smoke1.get(), true);
  emit(smoke2.get(), true);
  emit(smoke3.get(), true);
  co_await stage::seconds(kSmokeSeconds);
  stopSmokeAnimation();
}

void jaj_house_Script::stopSmokeAnimation() {
  stage::logInfo("stop smoke");
  stopAudio();
  emit(smoke1.get(), false);
  emit(smoke2.get(), false);
  emit(smoke3.get(), false);
}

void jaj_house_Script::playAudio() { stage::playOwnAudio(*this); }
void jaj_house_Script::stopAudio() { stage::stopOwnAudio(*this); }

// ---- jaj_house1_Script ----

void jaj_house1_Script::describe(stage::Describe<jaj_house1_Script>& d) {
  d.op("startSmokeAnimation", &jaj_house1_Script::startSmokeAnimation)
      .op("stopSmokeAnimation", &jaj_house1_Script::stopSmokeAnimation);
}

void jaj_house1_Script::awake() {
  smoke1 = smokeOf("smoke4");
  emit(smoke1.get(), false);
}

void jaj_house1_Script::update() {
  if (stage::tapHits(object().name())) startTask("startSmokeAnimation");
}

stage::Task jaj_house1_Script::startSmokeAnimation() {
  emit(smoke1.get(), true);
  co_await stage::seconds(kSmokeSeconds);
  stopSmokeAnimation();
}

void jaj_house1_Script::stopSmokeAnimation() {
  stage::logInfo("stop smoke");
  emit(smoke1.get(), false);
}

}  // namespace rhymes
