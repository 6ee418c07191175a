#pragma once
// A bird flying its own loop across the sky; a tap plays its song for six seconds.
#include "engine/core/component.h"
#include "engine/core/object.h"
#include "engine/core/task.h"

namespace stage {
class Animator;
}

namespace rhymes {

class HD_Flyingbird_Script : public stage::Component {
 public:
  static void describe(stage::Describe<HD_Flyingbird_Script>& d);

  stage::Ref<stage::Animator> anim;
  float localSpeed = 1;         // playback speed of the flight
  bool isAudioPlaying = false;  // the six-second song is running

  void awake() override;
  void update() override;
  // Plays the song, waits six seconds, stops it.
  stage::Task playAudioSound();
};

}  // namespace rhymes
