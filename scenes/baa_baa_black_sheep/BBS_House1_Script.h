#pragma once
// A house whose window picture steps through a list on each tap, with a sound.
#include <vector>

#include "engine/core/assets.h"
#include "engine/core/component.h"
#include "engine/render/texture.h"

namespace rhymes {

class BBS_House1_Script : public stage::Component {
 public:
  static void describe(stage::Describe<BBS_House1_Script>& d);

  std::vector<stage::AssetRef<stage::Sprite>> windowSprites;  // designer: in the order taps show them
  int counter = 0;                                            // index of the picture shown last

  void update() override;
  // Plays the sound, steps the counter (wrapping to 0 after the last picture) and shows that picture.
  void changeWindowImage();
  void playAudio();
  void stopAudio();
};

}  // namespace rhymes
