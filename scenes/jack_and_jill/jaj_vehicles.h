#pragma once
// The vehicles that cross the scene when tapped: the bus drives out and back, the plane and the
// hot-air balloon fly two legs. Their clips call back at the ends of the legs.
#include "engine/core/component.h"
#include "engine/core/object.h"

namespace stage {
class Animator;
class Camera;
}  // namespace stage

namespace rhymes {

// Any object named "bus" starts it; the component need not sit on that object.
class jaj_bus : public stage::Component {
 public:
  static void describe(stage::Describe<jaj_bus>& d);
  stage::Ref<stage::Animator> anim;

  void awake() override;
  void update() override;
  void busAnimFinished();
  // Drawing off and on; the collider stays, so a hidden bus still takes taps.
  void busOutOfScreen();
  void busInsideTheScreen();
};

// Any object named "plane", seen through `camera`, starts it.
class jaj_plane : public stage::Component {
 public:
  static void describe(stage::Describe<jaj_plane>& d);
  stage::Ref<stage::Animator> anim;
  stage::Ref<stage::Camera> camera;  // designer's, else the main camera at creation

  void awake() override;
  void update() override;
  void planeMove1Started();
  void planeMove1Finished();
  void planeMove2Started();
  void planeMove2Finished();
  void playAudio();
  void stopAudio();
};

// A tap on this object starts it.
class jaj_hotAirBalloon : public stage::Component {
 public:
  static void describe(stage::Describe<jaj_hotAirBalloon>& d);
  stage::Ref<stage::Animator> anim;
  stage::Ref<stage::Camera> camera;  // the main camera, taken at creation

  void awake() override;
  void update() override;
  void balloonMoveStarted();
  void balloonMove1Finished();
  void balloonMove2Started();
  void balloonMove2Finished();
  void playAudio();
  void stopAudio();
};

}  // namespace rhymes
