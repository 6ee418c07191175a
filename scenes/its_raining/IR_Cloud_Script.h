#pragma once
// A cloud that flickers between its normal and its tapped picture for about half a second,
// with a sound. Waiting() steps the flicker every 0.1 s.
#include <vector>

#include "engine/core/assets.h"
#include "engine/core/component.h"
#include "engine/core/object.h"
#include "engine/render/texture.h"

namespace rhymes {

class IR_Cloud_Script : public stage::Component {
 public:
  static void describe(stage::Describe<IR_Cloud_Script>& d);

  stage::AssetRef<stage::Sprite> normal_Image, Tap_Image;  // designer
  std::vector<stage::AssetRef<stage::Sprite>> SpriteArray;  // normal, tap, normal, tap, normal
  std::vector<float> timeArray;                             // wait before each step: 0.1 s each
  int counter = 0;                                          // next step
  float timeCount = 0;                                      // seconds counted towards it
  bool animatingObject = false;

  void awake() override;
  void update() override;

  void characterAnimationStarted();
  void characterAnimationFinished();
  void animateCurrentObject();
  void Waiting();
  // a and b within 0.00001 of each other.
  static bool compare_float(float a, float b);
  void playAudio();
  void stopAudio();

 private:
  void show(const stage::AssetRef<stage::Sprite>& s);
};

}  // namespace rhymes
