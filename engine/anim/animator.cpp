/*
 * Plays a controller's states: the system ticks running animators in creation order, and a tick
 * enters a pending state, moves the unwrapped time_, applies curves, fires crossed events and then
 * looks for one transition. The controller is bound lazily into boundTo_, with params_ as a
 * parallel list of values and state_ as an index into its states. Events and activation hooks can
 * switch state, replace the controller or disable the animator in mid-tick. The steps therefore
 * compare generation_ with a saved copy after such calls and give up the rest of the frame when it
 * has moved.
 */
#include "engine/anim/animator.h"

#include <algorithm>
#include <cmath>

#include "engine/anim/anim_file.h"
#include "engine/core/describe.h"
#include "engine/core/log.h"
#include "engine/render/renderer.h"

namespace stage {
namespace {

std::uint64_t nextAnimatorSequence = 1;

// Exit times compare against accumulated float deltas: a hair short still counts.
constexpr double kExitSlack = 1e-6;

// Where a state's unwrapped time lies in its clip: within [0, length] as it is (so the end of
// a loop reads as the end), otherwise wrapped for loops and clamped for the rest.
double clipPosition(const AnimatorState& s, double t) {
  const double len = s.length();
  if (len <= 0) return 0;
  if (t >= 0 && t <= len) return t;
  if (!s.loops()) return std::clamp(t, 0.0, len);
  // With a length of 1.5, a looping state at 3.25 reads 0.25. At -0.5 it reads 1.0, because fmod
  // keeps the sign and the negative remainder is lifted by one length.
  double p = std::fmod(t, len);
  if (p < 0) p += len;
  return p;
}

}  // namespace

// ---- description ----

void Animator::describe(Describe<Animator>& d) {
  d.field("controller", &Animator::controller_)
      .field("speed", &Animator::speed_)
      .state([](const Animator& a, Json& j) {
        const std::string state = a.currentStateName();
        j["state"] = state.empty() ? Json(nullptr) : Json(state);
        j["normalizedTime"] = a.normalizedTime();
        j["speed"] = a.speed_;
        Json params = Json::object();
        // bound() first brings params_ in line with the controller, so index i is valid in both
        // lists. A trigger shows as true while it is set and not yet consumed.
        if (a.bound()) {
          const auto& defs = a.boundTo_->parameters;
          for (std::size_t i = 0; i < defs.size(); ++i) {
            const Slot& s = a.params_[i];
            switch (defs[i].type) {
              case ParameterType::Bool:
              case ParameterType::Trigger: params[defs[i].name] = s.b; break;
              case ParameterType::Int: params[defs[i].name] = s.i; break;
              case ParameterType::Float: params[defs[i].name] = s.f; break;
            }
          }
        }
        j["parameters"] = std::move(params);
      });
}

Animator::Animator() : sequence_(nextAnimatorSequence++) {}

void Animator::onEnable() { installAnimation(world()).add(*this); }

// Looks the system up instead of installing one, since a world without it has no list to leave.
// Raising generation_ also stops a tick in progress when one of its own events or curves did the
// disabling.
void Animator::onDisable() {
  if (AnimationSystem* s = world().system<AnimationSystem>()) s->remove(*this);
  // The next enable starts over from the default state (unless play() says otherwise first).
  state_ = -1;
  pendingEntry_ = true;
  ++generation_;
}

std::string Animator::where() const { return "Animator on '" + object().path() + "'"; }

void Animator::warnOnce(const std::string& key, const std::string& text) const {
  if (warned_.insert(key).second) logWarning(text);
}

bool Animator::running() const {
  return !destroyed() && !object().destroyed() && isActiveAndEnabled();
}

// ---- parameters ----

bool Animator::bound() const {
  // Rebinding goes by asset pointer, so values survive while the pointer stays the same. params_
  // is rebuilt in the order of the controller's parameters, which lets the index from
  // findParameter address both lists.
  if (controller_.asset != boundTo_) {
    boundTo_ = controller_.asset;
    params_.clear();
    if (boundTo_)
      for (const auto& p : boundTo_->parameters) params_.push_back({p.defaultBool, p.defaultInt, p.defaultFloat});
  }
  return static_cast<bool>(boundTo_);
}

// The result points into params_ and is good only until the next rebinding. Types must match
// exactly, except that triggerReads lets getBool read a trigger; setBool on a trigger is refused.
// The failures share one key per name, so whichever comes first is the one logged.
Animator::Slot* Animator::slot(std::string_view name, ParameterType type, bool triggerReads) const {
  if (!bound()) {
    warnOnce("param:" + std::string(name), where() + ": no controller, so no parameter '" + std::string(name) + "'");
    return nullptr;
  }
  const int index = boundTo_->findParameter(name);
  if (index < 0) {
    warnOnce("param:" + std::string(name),
             where() + ": controller '" + boundTo_->path + "' has no parameter '" + std::string(name) + "'");
    return nullptr;
  }
  const ParameterType actual = boundTo_->parameters[static_cast<std::size_t>(index)].type;
  if (actual != type && !(triggerReads && actual == ParameterType::Trigger)) {
    warnOnce("param:" + std::string(name), where() + ": parameter '" + std::string(name) + "' is " +
                                               parameterTypeName(actual) + ", not " + parameterTypeName(type));
    return nullptr;
  }
  return &params_[static_cast<std::size_t>(index)];
}

void Animator::setBool(std::string_view name, bool value) {
  if (Slot* s = slot(name, ParameterType::Bool)) s->b = value;
}
bool Animator::getBool(std::string_view name) const {
  const Slot* s = slot(name, ParameterType::Bool, true);
  return s && s->b;
}
void Animator::setInteger(std::string_view name, int value) {
  if (Slot* s = slot(name, ParameterType::Int)) s->i = value;
}
int Animator::getInteger(std::string_view name) const {
  const Slot* s = slot(name, ParameterType::Int);
  return s ? s->i : 0;
}
void Animator::setFloat(std::string_view name, float value) {
  if (Slot* s = slot(name, ParameterType::Float)) s->f = value;
}
float Animator::getFloat(std::string_view name) const {
  const Slot* s = slot(name, ParameterType::Float);
  return s ? s->f : 0.0f;
}
void Animator::setTrigger(std::string_view name) {
  if (Slot* s = slot(name, ParameterType::Trigger)) s->b = true;
}
void Animator::resetTrigger(std::string_view name) {
  if (Slot* s = slot(name, ParameterType::Trigger)) s->b = false;
}
bool Animator::hasParameter(std::string_view name) const { return bound() && boundTo_->findParameter(name) >= 0; }

// ---- playback from code ----

void Animator::setSpeed(float speed) {
  // An infinite or NaN speed would flow into time_ at the next advance, so the old speed is kept.
  // Zero and negative values are accepted.
  if (!std::isfinite(speed)) {
    logWarning(where() + ": setSpeed(" + anim_file::number(speed) + ") ignored; the speed stays " +
               anim_file::number(speed_));
    return;
  }
  speed_ = speed;
}

std::string Animator::currentStateName() const {
  if (!bound() || state_ < 0 || static_cast<std::size_t>(state_) >= boundTo_->states.size()) return {};
  return boundTo_->states[static_cast<std::size_t>(state_)].name;
}

float Animator::normalizedTime() const {
  if (!bound() || state_ < 0 || static_cast<std::size_t>(state_) >= boundTo_->states.size()) return 0;
  const double len = boundTo_->states[static_cast<std::size_t>(state_)].length();
  return len > 0 ? static_cast<float>(time_ / len) : 1.0f;
}

// Only records the switch, so currentStateName() changes at once while curves and entry events
// wait for the next tick. Called from an event, it also ends the current tick, because the
// generation moves. In a looping 2 s state a normalizedTime of 1.25 becomes 2.5 s; without looping
// it is clamped to 1 and becomes 2 s.
void Animator::play(std::string_view stateName, float normalizedTime) {
  const int index = bound() ? boundTo_->findState(stateName) : -1;
  if (index < 0) {
    warnOnce("state:" + std::string(stateName), where() + ": play('" + std::string(stateName) + "'): " +
                                                    (boundTo_ ? "controller '" + boundTo_->path + "' has no such state"
                                                              : std::string("no controller")));
    return;
  }
  const AnimatorState& s = boundTo_->states[static_cast<std::size_t>(index)];
  double nt = std::isfinite(normalizedTime) ? normalizedTime : 0.0;
  if (!s.loops()) nt = std::clamp(nt, 0.0, 1.0);
  enter(index, nt * s.length());
}

void Animator::setController(std::shared_ptr<AnimatorController> controller) {
  // The path is copied before the move empties the pointer. The final bound() releases the old
  // controller now instead of at the next call.
  controller_.path = controller ? controller->path : std::string();
  controller_.asset = std::move(controller);
  targets_.clear();
  state_ = -1;
  pendingEntry_ = true;
  ++generation_;
  bound();
}

// ---- the frame ----

float Animator::effectiveSpeed() const {
  // Needs a bound controller and a valid state_. Two negative factors play forwards: state speed
  // -2 with animator speed -0.5 gives 1.
  return boundTo_->states[static_cast<std::size_t>(state_)].speed * speed_;
}

void Animator::enter(int state, double time) {
  state_ = state;
  time_ = time;
  pendingEntry_ = true;
  ++generation_;
}

void Animator::tick(float dt) {
  if (!bound() || boundTo_->states.empty()) return;
  // Events may replace the controller: keep this one (and its clips) alive for the frame.
  const std::shared_ptr<AnimatorController> keep = boundTo_;
  // No state, or an index past the list, means starting with the default one. Backward play starts
  // at the end: with speed -1 and a 2 s clip, time_ begins at 2.
  if (state_ < 0 || static_cast<std::size_t>(state_) >= keep->states.size()) {
    const int first = keep->defaultState;
    state_ = first;  // effectiveSpeed reads the state being entered
    enter(first, effectiveSpeed() < 0 ? keep->states[static_cast<std::size_t>(first)].length() : 0.0);
  }
  // Saved after the default state is entered, since enter() raises the number itself and would
  // look like an interruption.
  std::uint64_t gen = generation_;
  if (pendingEntry_) {
    // Cleared before arrive(), so a play() made by an entry event can set it again and have its
    // state entered next frame.
    pendingEntry_ = false;
    if (!arrive() || generation_ != gen) return;
  }
  if (!advance(dt) || generation_ != gen) return;

  const AnimatorTransition* t = pickTransition();
  if (!t) return;
  // Triggers are reset before the new state's entry events run, so a setTrigger() made by one of
  // those is kept for a later check.
  for (const auto& c : t->conditions)
    if (keep->parameters[static_cast<std::size_t>(c.parameter)].type == ParameterType::Trigger)
      params_[static_cast<std::size_t>(c.parameter)].b = false;
  // state_ is set ahead of enter() because effectiveSpeed() in the argument must read the new
  // state's speed. Entry happens right here, so the pending flag is dropped again, and the new
  // state first advances in the next tick.
  state_ = t->to;
  enter(t->to, effectiveSpeed() < 0 ? keep->states[static_cast<std::size_t>(t->to)].length() : 0.0);
  pendingEntry_ = false;
  arrive();
}

// Fires the events keyed exactly at the entry time, which advance() would miss because it leaves
// out the time it starts from. Exact comparison works for entries at 0 or at the length, since
// float times convert to double unchanged. Entering a loop at 0 fires a key at 0 but not one at
// the end.
bool Animator::arrive() {
  const std::uint64_t gen = generation_;
  if (!applyCurves() || generation_ != gen) return false;
  const AnimatorState& s = boundTo_->states[static_cast<std::size_t>(state_)];
  if (!s.clip) return true;
  const double at = clipPosition(s, time_);
  int fired = 0;
  for (const auto& e : s.clip->events) {
    if (static_cast<double>(e.time) != at) continue;
    if (++fired > kMaxEventsPerFrame) break;
    if (!fire(e) || generation_ != gen) return false;
  }
  return true;
}

bool Animator::advance(float dt) {
  const AnimatorState& s = boundTo_->states[static_cast<std::size_t>(state_)];
  const double from = time_;
  // With a length of 1.5 and no loop, moving from 1.4 by 0.25 stops at 1.5. Looping time stays
  // unwrapped so that normalizedTime() and exit times can count passes.
  double to = from + static_cast<double>(dt) * effectiveSpeed();
  if (!s.loops()) to = std::clamp(to, 0.0, static_cast<double>(s.length()));
  time_ = to;
  const std::uint64_t gen = generation_;
  if (!applyCurves() || generation_ != gen) return false;
  // A state resting at its end crosses no keys, but true still lets tick() check transitions, so a
  // later parameter change can leave it.
  if (to == from) return true;
  return fireEvents(from, to);
}

bool Animator::fireEvents(double from, double to) {
  const AnimatorState& s = boundTo_->states[static_cast<std::size_t>(state_)];
  if (!s.clip || s.clip->events.empty()) return true;
  const auto& events = s.clip->events;
  const std::uint64_t gen = generation_;
  const double len = s.length();
  // Non-looping states stay within one pass; loops visit each pass the frame touches.
  long long firstPass = 0, lastPass = 0;
  if (s.loops()) {
    // A key at the length coincides with the start of the next pass, so moving backwards onto a
    // boundary needs the pass below too. With a length of 1.5, going from 1.25 to 3.25 visits
    // passes -1 to 2; keys at 0.5 and 1.5 then fire at 1.5, 2.0 and 3.0, and the crossing test
    // rejects the rest.
    firstPass = static_cast<long long>(std::floor(std::min(from, to) / len)) - 1;
    lastPass = static_cast<long long>(std::floor(std::max(from, to) / len));
  }
  int fired = 0;
  auto one = [&](const AnimationEvent& e, double at) {
    // The key the playhead lands on counts, the one it leaves does not.
    const bool crossed = to > from ? (at > from && at <= to) : (at >= to && at < from);
    if (!crossed) return true;
    if (fired >= kMaxEventsPerFrame) {
      warnOnce("cap", where() + ": more than " + std::to_string(kMaxEventsPerFrame) +
                          " animation events in one frame; the rest were skipped");
      return false;
    }
    ++fired;
    return fire(e) && generation_ == gen;
  };
  if (to > from) {
    for (long long n = firstPass; n <= lastPass; ++n)
      for (const auto& e : events)
        if (!one(e, static_cast<double>(n) * len + e.time)) return false;
  } else {
    for (long long n = lastPass; n >= firstPass; --n)
      for (auto it = events.rbegin(); it != events.rend(); ++it)
        if (!one(*it, static_cast<double>(n) * len + it->time)) return false;
  }
  return true;
}

bool Animator::fire(const AnimationEvent& e) {
  // The clip is taken before the call, because the called operation may change state_; the
  // controller held by tick() keeps it alive. Missing receivers are remembered in the clip, so
  // animators sharing it warn once between them.
  const AnimationClip& clip = *boundTo_->states[static_cast<std::size_t>(state_)].clip;
  if (object().callOnComponents(e.function, e.arg) == 0 && clip.firstMissingReceiver(e.function))
    logWarning("Animation clip '" + clip.path + "': event '" + e.function + "' at " + anim_file::number(e.time) +
               " s: no component on '" + object().path() + "' has that operation");
  return running();
}

SceneObject* Animator::target(const std::string& path) {
  if (path.empty()) return &object();
  auto it = targets_.find(path);
  // A cached child is used while it is alive and still below this object; otherwise the path is
  // looked up again.
  if (it != targets_.end()) {
    SceneObject* o = it->second.get();
    if (o && !o->destroyed() && o->isDescendantOf(&object())) return o;
  }
  SceneObject* o = object().child(path);
  if (!o) {
    warnOnce("path:" + path, where() + ": no child '" + path + "' for the curves of clip '" +
                                 boundTo_->states[static_cast<std::size_t>(state_)].clipPath + "'; they are skipped");
    targets_.erase(path);
    return nullptr;
  }
  targets_[path] = o;
  return o;
}

bool Animator::applyCurves() {
  const AnimatorState& s = boundTo_->states[static_cast<std::size_t>(state_)];
  if (!s.clip) return true;
  const AnimationClip& clip = *s.clip;
  const float at = static_cast<float>(clipPosition(s, time_));
  const std::uint64_t gen = generation_;
  for (const auto& c : clip.curves) {
    SceneObject* o = target(c.path);
    if (!o) continue;
    const float v = c.sample(at);
    Transform& t = o->transform();
    auto missing = [&](const char* component) {
      warnOnce("component:" + c.path + ":" + component,
               where() + ": clip '" + clip.path + "' animates '" + curvePropertyName(c.property) + "' of '" +
                   o->path() + "', which has no " + component);
    };
    switch (c.property) {
      // The vector is read, changed on one axis and written back, so axes without a curve keep
      // their values.
      case CurveProperty::PositionX: { Vec3 p = t.localPosition(); p.x = v; t.setLocalPosition(p); break; }
      case CurveProperty::PositionY: { Vec3 p = t.localPosition(); p.y = v; t.setLocalPosition(p); break; }
      case CurveProperty::PositionZ: { Vec3 p = t.localPosition(); p.z = v; t.setLocalPosition(p); break; }
      case CurveProperty::Rotation: t.setLocalRotation(v); break;
      case CurveProperty::ScaleX: { Vec3 k = t.localScale(); k.x = v; t.setLocalScale(k); break; }
      case CurveProperty::ScaleY: { Vec3 k = t.localScale(); k.y = v; t.setLocalScale(k); break; }
      case CurveProperty::ColorR:
      case CurveProperty::ColorG:
      case CurveProperty::ColorB:
      case CurveProperty::ColorA:
      case CurveProperty::Opacity: {
        auto* r = o->getComponent<SpriteRenderer>();
        if (!r) {
          missing("SpriteRenderer");
          break;
        }
        // ColorA and Opacity both write alpha; when a clip has both for one target, the later
        // curve wins.
        switch (c.property) {
          case CurveProperty::ColorR: r->color.r = v; break;
          case CurveProperty::ColorG: r->color.g = v; break;
          case CurveProperty::ColorB: r->color.b = v; break;
          default: r->color.a = v; break;
        }
        break;
      }
      case CurveProperty::Sprite: {
        auto* r = o->getComponent<SpriteRenderer>();
        if (!r) {
          missing("SpriteRenderer");
          break;
        }
        // The sampled value is an index into the curve's own sprites, held within the list at both
        // ends.
        const auto index = static_cast<std::size_t>(std::max(0.0f, v));
        const auto& sprite = c.sprites[std::min(index, c.sprites.size() - 1)];
        if (r->sprite.asset != sprite) r->setSprite(sprite);
        break;
      }
      case CurveProperty::Active:
        // Activation runs other components' hooks, which may do anything to this animator.
        if (o->activeSelf() != (v >= 0.5f)) {
          // Reached on a change of the flag, so hooks run at the flip and not in each frame.
          // Returning false keeps the remaining curves and events from running on an animator that
          // was stopped or switched.
          o->setActive(v >= 0.5f);
          if (!running() || generation_ != gen) return false;
        }
        break;
      case CurveProperty::RendererEnabled: {
        auto* r = o->getComponent<Renderer>();
        if (!r) {
          missing("Renderer");
          break;
        }
        if (r->enabled() != (v >= 0.5f)) {
          r->setEnabled(v >= 0.5f);
          if (!running() || generation_ != gen) return false;
        }
        break;
      }
    }
  }
  return true;
}

// ---- transitions ----

bool Animator::holds(const AnimatorTransition& t) const {
  // With neither an exit time nor conditions, a transition holds as soon as it is checked.
  if (t.exitTime) {
    const AnimatorState& s = boundTo_->states[static_cast<std::size_t>(state_)];
    const double len = s.length();
    // The share played in the playing direction: backwards in a 2 s state, time 0.5 gives 1 - 0.25
    // = 0.75. Loops go past 1, so an exit time of 2.5 waits for the middle of the third pass. A
    // zero-length state counts as fully played.
    double played = 1;
    if (len > 0) {
      const double nt = time_ / len;
      played = effectiveSpeed() < 0 ? 1 - nt : nt;
    }
    if (played + kExitSlack < *t.exitTime) return false;
  }
  for (const auto& c : t.conditions) {
    const Slot& v = params_[static_cast<std::size_t>(c.parameter)];
    bool ok = false;
    switch (boundTo_->parameters[static_cast<std::size_t>(c.parameter)].type) {
      case ParameterType::Bool:
      case ParameterType::Trigger: ok = c.mode == ConditionMode::False ? !v.b : v.b; break;
      case ParameterType::Int:
        switch (c.mode) {
          case ConditionMode::Greater: ok = v.i > c.value; break;
          case ConditionMode::Less: ok = v.i < c.value; break;
          case ConditionMode::Equals: ok = v.i == c.value; break;
          case ConditionMode::NotEquals: ok = v.i != c.value; break;
          default: break;
        }
        break;
      case ParameterType::Float:
        // Anything but Greater is taken as Less here; readCondition lets no other mode through for
        // floats.
        ok = c.mode == ConditionMode::Greater ? v.f > c.value : v.f < c.value;
        break;
    }
    if (!ok) return false;
  }
  return true;
}

const AnimatorTransition* Animator::pickTransition() const {
  // The first pass takes transitions from -1, which is how readTransition stores "any"; the second
  // takes the current state's own. Skipping a switch to the current state keeps an "any"
  // transition on a lasting bool from restarting its target frame after frame.
  for (int pass = 0; pass < 2; ++pass) {
    const int from = pass == 0 ? -1 : state_;
    for (const auto& t : boundTo_->transitions) {
      if (t.from != from) continue;
      if (t.to == state_ && !t.canTransitionToSelf) continue;
      if (holds(t)) return &t;
    }
  }
  return nullptr;
}

// ---- the system ----

void AnimationSystem::add(Animator& a) {
  // Dead references go first because the search below reads through the entries, and an earlier
  // entry of this animator goes so that it is listed once. Inserting before the first larger
  // number keeps creation order: adding 2 to 1 and 4 gives 1, 2, 4.
  std::erase_if(animators_, [&](const Ref<Animator>& r) { return !r || r.get() == &a; });
  auto at = std::find_if(animators_.begin(), animators_.end(),
                         [&](const Ref<Animator>& r) { return r->sequence_ > a.sequence_; });
  animators_.insert(at, Ref<Animator>(&a));
}

void AnimationSystem::remove(Animator& a) {
  std::erase_if(animators_, [&](const Ref<Animator>& r) { return !r || r.get() == &a; });
}

void AnimationSystem::animate(float dt) {
  // Walks a copy, since a tick can enable or disable animators and so change animators_ under the
  // loop. One that is disabled or destroyed during the walk is caught by the test before its tick.
  walk_.assign(animators_.begin(), animators_.end());
  for (const auto& r : walk_) {
    Animator* a = r.get();
    if (a && a->running()) a->tick(dt);
  }
  walk_.clear();
}

std::size_t AnimationSystem::animatorCount() const {
  return static_cast<std::size_t>(
      std::count_if(animators_.begin(), animators_.end(), [](const Ref<Animator>& r) { return r && r->running(); }));
}

AnimationSystem& installAnimation(World& world) {
  if (AnimationSystem* s = world.system<AnimationSystem>()) return *s;
  return *world.addSystem(std::make_unique<AnimationSystem>());
}

void registerAnimTypes() {
  Registry::global().add<Animator>("Animator");
  // Reading a controller also loads its states' clips through Assets, so controllers with clips
  // depend on this loader too.
  Assets::setLoader<AnimationClip>(&AnimationClip::load);
  Assets::setLoader<AnimatorController>(&AnimatorController::load);
}

}  // namespace stage
