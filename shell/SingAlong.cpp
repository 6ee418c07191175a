#include "shell/SingAlong.h"

#include "engine/audio/audio_source.h"
#include "engine/core/describe.h"
#include "engine/core/log.h"
#include "engine/ui/graphic.h"
#include "engine/ui/text.h"

namespace rhymes {

bool instrumentalSongs() { return stage::settings().getInt(kInstrumentalSongsKey, 0) != 0; }

void setInstrumentalSongs(bool instrumental) {
  stage::SettingsStore& s = stage::settings();
  s.setInt(kInstrumentalSongsKey, instrumental ? 1 : 0);
  s.save();
}

// ---- SongChoice ----

void SongChoice::describe(stage::Describe<SongChoice>& d) {
  d.field("instrumentalClip", &SongChoice::instrumentalClip);
}

void SongChoice::awake() {
  if (!instrumentalSongs()) return;
  auto* source = getComponent<stage::AudioSource>();
  if (!source) {
    stage::logWarning("SongChoice: no AudioSource on '" + object().name() + "'");
    return;
  }
  if (!instrumentalClip) {
    stage::logWarning("SongChoice: no instrumental clip '" + instrumentalClip.path + "'; the sung song plays");
    return;
  }
  source->setClip(instrumentalClip.asset);
  stage::logInfo("SongChoice: the instrumental song " + instrumentalClip.path);
}

// ---- SingAlongToggle ----

void SingAlongToggle::describe(stage::Describe<SingAlongToggle>& d) {
  d.field("sungSprite", &SingAlongToggle::sungSprite)
      .field("instrumentalSprite", &SingAlongToggle::instrumentalSprite)
      .field("caption", &SingAlongToggle::caption)
      .field("sungCaption", &SingAlongToggle::sungCaption)
      .field("instrumentalCaption", &SingAlongToggle::instrumentalCaption)
      .op("Toggle", &SingAlongToggle::Toggle);
}

void SingAlongToggle::start() { show(); }

void SingAlongToggle::Toggle() {
  setInstrumentalSongs(!instrumentalSongs());
  show();
}

void SingAlongToggle::show() {
  const bool instrumental = instrumentalSongs();
  if (caption) caption->text = instrumental ? instrumentalCaption : sungCaption;
  auto* image = getComponent<stage::Image>();
  const auto& s = instrumental ? instrumentalSprite : sungSprite;
  if (image && s) image->setSprite(s.asset);
}

}  // namespace rhymes
