#include "scenes/its_raining/IR_Cloud_Script.h"

#include "engine/audio/audio_source.h"
#include "engine/core/describe.h"
#include "engine/render/renderer.h"
#include "engine/physics/tap.h"

namespace rhymes {

void IR_Cloud_Script::describe(stage::Describe<IR_Cloud_Script>& d) {
  d.field("normal_Image", &IR_Cloud_Script::normal_Image)
      .field("Tap_Image", &IR_Cloud_Script::Tap_Image)
      .op("characterAnimationStarted", &IR_Cloud_Script::characterAnimationStarted)
      .op("characterAnimationFinished", &IR_Cloud_Script::characterAnimationFinished)
      .op("animateCurrentObject", &IR_Cloud_Script::animateCurrentObject)
      .op("Waiting", &IR_Cloud_Script::Waiting)
      .op("playAudio", &IR_Cloud_Script::playAudio)
      .op("stopAudio", &IR_Cloud_Script::stopAudio)
      .state([](const IR_Cloud_Script& c, stage::Json& j) {
        j["counter"] = c.counter;
        j["timeCount"] = c.timeCount;
        j["animatingObject"] = c.animatingObject;
      });
}

void IR_Cloud_Script::awake() {
  show(normal_Image);
  SpriteArray = {normal_Image, Tap_Image, normal_Image, Tap_Image, normal_Image};
  timeArray.assign(5, 0.1f);
}

void IR_Cloud_Script::update() {
  if (stage::tapHits(object().name())) characterAnimationStarted();
}

void IR_Cloud_Script::show(const stage::AssetRef<stage::Sprite>& s) {
  if (auto* r = getComponent<stage::SpriteRenderer>()) r->sprite = s;
}

void IR_Cloud_Script::characterAnimationStarted() {
  if (animatingObject) return;
  playAudio();
  animateCurrentObject();
  animatingObject = true;
}

void IR_Cloud_Script::characterAnimationFinished() { animatingObject = false; }

void IR_Cloud_Script::animateCurrentObject() { invokeRepeating("Waiting", 0.1, 0.1); }

bool IR_Cloud_Script::compare_float(float a, float b) { return a > b - 0.00001f && a < b + 0.00001f; }

void IR_Cloud_Script::Waiting() {
  if (counter < static_cast<int>(timeArray.size())) {
    if (compare_float(timeCount, timeArray[counter])) {
      show(SpriteArray[counter]);
      ++counter;
      timeCount = 0;
    }
  } else {
    cancelInvoke("Waiting");
    timeCount = 0;
    counter = 0;
    animatingObject = false;
  }
  // Also after the last step: the next flicker starts one step earlier.
  timeCount += 0.1f;
}

void IR_Cloud_Script::playAudio() { stage::playOwnAudio(*this); }
void IR_Cloud_Script::stopAudio() { stage::stopOwnAudio(*this); }

}  // namespace rhymes
