#pragma once
// The mixer: sums playing voices into stereo float frames at AudioClip::kSampleRate.
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/audio/audio_clip.h"

namespace stage {

// What one voice is doing, read in one piece.
struct VoiceState {
  bool playing = false;  // started and not stopped, paused or ended
  bool paused = false;
  std::int64_t position = 0;  // the next clip frame to be mixed
};

// Every member may be called from any thread: the game changes voices on the main thread
// while the audio thread (or the simulated clock) calls mix(). A voice's position counts the
// frames mix() has delivered for it, so it follows what is heard. Unknown ids are ignored.
// Streamed clips are decoded inside mix(), a block at a time, by a decoder the voice opens when
// it is first heard; a damaged stream logs one line and plays silence.
class Mixer {
 public:
  using VoiceId = std::uint32_t;

  // A new stopped voice with no clip, volume 1.
  VoiceId addVoice();
  void removeVoice(VoiceId id);
  std::size_t voiceCount() const;

  // Stops the voice and rewinds it. The clip is shared with the mixer while it is set.
  void setClip(VoiceId id, std::shared_ptr<const AudioClip> clip);
  void setVolume(VoiceId id, float volume);  // clamped to 0..1
  void setLoop(VoiceId id, bool loop);
  // A muted voice keeps advancing in silence.
  void setMute(VoiceId id, bool mute);

  // Starts from the first frame unless the voice is playing (a paused voice restarts too).
  // Returns false when there is no clip to play.
  bool play(VoiceId id);
  // Stops and rewinds.
  void stop(VoiceId id);
  // Pausing keeps the position; unPause continues from it.
  void pause(VoiceId id);
  void unPause(VoiceId id);
  // Moves to a clip frame (clamped to the clip).
  void setPosition(VoiceId id, std::int64_t frame);
  VoiceState state(VoiceId id) const;

  void setMasterVolume(float volume);  // clamped to 0..1
  float masterVolume() const;

  // Writes `frames` stereo frames (2 * frames floats) into out and advances every playing
  // voice by as many; out may be nullptr to advance without output (nothing is decoded then).
  // The sum is clamped to -1..1.
  void mix(float* out, int frames);

 private:
  struct Voice {
    VoiceId id = 0;
    std::shared_ptr<const AudioClip> clip;
    float volume = 1;
    bool loop = false, mute = false, playing = false, paused = false;
    std::int64_t position = 0;
    std::unique_ptr<AudioStream> stream;  // streamed clips: opened when first heard
    bool streamFailed = false;             // it did not open: the voice plays silence
  };
  Voice* find(VoiceId id);
  const Voice* find(VoiceId id) const;
  void mixVoice(Voice& v, float* out, int frames);
  // Adds n frames of a streamed voice's clip from v.position, times gain.
  void mixStream(Voice& v, float* out, std::int64_t n, float gain);

  mutable std::mutex mutex_;
  std::vector<Voice> voices_;
  VoiceId nextId_ = 1;
  float master_ = 1;
  std::vector<float> scratch_;        // a decoded block of a streamed voice
  std::vector<std::string> problems_;  // logged after the lock is released
};

}  // namespace stage
