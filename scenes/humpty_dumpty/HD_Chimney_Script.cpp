#include "scenes/humpty_dumpty/HD_Chimney_Script.h"

#include "engine/anim/animator.h"
#include "engine/audio/audio_source.h"
#include "engine/core/describe.h"
#include "engine/core/log.h"
#include "engine/core/world.h"
#include "engine/render/particles.h"
#include "engine/physics/tap.h"
#include "rhyme/characterTapScript.h"

namespace rhymes {

void HD_Chimney_Script::describe(stage::Describe<HD_Chimney_Script>& d) {
  d.field("colorArray", &HD_Chimney_Script::colorArray)
      .field("counter", &HD_Chimney_Script::counter)
      .op("changeParticleColor", &HD_Chimney_Script::changeParticleColor)
      .op("characterAnimationStarted", &HD_Chimney_Script::characterAnimationStarted)
      .op("characterAnimationFinished", &HD_Chimney_Script::characterAnimationFinished)
      .op("playAudio", &HD_Chimney_Script::playAudio)
      .op("stopAudio", &HD_Chimney_Script::stopAudio)
      .state([](const HD_Chimney_Script& c, stage::Json& j) {
        j["isAnimating"] = c.isAnimating;
        j["colors"] = c.colorArray.size();
      });
}

void HD_Chimney_Script::awake() {
  anim = getComponent<stage::Animator>();
  if (stage::SceneObject* smoke = stage::find("house_smoke")) particles = smoke->getComponent<stage::ParticleSystem>();
  if (!particles) stage::logWarning("HD_Chimney_Script: no \"house_smoke\" particle effect; taps change no colour");
  colorArray.push_back({0, 0, 1, 1});                          // blue
  colorArray.push_back({1, 0, 0, 1});                          // red
  colorArray.push_back({0, 1, 0, 1});                          // green
  colorArray.push_back({1, 235.0f / 255, 4.0f / 255, 1});      // yellow
  colorArray.push_back({0, 1, 1, 1});                          // cyan
}

void HD_Chimney_Script::update() {
  if (!stage::tapHits(object().name())) return;
  if (!isAnimating) changeParticleColor();
  characterAnimationStarted();
}

void HD_Chimney_Script::changeParticleColor() {
  ++counter;
  if (counter > static_cast<int>(colorArray.size()) - 1) counter = 0;
  // A designer counter outside the list is brought back into it rather than read past its end.
  if (counter < 0) counter = 0;
  if (particles && !colorArray.empty()) particles->setStartColor(colorArray[counter]);
  playAudio();
}

void HD_Chimney_Script::characterAnimationStarted() {
  setTapParams(anim.get(), true, false);
  isAnimating = true;
}

void HD_Chimney_Script::characterAnimationFinished() {
  setTapParams(anim.get(), false, true);
  isAnimating = false;
}

void HD_Chimney_Script::playAudio() { stage::playOwnAudio(*this); }
void HD_Chimney_Script::stopAudio() { stage::stopOwnAudio(*this); }

}  // namespace rhymes
