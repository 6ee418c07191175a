#include "rhyme/SpecialEffectsScript.h"

#include "engine/core/describe.h"
#include "engine/core/log.h"
#include "engine/core/world.h"
#include "engine/render/particles.h"

namespace rhymes {

stage::Ref<SpecialEffectsScript> SpecialEffectsScript::instance;

void SpecialEffectsScript::describe(stage::Describe<SpecialEffectsScript>& d) {
  d.field("explosionEffect", &SpecialEffectsScript::explosionEffect)
      .field("vortexEffect", &SpecialEffectsScript::vortexEffect)
      .field("trailsPrefab", &SpecialEffectsScript::trailsPrefab);
}

void SpecialEffectsScript::awake() { instance = this; }

void SpecialEffectsScript::start() {
  if (!explosionEffect) stage::logError("Missing Explosion Effect!");
  if (!vortexEffect) stage::logError("Missing Vortex Effect!");
  if (!trailsPrefab) stage::logError("Missing Trail Effect!");
}

namespace {
SpecialEffectsScript* factory() {
  SpecialEffectsScript* f = SpecialEffectsScript::instance.get();
  if (!f) stage::logError("There is no SpecialEffectsScript in the scene!");
  return f;
}
}  // namespace

stage::ParticleSystem* SpecialEffectsScript::MakeExplosion(stage::Vec3 position) {
  SpecialEffectsScript* f = factory();
  if (!f || !f->explosionEffect) return nullptr;
  stage::ParticleSystem* fx = stage::instantiate(*f->explosionEffect, position);
  if (!fx) return nullptr;
  fx->gameObject()->setActive(true);  // templates usually wait inactive in the scene
  stage::destroy(fx->gameObject(), fx->duration());
  return fx;
}

stage::ParticleSystem* SpecialEffectsScript::MakeVortex(stage::Vec3 position) {
  SpecialEffectsScript* f = factory();
  if (!f || !f->vortexEffect) return nullptr;
  stage::ParticleSystem* fx = stage::instantiate(*f->vortexEffect, position);
  if (fx) fx->gameObject()->setActive(true);
  return fx;
}

stage::SceneObject* SpecialEffectsScript::MakeTrail(stage::Vec3 position) {
  SpecialEffectsScript* f = factory();
  if (!f || !f->trailsPrefab) return nullptr;
  stage::SceneObject* trail = stage::instantiate(*f->trailsPrefab, position);
  if (trail) trail->setActive(true);
  return trail;
}

}  // namespace rhymes
