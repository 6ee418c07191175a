#pragma once
// The garden's dragonflies: a group whose members all react to a tap on any one of them, and
// one that flies off to the left when tapped, stays away ten seconds and comes back home.
#include <string>

#include "engine/core/component.h"
#include "engine/core/math.h"
#include "engine/core/object.h"
#include "engine/core/task.h"

namespace stage {
class Animator;
class SceneObject;
}  // namespace stage

namespace rhymes {

// Reacts when the tapped object is tagged "dragonfly" and its parent bears the name of this
// object's parent; its sound plays at half volume.
class IBS_DragonFly : public stage::Component {
 public:
  static void describe(stage::Describe<IBS_DragonFly>& d);

  stage::Ref<stage::Animator> anim;

  void awake() override;
  void update() override;
  void characterAnimationStarted();
  void characterAnimationFinished();
  void playAudio();
  void stopAudio();
  // Whether a tap on `hit` belongs to this dragonfly's group.
  bool inGroup(const stage::SceneObject* hit) const;
};

class IBS_Dragonfly_Script : public stage::Component {
 public:
  static void describe(stage::Describe<IBS_Dragonfly_Script>& d);

  stage::Ref<stage::SceneObject> startMarker;  // designer: the home point (read when needed)
  float speed = 0.01f;                         // world units per second of elapsed time
  stage::Vec3 endMarker;                       // home + (-20, 5, 0)
  stage::Vec3 midMarker;                       // home + (10, 5, 0)
  double startTime = 0;                        // engine time at creation
  float journeyLength = 0;                     // home to endMarker
  bool isObjectAnimating = false;
  bool isObjectreachedTarget = false;
  bool isWaiting = false;

  void awake() override;
  void update() override;
  void characterAnimationStarted();
  stage::Task waitForSometime();
  void reEntry();
  // a within 1% of its own distance from the origin of b.
  static bool compareTwoVectors(stage::Vec3 a, stage::Vec3 b);

 private:
  stage::Vec3 home() const;
  void drawSelf(bool on);
};

}  // namespace rhymes
