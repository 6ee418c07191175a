#pragma once
// The king's carriage: a tap sends it out along the road; at the far end it turns round
// (mirrored) and drives back. Its clips call the leg-end and check-point operations.
#include "engine/core/component.h"
#include "engine/core/object.h"

namespace stage {
class Animator;
}

namespace rhymes {

class HD_Carriage_Script : public stage::Component {
 public:
  static void describe(stage::Describe<HD_Carriage_Script>& d);

  stage::Ref<stage::Animator> anim;
  bool isFinished = true;   // a tap is accepted only while set
  bool isStarted = false;   // the end of the return leg acts only while clear
  bool isReversed = false;  // set on the return leg (mirrored)
  bool checking = false;    // alternates on each backcalled()

  void awake() override;
  void update() override;

  void characterAnimation1Started();   // a tap
  void characterAnimation1Finished();  // end of the outbound leg
  void characterAnimation2Finished();  // end of the return leg
  void Finished();
  void backcalled();
  void playAudio();
  void stopAudio();

 private:
  void setParams(bool tapped, bool finished, bool reversed);
  void setScaleX(float x);
};

}  // namespace rhymes
