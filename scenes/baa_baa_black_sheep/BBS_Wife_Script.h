#pragma once
// The wife: a tap starts her reaction; her clip starts the "seeds" effect and its end stops it.
#include "engine/core/component.h"
#include "engine/core/object.h"

namespace stage {
class Animator;
class ParticleSystem;
}  // namespace stage

namespace rhymes {

class BBS_Wife_Script : public stage::Component {
 public:
  static void describe(stage::Describe<BBS_Wife_Script>& d);

  stage::Ref<stage::Animator> anim;              // her own controller, taken at creation
  stage::Ref<stage::ParticleSystem> particles;  // the effect of the scene object "seeds"

  void awake() override;
  void update() override;
  void characterAnimationStarted();
  void startParticleEffect();
  void characterAnimationFinished();
};

}  // namespace rhymes
