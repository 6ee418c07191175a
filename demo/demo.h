#pragma once
// A small showcase scene's behaviour: the star glides to where a finger lifts, and chimes.
#include "engine/core/component.h"
#include "engine/core/math.h"

#include <string>

namespace rhymes {

class DemoStar : public stage::Component {
 public:
  static void describe(stage::Describe<DemoStar>& d);

  float glideSpeed = 6;    // world units per second
  float spinSpeed = 30;    // degrees per second

  void start() override;
  void update() override;
  // Bound to the demo's button: back to the middle with a chime.
  void Recenter();

 private:
  void chime();
  stage::Vec3 target_;
};

// A button's way to another scene behind the loading screen.
class SceneLink : public stage::Component {
 public:
  static void describe(stage::Describe<SceneLink>& d);
  std::string scene;
  void Go();
};

void registerDemoTypes();

}  // namespace rhymes
