#pragma once
// The two houses: a tap makes the chimney smoke for 4 seconds (the big house with a sound).
#include "engine/core/component.h"
#include "engine/core/object.h"
#include "engine/core/task.h"

namespace stage {
class ParticleSystem;
}

namespace rhymes {

// The big house: the effects of "smoke1", "smoke2" and "smoke3", and its own sound.
class jaj_house_Script : public stage::Component {
 public:
  static void describe(stage::Describe<jaj_house_Script>& d);
  stage::Ref<stage::ParticleSystem> smoke1, smoke2, smoke3;

  void awake() override;
  void update() override;
  // Smoke and sound on, 4 s, then stopSmokeAnimation. Each tap starts its own.
  stage::Task startSmokeAnimation();
  void stopSmokeAnimation();
  void playAudio();
  void stopAudio();
};

// The small house: the effect of "smoke4", no sound.
class jaj_house1_Script : public stage::Component {
 public:
  static void describe(stage::Describe<jaj_house1_Script>& d);
  stage::Ref<stage::ParticleSystem> smoke1;

  void awake() override;
  void update() override;
  stage::Task startSmokeAnimation();
  void stopSmokeAnimation();
};

}  // namespace rhymes
