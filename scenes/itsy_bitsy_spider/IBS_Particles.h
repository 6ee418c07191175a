#pragma once
// Characters whose reaction runs a particle effect found by name in the scene: the fish
// ("FishWater") and the flower ("Flowers") run theirs for the length of the reaction; the
// spider ("Rain") and the watering can ("WaterDrops") wait for their clip to switch it on.
// RainManager starts and stops the rain with its sound when the scene's animation says so.
#include <string>

#include "engine/core/component.h"
#include "engine/core/object.h"

namespace stage {
class Animator;
class ParticleSystem;
}  // namespace stage

namespace rhymes {

// The shared part: the controller, the effect stopped at creation, the end of the reaction.
class IBS_ParticleReaction : public stage::Component {
 public:
  stage::Ref<stage::Animator> anim;
  stage::Ref<stage::ParticleSystem> particles;

  void update() override;
  virtual void characterAnimationStarted();
  void characterAnimationFinished();

 protected:
  // Takes the controller and the effect of the object named `effect`, and stops it.
  void take(const std::string& effect);
  void setFlags(bool tapped);
  void playEffect();
  void stopEffect();
};

class IBS_Fish_Script : public IBS_ParticleReaction {
 public:
  static void describe(stage::Describe<IBS_Fish_Script>& d);
  void awake() override;
  void characterAnimationStarted() override;
};

class IBS_Flower_Script : public IBS_ParticleReaction {
 public:
  static void describe(stage::Describe<IBS_Flower_Script>& d);
  void awake() override;
  void characterAnimationStarted() override;
};

class IBS_Spider3_Script : public IBS_ParticleReaction {
 public:
  static void describe(stage::Describe<IBS_Spider3_Script>& d);
  void awake() override;
  void playParticleAnimation();
};

class IBS_Watercan_Script : public IBS_ParticleReaction {
 public:
  static void describe(stage::Describe<IBS_Watercan_Script>& d);
  void awake() override;
  void playParticleAnimation();
};

// No tap: the scene's animation calls StartRain and StopRain.
class RainManager : public stage::Component {
 public:
  static void describe(stage::Describe<RainManager>& d);

  stage::Ref<stage::Animator> anim;  // unused
  stage::Ref<stage::ParticleSystem> particles;

  void awake() override;
  void StartRain();
  void StopRain();
  void playAudio();
  void stopAudio();
};

}  // namespace rhymes
