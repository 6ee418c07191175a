#include "shell/backgroundMusic.h"

#include "engine/audio/audio_source.h"
#include "engine/core/describe.h"
#include "engine/core/log.h"
#include "engine/core/random.h"
#include "engine/core/world.h"

namespace rhymes {

stage::Ref<backgroundMusic> backgroundMusic::instance;

void backgroundMusic::describe(stage::Describe<backgroundMusic>& d) {
  d.field("audioList", &backgroundMusic::trackPaths_)
      .op("changeMusic", &backgroundMusic::changeMusic)
      .op("stopMusic", &backgroundMusic::stopMusic);
}

void backgroundMusic::awake() {
  if (instance && instance.get() != this) {
    stage::destroy(gameObject());  // the player of the first scene stays
    return;
  }
  instance = this;
  stage::dontDestroyOnLoad(gameObject());
  audioList.clear();
  for (const std::string& path : trackPaths_) audioList.push_back({path, nullptr});
}

void backgroundMusic::start() { changeMusic(); }

void backgroundMusic::update() {
  if (auto* a = getComponent<stage::AudioSource>()) a->setVolume(kVolume);
}

void backgroundMusic::changeMusic() {
  auto* a = getComponent<stage::AudioSource>();
  if (!a || a->isPlaying() || audioList.empty()) return;
  const auto i = static_cast<std::size_t>(stage::random().range(0, static_cast<int>(audioList.size())));
  stage::AssetRef<stage::AudioClip>& track = audioList[i];
  if (!track.asset && !track.path.empty()) {
    std::string error;
    track.asset = stage::Assets::load<stage::AudioClip>(track.path, error);
    if (!track.asset) {
      stage::logError("backgroundMusic on '" + object().path() + "': " + error);
      track.path.clear();  // not tried again
    }
  }
  if (loaded_ != i && loaded_ < audioList.size() && loaded_ < trackPaths_.size() &&
      audioList[loaded_].path == trackPaths_[loaded_])
    audioList[loaded_].asset.reset();
  loaded_ = track.asset ? i : SIZE_MAX;
  a->setClip(track.asset);
  a->setVolume(kVolume);
  a->play();
}

void backgroundMusic::stopMusic() {
  if (auto* a = getComponent<stage::AudioSource>()) a->stop();
}

bool backgroundMusic::bgMusicPlaying() const {
  auto* a = getComponent<stage::AudioSource>();
  return a && a->isPlaying();
}

backgroundMusic* findBackgroundMusic() {
  stage::SceneObject* o = stage::find("BackgroundMusic");
  return o ? o->getComponent<backgroundMusic>() : nullptr;
}

void bgMusicManager::describe(stage::Describe<bgMusicManager>&) {}

void bgMusicManager::start() {
  if (backgroundMusic* m = findBackgroundMusic(); m && !m->bgMusicPlaying()) m->changeMusic();
}

}  // namespace rhymes
