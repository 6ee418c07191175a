#include "engine/audio/mixer.h"

#include <algorithm>
#include <cmath>

namespace stage {
namespace {
float clampVolume(float v) { return std::isfinite(v) ? std::clamp(v, 0.0f, 1.0f) : 0.0f; }
}  // namespace

Mixer::Voice* Mixer::find(VoiceId id) {
  for (auto& v : voices_)
    if (v.id == id) return &v;
  return nullptr;
}

const Mixer::Voice* Mixer::find(VoiceId id) const {
  for (auto& v : voices_)
    if (v.id == id) return &v;
  return nullptr;
}

Mixer::VoiceId Mixer::addVoice() {
  std::lock_guard lock(mutex_);
  Voice v;
  v.id = nextId_++;
  voices_.push_back(std::move(v));
  return voices_.back().id;
}

void Mixer::removeVoice(VoiceId id) {
  std::shared_ptr<const AudioClip> keep;  // released after the lock, not under it
  {
    std::lock_guard lock(mutex_);
    auto it = std::find_if(voices_.begin(), voices_.end(), [id](const Voice& v) { return v.id == id; });
    if (it == voices_.end()) return;
    keep = std::move(it->clip);
    voices_.erase(it);
  }
}

std::size_t Mixer::voiceCount() const {
  std::lock_guard lock(mutex_);
  return voices_.size();
}

void Mixer::setClip(VoiceId id, std::shared_ptr<const AudioClip> clip) {
  std::lock_guard lock(mutex_);
  if (Voice* v = find(id)) {
    v->clip.swap(clip);  // the old clip is released after the lock
    v->playing = v->paused = false;
    v->position = 0;
  }
}

void Mixer::setVolume(VoiceId id, float volume) {
  std::lock_guard lock(mutex_);
  if (Voice* v = find(id)) v->volume = clampVolume(volume);
}

void Mixer::setLoop(VoiceId id, bool loop) {
  std::lock_guard lock(mutex_);
  if (Voice* v = find(id)) v->loop = loop;
}

void Mixer::setMute(VoiceId id, bool mute) {
  std::lock_guard lock(mutex_);
  if (Voice* v = find(id)) v->mute = mute;
}

bool Mixer::play(VoiceId id) {
  std::lock_guard lock(mutex_);
  Voice* v = find(id);
  if (!v || !v->clip || v->clip->frames() == 0) return false;
  if (v->playing) return true;
  v->playing = true;
  v->paused = false;
  v->position = 0;
  return true;
}

void Mixer::stop(VoiceId id) {
  std::lock_guard lock(mutex_);
  if (Voice* v = find(id)) {
    v->playing = v->paused = false;
    v->position = 0;
  }
}

void Mixer::pause(VoiceId id) {
  std::lock_guard lock(mutex_);
  if (Voice* v = find(id); v && v->playing) {
    v->playing = false;
    v->paused = true;
  }
}

void Mixer::unPause(VoiceId id) {
  std::lock_guard lock(mutex_);
  if (Voice* v = find(id); v && v->paused) {
    v->paused = false;
    v->playing = true;
  }
}

void Mixer::setPosition(VoiceId id, std::int64_t frame) {
  std::lock_guard lock(mutex_);
  if (Voice* v = find(id)) {
    const std::int64_t end = v->clip ? v->clip->frames() : 0;
    v->position = std::clamp<std::int64_t>(frame, 0, std::max<std::int64_t>(end - 1, 0));
  }
}

VoiceState Mixer::state(VoiceId id) const {
  std::lock_guard lock(mutex_);
  const Voice* v = find(id);
  if (!v) return {};
  return {v->playing, v->paused, v->position};
}

void Mixer::setMasterVolume(float volume) {
  std::lock_guard lock(mutex_);
  master_ = clampVolume(volume);
}

float Mixer::masterVolume() const {
  std::lock_guard lock(mutex_);
  return master_;
}

void Mixer::mixVoice(Voice& v, float* out, int frames) const {
  const std::int64_t length = v.clip->frames();
  const float* src = v.clip->samples().data();
  const float gain = v.mute ? 0.0f : v.volume * master_;
  std::int64_t done = 0;
  while (done < frames) {
    const std::int64_t n = std::min<std::int64_t>(frames - done, length - v.position);
    if (out && gain > 0) {
      float* o = out + 2 * done;
      const float* s = src + 2 * v.position;
      for (std::int64_t i = 0; i < 2 * n; ++i) o[i] += s[i] * gain;
    }
    done += n;
    v.position += n;
    if (v.position >= length) {
      // The wrap lands on the exact frame after the last one, inside this same buffer.
      v.position = 0;
      if (!v.loop) {
        v.playing = false;
        return;
      }
    }
  }
}

void Mixer::mix(float* out, int frames) {
  if (frames <= 0) return;
  if (out) std::fill(out, out + 2 * static_cast<std::size_t>(frames), 0.0f);
  {
    std::lock_guard lock(mutex_);
    for (Voice& v : voices_)
      if (v.playing && v.clip && v.clip->frames() > 0) mixVoice(v, out, frames);
  }
  if (out)
    for (float* p = out; p < out + 2 * static_cast<std::size_t>(frames); ++p) *p = std::clamp(*p, -1.0f, 1.0f);
}

}  // namespace stage
