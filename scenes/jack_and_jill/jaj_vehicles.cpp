#include "scenes/jack_and_jill/jaj_vehicles.h"

#include "engine/anim/animator.h"
#include "engine/audio/audio_source.h"
#include "engine/core/describe.h"
#include "engine/render/camera.h"
#include "engine/render/renderer.h"
#include "engine/physics/tap.h"

namespace rhymes {

namespace {

// One leg's parameters, in the order they are set: tapped, leg 1 done, leg 2 done, speed.
struct LegNames {
  const char* tapped;
  const char* move1Finished;
  const char* move2Finished;
  const char* speed;
};
constexpr LegNames kPlane{"isPlaneTapped", "isPlaneMove1Finished", "isPlaneMove2Finished", "maxSpeed"};
constexpr LegNames kBalloon{"isAirBalloonTapped", "isMove1Finished", "isMove2Finished", "moveSpeed"};

void setLeg(stage::Animator* a, const LegNames& n, bool tapped, bool done1, bool done2, float speed) {
  if (!a) return;
  a->setBool(n.tapped, tapped);
  a->setBool(n.move1Finished, done1);
  a->setBool(n.move2Finished, done2);
  a->setFloat(n.speed, speed);
}

void setRendering(stage::SceneObject& o, bool on) {
  if (auto* r = o.getComponent<stage::Renderer>()) r->setEnabled(on);
}

}  // namespace

// ---- jaj_bus ----

void jaj_bus::describe(stage::Describe<jaj_bus>& d) {
  d.op("busAnimFinished", &jaj_bus::busAnimFinished)
      .op("busOutOfScreen", &jaj_bus::busOutOfScreen)
      .op("busInsideTheScreen", &jaj_bus::busInsideTheScreen);
}

void jaj_bus::awake() { anim = getComponent<stage::Animator>(); }

void jaj_bus::update() {
  if (!stage::tapHits("bus") || !anim) return;
  anim->setBool("isBusTapped", true);
  anim->setBool("isBusAnimFinished", false);
}

void jaj_bus::busAnimFinished() {
  if (!anim) return;
  anim->setBool("isBusTapped", false);
  anim->setBool("isBusAnimFinished", true);
}

void jaj_bus::busOutOfScreen() { setRendering(object(), false); }
void jaj_bus::busInsideTheScreen() { setRendering(object(), true); }

// ---- jaj_plane ----

void jaj_plane::describe(stage::Describe<jaj_plane>& d) {
  d.field("camera", &jaj_plane::camera)
      .op("planeMove1Started", &jaj_plane::planeMove1Started)
      .op("planeMove1Finished", &jaj_plane::planeMove1Finished)
      .op("planeMove2Started", &jaj_plane::planeMove2Started)
      .op("planeMove2Finished", &jaj_plane::planeMove2Finished)
      .op("playAudio", &jaj_plane::playAudio)
      .op("stopAudio", &jaj_plane::stopAudio);
}

void jaj_plane::awake() {
  anim = getComponent<stage::Animator>();
  if (!camera) camera = stage::Camera::main();
}

void jaj_plane::update() {
  if (stage::tapHits("plane", camera.get())) planeMove1Started();
}

void jaj_plane::planeMove1Started() {
  playAudio();
  setLeg(anim.get(), kPlane, true, false, false, 0);
}

void jaj_plane::planeMove1Finished() {
  stopAudio();
  setLeg(anim.get(), kPlane, true, true, false, 0.6f);
}

void jaj_plane::planeMove2Started() { playAudio(); }

void jaj_plane::planeMove2Finished() {
  stopAudio();
  setLeg(anim.get(), kPlane, false, true, true, 0);
}

void jaj_plane::playAudio() { stage::playOwnAudio(*this); }
void jaj_plane::stopAudio() { stage::stopOwnAudio(*this); }

// ---- jaj_hotAirBalloon ----

void jaj_hotAirBalloon::describe(stage::Describe<jaj_hotAirBalloon>& d) {
  d.op("balloonMoveStarted", &jaj_hotAirBalloon::balloonMoveStarted)
      .op("balloonMove1Finished", &jaj_hotAirBalloon::balloonMove1Finished)
      .op("balloonMove2Started", &jaj_hotAirBalloon::balloonMove2Started)
      .op("balloonMove2Finished", &jaj_hotAirBalloon::balloonMove2Finished)
      .op("playAudio", &jaj_hotAirBalloon::playAudio)
      .op("stopAudio", &jaj_hotAirBalloon::stopAudio);
}

void jaj_hotAirBalloon::awake() {
  anim = getComponent<stage::Animator>();
  camera = stage::Camera::main();
}

void jaj_hotAirBalloon::update() {
  if (stage::tapHits(object().name(), camera.get())) balloonMoveStarted();
}

void jaj_hotAirBalloon::balloonMoveStarted() {
  playAudio();
  setLeg(anim.get(), kBalloon, true, false, false, 0);
}

void jaj_hotAirBalloon::balloonMove1Finished() {
  stopAudio();
  setLeg(anim.get(), kBalloon, true, true, false, 0.6f);
}

void jaj_hotAirBalloon::balloonMove2Started() { playAudio(); }

void jaj_hotAirBalloon::balloonMove2Finished() {
  stopAudio();
  setLeg(anim.get(), kBalloon, false, true, true, 0);
}

void jaj_hotAirBalloon::playAudio() { stage::playOwnAudio(*this); }
void jaj_hotAirBalloon::stopAudio() { stage::stopOwnAudio(*this); }

}  // namespace rhymes
