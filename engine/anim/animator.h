#pragma once
// Animator: runs an animator controller on its object, and the AnimationSystem that advances
// every animator in the frame's animate phase.
//
// Scene fields: "controller" (an AnimatorController asset path) and "speed" (default 1).
//
// Each frame, for each enabled animator on an active object (in creation order):
//   1. time advances by dt * state speed * animator speed; looping states wrap (both ways),
//      others stop at the clip's ends;
//   2. curves are sampled at the new time and applied to the object or the child at their path;
//   3. the keyed events crossed since the last frame fire, in playing order, each once per
//      crossing (a frame spanning several loops fires each once per loop, at most
//      kMaxEventsPerFrame in all), calling the operation on every component of the object;
//   4. transitions are checked ("any" ones first, then the state's own, in file order) and
//      the first that holds switches state at once: the new state starts at 0, or at its end
//      when the effective speed is negative, with its curves applied and the events keyed at
//      that time fired.
// A crossing counts the key time the playhead lands on, not the one it leaves, so a frame
// ending exactly on a key fires it once. The default state (or the one given to play()) is
// entered in the animator's first frame, which then also advances.
// normalizedTime() is the state's time over its length without wrapping: 2.25 is a quarter
// into the third loop; playing backwards from the end it runs from 1 down (below 0 when a
// looping state wraps). Re-enabling an animator restarts its default state; parameter values
// are kept.
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/anim/animation_clip.h"
#include "engine/anim/animator_controller.h"
#include "engine/core/assets.h"
#include "engine/core/component.h"
#include "engine/core/object.h"
#include "engine/core/world.h"

namespace stage {

class Animator : public Component {
 public:
  static constexpr int kMaxEventsPerFrame = 100;

  static void describe(Describe<Animator>& d);
  Animator();

  void onEnable() override;   // installs the world's AnimationSystem if needed
  void onDisable() override;

  // Parameters. An unknown name, or one of another type, logs a warning once per name and
  // does nothing (getters give 0/false). getBool also reads triggers.
  void setBool(std::string_view name, bool value);
  bool getBool(std::string_view name) const;
  void setInteger(std::string_view name, int value);
  int getInteger(std::string_view name) const;
  void setFloat(std::string_view name, float value);
  float getFloat(std::string_view name) const;
  // Sets a trigger; it stays set until a transition that names it fires, or resetTrigger.
  void setTrigger(std::string_view name);
  void resetTrigger(std::string_view name);
  bool hasParameter(std::string_view name) const;

  // The animator's speed multiplies every state's; negative plays backwards.
  float speed() const { return speed_; }
  void setSpeed(float speed);

  // "" before the first frame, without a controller, or with a controller without states.
  std::string currentStateName() const;
  float normalizedTime() const;
  // Switches to the state at once (no transition), at the normalised time given; the state
  // is entered in the next animate phase. An unknown state logs a warning once per name.
  void play(std::string_view stateName, float normalizedTime = 0);

  AnimatorController* controller() const { return controller_.get(); }
  // Replaces the controller: parameters take its defaults, and its default state starts.
  void setController(std::shared_ptr<AnimatorController> controller);

 private:
  friend class AnimationSystem;
  struct Slot {
    bool b = false;
    int i = 0;
    float f = 0;
  };

  // One frame of this animator (the animate phase).
  void tick(float dt);
  // Binds the parameters to the controller if it changed; false without a usable controller.
  bool bound() const;
  // The parameter of that name and type, or nullptr after warning once.
  Slot* slot(std::string_view name, ParameterType type, bool triggerReads = false) const;
  bool running() const;                        // still active, enabled and alive
  float effectiveSpeed() const;
  void enter(int state, double time);          // makes it current; nothing applied yet
  bool arrive();                               // applies curves and fires the events at the start
  bool advance(float dt);                      // false when the animator must stop this frame
  bool applyCurves();
  bool fireEvents(double from, double to);     // events crossed moving from 'from' to 'to'
  bool fire(const AnimationEvent& event);
  const AnimatorTransition* pickTransition() const;
  bool holds(const AnimatorTransition& t) const;
  SceneObject* target(const std::string& path);
  void warnOnce(const std::string& key, const std::string& text) const;
  std::string where() const;

  AssetRef<AnimatorController> controller_;
  float speed_ = 1;

  mutable std::shared_ptr<AnimatorController> boundTo_;
  mutable std::vector<Slot> params_;
  int state_ = -1;
  double time_ = 0;           // seconds into the state, unwrapped
  bool pendingEntry_ = true;  // the current state is entered at the next frame
  std::uint64_t generation_ = 0;  // bumped by every switch of state or controller
  std::uint64_t sequence_;        // creation order among animators
  std::unordered_map<std::string, Ref<SceneObject>> targets_;
  mutable std::set<std::string> warned_;
};

// Advances the world's animators in the animate phase. Owned by the world.
class AnimationSystem : public WorldSystem {
 public:
  void animate(float dt) override;
  // Enabled animators on active objects, as the next frame will see them.
  std::size_t animatorCount() const;

 private:
  friend class Animator;
  void add(Animator& a);
  void remove(Animator& a);
  std::vector<Ref<Animator>> animators_;  // by creation order
  std::vector<Ref<Animator>> walk_;       // this frame's list: changes wait for the next frame
};

// The world's AnimationSystem, added if the world has none yet.
AnimationSystem& installAnimation(World& world);

// Registers Animator and the loaders of AnimationClip ("*.clip.json") and AnimatorController
// ("*.controller.json") assets.
void registerAnimTypes();

}  // namespace stage
