#pragma once
// The music behind the shell screens: one player for the whole run, a random track at a time.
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
  std::vector<stage::AssetRef<stage::AudioClip>> audioList;

  void awake() override;
  void start() override;
  void update() override;
  // Starts a random track unless one is playing.
  void changeMusic();
  void stopMusic();
  bool bgMusicPlaying() const;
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
