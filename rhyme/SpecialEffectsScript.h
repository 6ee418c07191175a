#pragma once
// The scene's factory of explosion, vortex and trail effects (copies of designer templates).
#include "engine/core/component.h"
#include "engine/core/math.h"
#include "engine/core/object.h"

namespace stage {
class ParticleSystem;
class SceneObject;
}  // namespace stage

namespace rhymes {

class SpecialEffectsScript : public stage::Component {
 public:
  static void describe(stage::Describe<SpecialEffectsScript>& d);

  // The factory of the current scene; a later factory replaces an earlier one.
  static stage::Ref<SpecialEffectsScript> instance;

  stage::Ref<stage::ParticleSystem> explosionEffect;
  stage::Ref<stage::ParticleSystem> vortexEffect;
  stage::Ref<stage::SceneObject> trailsPrefab;  // carries a TrailRenderer

  void awake() override;
  void start() override;

  // A copy of the explosion at the position that destroys itself after its duration.
  static stage::ParticleSystem* MakeExplosion(stage::Vec3 position);
  // A copy of the vortex at the position; its user destroys it.
  static stage::ParticleSystem* MakeVortex(stage::Vec3 position);
  // A copy of the trail template at the position; its user destroys it.
  static stage::SceneObject* MakeTrail(stage::Vec3 position);
};

}  // namespace rhymes
