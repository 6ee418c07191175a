#include "engine/audio/audio_source.h"

#include <algorithm>
#include <cmath>

#include "engine/audio/audio_system.h"
#include "engine/core/describe.h"
#include "engine/core/log.h"
#include "engine/core/world.h"

namespace stage {
namespace {

std::int64_t framesAt(double seconds) { return static_cast<std::int64_t>(std::llround(seconds * AudioClip::kSampleRate)); }

float clampVolume(float v) { return std::isfinite(v) ? std::clamp(v, 0.0f, 1.0f) : 1.0f; }

}  // namespace

void AudioSource::describe(Describe<AudioSource>& d) {
  d.field("clip", &AudioSource::clip_)
      .field("volume", &AudioSource::volume_)
      .field("loop", &AudioSource::loop_)
      .field("playOnAwake", &AudioSource::playOnAwake_)
      .field("mute", &AudioSource::mute_)
      .op("play", &AudioSource::play)
      .op("stop", &AudioSource::stop)
      .op("pause", &AudioSource::pause)
      .op("unPause", &AudioSource::unPause)
      .state([](const AudioSource& s, Json& j) {
        j["clip"] = s.clip_ ? Json(s.clip_->name()) : Json(nullptr);
        j["playing"] = s.isPlaying();
        j["time"] = s.time();
        j["volume"] = s.volume_;
      });
}

AudioSource::~AudioSource() {
  if (mixer_) mixer_->removeVoice(voice_);
}

void AudioSource::awake() { volume_ = clampVolume(volume_); }

void AudioSource::onEnable() {
  if (playOnAwake_ && clip_) play();
}

void AudioSource::onDisable() {
  if (Mixer* m = live()) m->stop(voice_);
}

std::string AudioSource::where() const { return "AudioSource on '" + object().path() + "'"; }

void AudioSource::pushSettings(Mixer& mixer, Mixer::VoiceId voice) const {
  mixer.setClip(voice, clip_.asset);
  mixer.setVolume(voice, volume_);
  mixer.setLoop(voice, loop_);
  mixer.setMute(voice, mute_);
}

Mixer* AudioSource::live() const {
  if (!mixer_ || !ownMixer_) return mixer_.get();
  const std::int64_t now = framesAt(world().time().time);
  for (std::int64_t pending = now - ownClock_; pending > 0;) {
    const int n = static_cast<int>(std::min<std::int64_t>(pending, 1 << 20));
    mixer_->mix(nullptr, n);
    pending -= n;
  }
  ownClock_ = std::max(ownClock_, now);
  if (AudioSystem* system = world().system<AudioSystem>()) {
    const VoiceState was = mixer_->state(voice_);
    const std::shared_ptr<Mixer>& shared = system->sharedMixer();
    const Mixer::VoiceId id = shared->addVoice();
    pushSettings(*shared, id);
    if (was.playing || was.paused) {
      shared->play(id);
      shared->setPosition(id, was.position);
      if (was.paused) shared->pause(id);
    }
    mixer_ = shared;
    voice_ = id;
    ownMixer_ = false;
  }
  return mixer_.get();
}

Mixer& AudioSource::attach() {
  if (Mixer* m = live()) return *m;
  if (AudioSystem* system = world().system<AudioSystem>()) {
    mixer_ = system->sharedMixer();
  } else {
    logWarning(where() + ": the world has no AudioSystem (call installAudio); it keeps time on the game clock, silently");
    mixer_ = std::make_shared<Mixer>();
    ownMixer_ = true;
    ownClock_ = framesAt(world().time().time);
  }
  voice_ = mixer_->addVoice();
  pushSettings(*mixer_, voice_);
  return *mixer_;
}

void AudioSource::play() {
  if (destroyed() || object().destroyed()) return;
  if (!isActiveAndEnabled()) {
    logWarning(where() + ": play() on an inactive object or a disabled source is ignored");
    return;
  }
  if (!clip_) {
    // Once per source: a song started every frame must not flood the log.
    if (!warnedNoClip_)
      logWarning(where() + ": play() with no clip" + (clip_.path.empty() ? "" : " ('" + clip_.path + "' did not load)"));
    warnedNoClip_ = true;
    return;
  }
  attach().play(voice_);
}

void AudioSource::stop() {
  if (Mixer* m = live()) m->stop(voice_);
}

void AudioSource::pause() {
  if (Mixer* m = live()) m->pause(voice_);
}

void AudioSource::unPause() {
  if (!isActiveAndEnabled()) return;
  if (Mixer* m = live()) m->unPause(voice_);
}

bool AudioSource::isPlaying() const {
  Mixer* m = live();
  return m && m->state(voice_).playing;
}

std::int64_t AudioSource::timeSamples() const {
  Mixer* m = live();
  return m ? m->state(voice_).position : 0;
}

float AudioSource::time() const {
  return static_cast<float>(static_cast<double>(timeSamples()) / AudioClip::kSampleRate);
}

void AudioSource::setTimeSamples(std::int64_t frame) { attach().setPosition(voice_, frame); }

void AudioSource::setTime(float seconds) { setTimeSamples(std::isfinite(seconds) ? framesAt(seconds) : 0); }

void AudioSource::setClip(std::shared_ptr<AudioClip> clip) {
  clip_.path = clip ? clip->name() : std::string();
  clip_.asset = std::move(clip);
  warnedNoClip_ = false;
  if (Mixer* m = live()) m->setClip(voice_, clip_.asset);
}

void AudioSource::setVolume(float volume) {
  volume_ = clampVolume(volume);
  if (Mixer* m = live()) m->setVolume(voice_, volume_);
}

void AudioSource::setLoop(bool loop) {
  loop_ = loop;
  if (Mixer* m = live()) m->setLoop(voice_, loop_);
}

void AudioSource::setMute(bool mute) {
  mute_ = mute;
  if (Mixer* m = live()) m->setMute(voice_, mute_);
}

void playOwnAudio(Component& c) {
  if (auto* a = c.getComponent<AudioSource>())
    if (!a->isPlaying()) a->play();
}

void stopOwnAudio(Component& c) {
  if (auto* a = c.getComponent<AudioSource>())
    if (a->isPlaying()) a->stop();
}

void registerAudioTypes() {
  Registry::global().add<AudioSource>("AudioSource");
  registerAudioAssets();
}

}  // namespace stage
