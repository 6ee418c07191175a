#pragma once
// The sing-along choice: rhymes sung by the voice (the default) or played instrumental for
// singing along, kept in the app's settings store (stage::settings()) under "instrumental_songs"
// (1 = instrumental).
#include <string>

#include "engine/audio/audio_clip.h"
#include "engine/core/assets.h"
#include "engine/core/component.h"
#include "engine/core/object.h"
#include "engine/core/settings.h"
#include "engine/render/texture.h"

namespace stage {
class Text;
}

namespace rhymes {

inline constexpr const char* kInstrumentalSongsKey = "instrumental_songs";

bool instrumentalSongs();
// Stores the choice and saves the store at once.
void setInstrumentalSongs(bool instrumental);

// On a rhyme's song object, next to its AudioSource and readTextFile: when the choice is
// instrumental, swaps the source's clip (the sung song) for instrumentalClip before the song
// first plays. A missing instrumental clip leaves the sung one, with a warning.
class SongChoice : public stage::Component {
 public:
  static void describe(stage::Describe<SongChoice>& d);
  stage::AssetRef<stage::AudioClip> instrumentalClip;
  void awake() override;
};

// The rhyme menu's toggle button: its Image shows sungSprite (a microphone) while songs are
// sung and instrumentalSprite (a music note) while they are instrumental, and its caption the
// matching text; Toggle() flips the choice.
class SingAlongToggle : public stage::Component {
 public:
  static void describe(stage::Describe<SingAlongToggle>& d);
  stage::AssetRef<stage::Sprite> sungSprite, instrumentalSprite;
  stage::Ref<stage::Text> caption;
  std::string sungCaption, instrumentalCaption;
  void start() override;
  void Toggle();

 private:
  void show();
};

}  // namespace rhymes
