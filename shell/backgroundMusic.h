#pragma once
// The music behind the shell screens: one player for the whole run, a random track at a time.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/audio/audio_clip.h"
#include "engine/core/assets.h"
#include "engine/core/component.h"
#include "engine/core/object.h"

namespace rhymes {

class backgroundMusic : public stage::Component {
 public:
  static void describe(stage::Describe<backgroundMusic>& d);
  static constexpr float kVolume = 0.4f;

  static stage::Ref<backgroundMusic> instance;
  // The tracks. Those named in the scene hold only their path until they are picked: only the
  // track that plays is loaded, and the one it replaces is let go.
  std::vector<stage::AssetRef<stage::AudioClip>> audioList;

  void awake() override;
  void start() override;
  void update() override;
  // Starts a random track unless one is playing.
  void changeMusic();
  void stopMusic();
  bool bgMusicPlaying() const;

 private:
  std::vector<std::string> trackPaths_;  // "audioList" as the scene names it
  std::size_t loaded_ = SIZE_MAX;        // the entry of audioList loaded from its path
};

// Restarts the music when its screen starts, if nothing is playing.
class bgMusicManager : public stage::Component {
 public:
  static void describe(stage::Describe<bgMusicManager>& d);
  void start() override;
};

// The player on the object named "BackgroundMusic", or nullptr.
backgroundMusic* findBackgroundMusic();

}  // namespace rhymes
