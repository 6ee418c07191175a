#include "scenes/itsy_bitsy_spider/IBS_DragonFly.h"

#include <algorithm>
#include <cstdio>

#include "engine/anim/animator.h"
#include "engine/audio/audio_source.h"
#include "engine/core/describe.h"
#include "engine/core/log.h"
#include "engine/core/scene_object.h"
#include "engine/core/world.h"
#include "engine/physics/tap.h"
#include "engine/render/renderer.h"
#include "rhyme/characterTapScript.h"

namespace rhymes {
namespace {

std::string str(stage::Vec3 v) {
  char buf[96];
  std::snprintf(buf, sizeof buf, "(%.2f, %.2f, %.2f)", v.x, v.y, v.z);
  return buf;
}

stage::Vec3 lerpClamped(stage::Vec3 a, stage::Vec3 b, float f) {
  f = std::clamp(f, 0.0f, 1.0f);
  return a + (b - a) * f;
}

}  // namespace

// ---- IBS_DragonFly ----

void IBS_DragonFly::describe(stage::Describe<IBS_DragonFly>& d) {
  d.op("characterAnimationStarted", &IBS_DragonFly::characterAnimationStarted)
      .op("characterAnimationFinished", &IBS_DragonFly::characterAnimationFinished)
      .op("playAudio", &IBS_DragonFly::playAudio)
      .op("stopAudio", &IBS_DragonFly::stopAudio);
}

void IBS_DragonFly::awake() { anim = getComponent<stage::Animator>(); }

bool IBS_DragonFly::inGroup(const stage::SceneObject* hit) const {
  const stage::SceneObject* mine = object().parent();
  return hit && hit->compareTag("dragonfly") && hit->parent() && mine && hit->parent()->name() == mine->name();
}

void IBS_DragonFly::update() {
  stage::SceneObject* hit = stage::tappedObject();
  if (!inGroup(hit)) return;
  stage::logInfo(object().name());
  characterAnimationStarted();
  stage::logInfo("collider of :" + object().parent()->name());
}

void IBS_DragonFly::characterAnimationStarted() {
  if (auto* a = getComponent<stage::AudioSource>(); a && !a->isPlaying()) {
    a->setVolume(0.5f);
    a->play();
  }
  setTapParams(anim.get(), true, false);
}

void IBS_DragonFly::characterAnimationFinished() {
  stopAudio();
  setTapParams(anim.get(), false, true);
}

void IBS_DragonFly::playAudio() { stage::playOwnAudio(*this); }
void IBS_DragonFly::stopAudio() { stage::stopOwnAudio(*this); }

// ---- IBS_Dragonfly_Script ----

void IBS_Dragonfly_Script::describe(stage::Describe<IBS_Dragonfly_Script>& d) {
  d.field("startMarker", &IBS_Dragonfly_Script::startMarker)
      .field("speed", &IBS_Dragonfly_Script::speed)
      .op("characterAnimationStarted", &IBS_Dragonfly_Script::characterAnimationStarted)
      .op("waitForSometime", &IBS_Dragonfly_Script::waitForSometime)
      .op("reEntry", &IBS_Dragonfly_Script::reEntry)
      .state([](const IBS_Dragonfly_Script& c, stage::Json& j) {
        j["isObjectAnimating"] = c.isObjectAnimating;
        j["isObjectreachedTarget"] = c.isObjectreachedTarget;
        j["isWaiting"] = c.isWaiting;
      });
}

stage::Vec3 IBS_Dragonfly_Script::home() const {
  return startMarker ? startMarker->transform().position() : object().transform().position();
}

void IBS_Dragonfly_Script::awake() {
  if (!startMarker)
    stage::logWarning("IBS_Dragonfly_Script on '" + object().path() + "': no startMarker; its own place is home");
  const stage::Vec3 h = home();
  endMarker = h + stage::Vec3(-20, 5, 0);
  midMarker = h + stage::Vec3(10, 5, 0);
  startTime = stage::time().time;
  journeyLength = stage::Vec3::distance(h, endMarker);
}

void IBS_Dragonfly_Script::characterAnimationStarted() { isObjectAnimating = true; }

bool IBS_Dragonfly_Script::compareTwoVectors(stage::Vec3 a, stage::Vec3 b) {
  const stage::Vec3 d = a - b;
  const stage::Vec3 tolerance = a * 0.01f;
  return d.x * d.x + d.y * d.y + d.z * d.z <= tolerance.x * tolerance.x + tolerance.y * tolerance.y +
                                                  tolerance.z * tolerance.z;
}

void IBS_Dragonfly_Script::update() {
  if (stage::tapHits(object().name())) isObjectAnimating = true;
  if (!isObjectAnimating) return;
  const float f = static_cast<float>((stage::time().time - startTime) * speed / journeyLength);
  stage::Transform& t = object().transform();
  if (!isObjectreachedTarget) {
    t.setPosition(lerpClamped(home(), endMarker, f));
    if (compareTwoVectors(t.position(), endMarker)) {
      stage::logInfo("reset to new pos " + str(t.position()));
      drawSelf(false);
      startTask("waitForSometime");
    }
    return;
  }
  if (isWaiting) return;
  stage::logInfo("isObjectAnimating new pos " + str(t.position()));
  t.setPosition(lerpClamped(midMarker, home(), f));
  if (compareTwoVectors(t.position(), home())) stage::logInfo("reached new pos " + str(t.position()));
}

stage::Task IBS_Dragonfly_Script::waitForSometime() {
  isWaiting = true;
  isObjectreachedTarget = true;
  co_await stage::seconds(10);
  reEntry();
}

void IBS_Dragonfly_Script::reEntry() {
  stage::logInfo("reEntry");
  drawSelf(false);
  for (auto* r : object().getComponentsInChildren<stage::Renderer>(true)) r->setEnabled(true);
  isObjectreachedTarget = true;
  isWaiting = false;
}

void IBS_Dragonfly_Script::drawSelf(bool on) {
  if (auto* r = getComponent<stage::Renderer>()) r->setEnabled(on);
}

}  // namespace rhymes
