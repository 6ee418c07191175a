#pragma once
// The scene's animals and the well: a tap starts a reaction on the object's controller and
// the clip's end callback ends it. The sheep's head follows its body.
#include "engine/core/component.h"
#include "engine/core/object.h"

namespace stage {
class Animator;
}

namespace rhymes {

// Any object named "goat" starts it. The reaction spans cycles: every fifth completed cycle
// ends it, and since `count` starts at 4 the first reaction after the scene starts ends after one.
class jaj_Goat : public stage::Component {
 public:
  static void describe(stage::Describe<jaj_Goat>& d);
  stage::Ref<stage::Animator> anim;
  int count = 4;

  void awake() override;
  void update() override;
  void goatAnimationComplete();
};

// Any object named "cow" starts it; its sound restarts from the beginning on every tap.
class jaj_cow : public stage::Component {
 public:
  static void describe(stage::Describe<jaj_cow>& d);
  stage::Ref<stage::Animator> anim;

  void awake() override;
  void update() override;
  void isCowAnimationFinished();
};

// The sheep's head: no tap of its own, driven by the body.
class jaj_sheep2_headScript : public stage::Component {
 public:
  static void describe(stage::Describe<jaj_sheep2_headScript>& d);
  stage::Ref<stage::Animator> anim;

  void awake() override;
  void startAnimating();
  void characterAnimationFinished();
};

// The sheep's body: a tap on it starts the body and the head of "sheep2_head".
class jaj_sheep2_bodyScript : public stage::Component {
 public:
  static void describe(stage::Describe<jaj_sheep2_bodyScript>& d);
  stage::Ref<stage::Animator> anim;
  stage::Ref<jaj_sheep2_headScript> headScript;

  void awake() override;
  void update() override;
  void characterAnimationFinished();
};

class jaj_well : public stage::Component {
 public:
  static void describe(stage::Describe<jaj_well>& d);
  stage::Ref<stage::Animator> anim;

  void awake() override;
  void update() override;
  void wellAnimationFinished();
};

}  // namespace rhymes
