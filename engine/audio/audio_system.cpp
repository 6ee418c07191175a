#include "engine/audio/audio_system.h"

#include <algorithm>
#include <cmath>

#include "engine/audio/audio_source.h"
#include "engine/core/log.h"

namespace stage {

AudioSystem::AudioSystem(World& world, const AudioOutputFactory& output)
    : world_(world), mixer_(std::make_shared<Mixer>()), clockFrame_(framesAt(world.time().time)) {
  if (output) {
    std::string error;
    output_ = output(mixer_, error);
    if (!output_) logWarning("Audio: no output device (" + error + "); sources play on the game clock, silently");
  }
}

AudioSystem::~AudioSystem() { output_.reset(); }

std::string AudioSystem::outputName() const { return output_ ? output_->name() : "simulated"; }

std::int64_t AudioSystem::framesAt(double seconds) {
  return static_cast<std::int64_t>(std::llround(seconds * AudioClip::kSampleRate));
}

void AudioSystem::setCapture(bool capture) { capture_ = capture; }

void AudioSystem::beforeUpdate() {
  if (output_) return;  // the device's thread drives the mixer
  // Frames come from the game time itself, not from summed deltas, so long runs do not drift.
  const std::int64_t target = framesAt(world_.time().time);
  std::int64_t pending = target - clockFrame_;
  clockFrame_ = std::max(clockFrame_, target);
  constexpr int kChunk = 4096;
  scratch_.resize(2 * kChunk);
  while (pending > 0) {
    const int n = static_cast<int>(std::min<std::int64_t>(pending, kChunk));
    // Without a capture nothing listens: positions advance and nothing is decoded.
    mixer_->mix(capture_ ? scratch_.data() : nullptr, n);
    if (capture_) captured_.insert(captured_.end(), scratch_.begin(), scratch_.begin() + 2 * n);
    pending -= n;
    mixedFrames_ += n;
  }
}

void AudioSystem::adoptSources() {
  for (AudioSource* s : world_.findObjectsOfType<AudioSource>()) s->live();
}

AudioSystem& installAudio(World& world, const AudioOutputFactory& output) {
  if (auto* existing = world.system<AudioSystem>()) return *existing;
  AudioSystem* system = world.addSystem(std::make_unique<AudioSystem>(world, output));
  system->adoptSources();
  return *system;
}

}  // namespace stage
