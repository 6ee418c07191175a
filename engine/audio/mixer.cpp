#include "engine/audio/mixer.h"

#include <algorithm>
#include <cmath>

#include "engine/core/log.h"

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
  std::unique_ptr<AudioStream> keepStream;
  {
    std::lock_guard lock(mutex_);
    auto it = std::find_if(voices_.begin(), voices_.end(), [id](const Voice& v) { return v.id == id; });
    if (it == voices_.end()) return;
    keep = std::move(it->clip);
    keepStream = std::move(it->stream);
    voices_.erase(it);
  }
}

std::size_t Mixer::voiceCount() const {
  std::lock_guard lock(mutex_);
  return voices_.size();
}

void Mixer::setClip(VoiceId id, std::shared_ptr<const AudioClip> clip) {
  std::unique_ptr<AudioStream> old;  // the old clip and its decoder are released after the lock
  std::lock_guard lock(mutex_);
  if (Voice* v = find(id)) {
    v->clip.swap(clip);
    old = std::move(v->stream);
    v->streamFailed = false;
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

void Mixer::mixStream(Voice& v, float* out, std::int64_t n, float gain) {
  if (!v.stream && !v.streamFailed) {
    std::string error;
    v.stream = v.clip->openStream(error);
    v.streamFailed = !v.stream;
    if (!v.stream) problems_.push_back("Audio clip '" + v.clip->name() + "' cannot be played: " + error);
  }
  if (!v.stream) return;  // silence
  AudioStream& s = *v.stream;
  if (s.position() != v.position) s.seek(v.position);
  constexpr int kBlock = 1024;
  scratch_.resize(2 * kBlock);
  for (std::int64_t done = 0; done < n;) {
    const int k = s.read(scratch_.data(), static_cast<int>(std::min<std::int64_t>(n - done, kBlock)));
    if (k <= 0) break;
    float* o = out + 2 * done;
    for (int i = 0; i < 2 * k; ++i) o[i] += scratch_[static_cast<std::size_t>(i)] * gain;
    done += k;
  }
  if (std::string problem = s.takeProblem(); !problem.empty()) problems_.push_back(std::move(problem));
}

void Mixer::mixVoice(Voice& v, float* out, int frames) {
  const std::int64_t length = v.clip->frames();
  const bool streamed = v.clip->streamed();
  const std::int16_t* src = v.clip->pcm().data();
  const float gain = v.mute ? 0.0f : v.volume * master_;
  const float scale = gain * (1.0f / 32768.0f);
  std::int64_t done = 0;
  while (done < frames) {
    const std::int64_t n = std::min<std::int64_t>(frames - done, length - v.position);
    if (out && gain > 0) {
      float* o = out + 2 * done;
      if (streamed) {
        mixStream(v, o, n, gain);
      } else {
        const std::int16_t* s = src + 2 * v.position;
        for (std::int64_t i = 0; i < 2 * n; ++i) o[i] += static_cast<float>(s[i]) * scale;
      }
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
  std::vector<std::string> problems;
  {
    std::lock_guard lock(mutex_);
    for (Voice& v : voices_)
      if (v.playing && v.clip && v.clip->frames() > 0) mixVoice(v, out, frames);
    problems.swap(problems_);
  }
  if (out)
    for (float* p = out; p < out + 2 * static_cast<std::size_t>(frames); ++p) *p = std::clamp(*p, -1.0f, 1.0f);
  for (const std::string& p : problems) logWarning(p);
}

}  // namespace stage
