#include "scenes/baa_baa_black_sheep/BBS_House1_Script.h"

#include <string>

#include "engine/audio/audio_source.h"
#include "engine/core/describe.h"
#include "engine/core/log.h"
#include "engine/physics/tap.h"
#include "engine/render/renderer.h"

namespace rhymes {

void BBS_House1_Script::describe(stage::Describe<BBS_House1_Script>& d) {
  d.field("windowSprites", &BBS_House1_Script::windowSprites)
      .field("counter", &BBS_House1_Script::counter)
      .op("changeWindowImage", &BBS_House1_Script::changeWindowImage)
      .op("playAudio", &BBS_House1_Script::playAudio)
      .op("stopAudio", &BBS_House1_Script::stopAudio)
      .state([](const BBS_House1_Script& h, stage::Json& j) { j["counter"] = h.counter; });
}

void BBS_House1_Script::update() {
  if (stage::tapHits(object().name())) changeWindowImage();
}

void BBS_House1_Script::changeWindowImage() {
  playAudio();
  const int count = static_cast<int>(windowSprites.size());
  std::string names;
  for (const auto& s : windowSprites) names += (names.empty() ? "" : ", ") + s.path;
  stage::logInfo("windowSprites " + names);
  ++counter;
  // A counter below zero (a designer value) would index before the list: start again at 0.
  if (counter > count - 1 || counter < 0) counter = 0;
  stage::logInfo("counter " + std::to_string(counter));
  if (count == 0) return;  // nothing to show: the sound alone
  if (auto* r = getComponent<stage::SpriteRenderer>()) r->sprite = windowSprites[static_cast<size_t>(counter)];
}

void BBS_House1_Script::playAudio() { stage::playOwnAudio(*this); }
void BBS_House1_Script::stopAudio() { stage::stopOwnAudio(*this); }

}  // namespace rhymes
