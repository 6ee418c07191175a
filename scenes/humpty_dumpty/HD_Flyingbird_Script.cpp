#include "scenes/humpty_dumpty/HD_Flyingbird_Script.h"

#include "engine/anim/animator.h"
#include "engine/audio/audio_source.h"
#include "engine/core/describe.h"
#include "engine/core/log.h"
#include "engine/physics/tap.h"

namespace rhymes {

void HD_Flyingbird_Script::describe(stage::Describe<HD_Flyingbird_Script>& d) {
  d.field("localSpeed", &HD_Flyingbird_Script::localSpeed)
      .op("playAudioSound", &HD_Flyingbird_Script::playAudioSound)
      .state([](const HD_Flyingbird_Script& c, stage::Json& j) { j["isAudioPlaying"] = c.isAudioPlaying; });
}

void HD_Flyingbird_Script::awake() {
  anim = getComponent<stage::Animator>();
  if (anim) anim->setSpeed(localSpeed);
}

void HD_Flyingbird_Script::update() {
  if (stage::tapHits(object().name()) && !isAudioPlaying) startTask("playAudioSound");
}

stage::Task HD_Flyingbird_Script::playAudioSound() {
  auto* audio = getComponent<stage::AudioSource>();
  if (!audio) {
    stage::logError("HD_Flyingbird_Script on '" + object().path() + "' needs an AudioSource for its song");
    co_return;
  }
  audio->play();
  isAudioPlaying = true;
  co_await stage::seconds(6);
  if ((audio = getComponent<stage::AudioSource>())) audio->stop();
  isAudioPlaying = false;
}

}  // namespace rhymes
