#pragma once
// A chimney whose smoke ("house_smoke") takes the next colour of colorArray on each tap.
#include <vector>

#include "engine/core/component.h"
#include "engine/core/math.h"
#include "engine/core/object.h"

namespace stage {
class Animator;
class ParticleSystem;
}  // namespace stage

namespace rhymes {

class HD_Chimney_Script : public stage::Component {
 public:
  static void describe(stage::Describe<HD_Chimney_Script>& d);

  stage::Ref<stage::Animator> anim;
  stage::Ref<stage::ParticleSystem> particles;  // the effect of "house_smoke"
  std::vector<stage::Color> colorArray;          // designer colours, then five of our own
  int counter = 0;                               // index of the colour last applied
  bool isAnimating = false;

  void awake() override;
  void update() override;

  void changeParticleColor();
  void characterAnimationStarted();
  void characterAnimationFinished();
  void playAudio();
  void stopAudio();
};

}  // namespace rhymes
