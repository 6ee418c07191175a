#pragma once
// Small components that bring the shell screens to life: the cover animation, idling
// thumbnails, twinkling stars, material draw queues and a frame-rate overlay.
#include <vector>

#include "engine/core/component.h"
#include "engine/core/object.h"

namespace stage {
class Animator;
}

namespace rhymes {

// Starts the cover (title) animation; its clips call back at keyed points.
class CoverPage : public stage::Component {
 public:
  static void describe(stage::Describe<CoverPage>& d);
  stage::Ref<stage::Animator> anim;
  bool ButtonBool = false;
  void start() override;
  void changeBoolVal();
  void StopCoverAnimation();
  void changeExitTime();
};

// Gives each rhyme thumbnail an idle variant and its own speed, so they do not move in step.
class RhymeButtonAnimation : public stage::Component {
 public:
  static void describe(stage::Describe<RhymeButtonAnimation>& d);
  std::vector<int> AnimArray;
  void start() override;
  void AddButtonAnimation();
};

enum class StarAnimation { Blink = 0, Scale = 1 };

// A decorative star that blinks or pulses.
class Star_Blink : public stage::Component {
 public:
  static void describe(stage::Describe<Star_Blink>& d);
  StarAnimation StarAnim = StarAnimation::Blink;
  float speed = 1;
  stage::Ref<stage::Animator> anim;
  void start() override;
  void SelectAnimation();
};

// Sets the draw queues of the object's materials at creation.
class SetRenderQueue : public stage::Component {
 public:
  static void describe(stage::Describe<SetRenderQueue>& d);
  std::vector<int> m_queues{3000};
  void awake() override;
};

// Frame time and rate in the corner, one per run; drawn only when the build setting
// "debug.fps" is true, so children never see it.
class FPSDisplay : public stage::Component {
 public:
  static void describe(stage::Describe<FPSDisplay>& d);
  static stage::Ref<FPSDisplay> instance;
  float deltaTime = 0;
  void awake() override;
  void update() override;
  void onGUI() override;
  // The overlay's text for a smoothed frame time.
  static std::string format(float deltaTime);
};

}  // namespace rhymes
