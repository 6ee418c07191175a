#pragma once
// AudioSource: plays one clip through the world's mixer, with a position that follows what
// is heard (or, headless, the simulated clock).
#include <cstdint>
#include <memory>

#include "engine/audio/audio_clip.h"
#include "engine/audio/mixer.h"
#include "engine/core/assets.h"
#include "engine/core/component.h"

namespace stage {

// Plays on the world's AudioSystem. A world without one still works: the first play() logs a
// warning and the source keeps time on the game clock, silently, until a system is installed
// (the source then moves onto it, keeping its position).
class AudioSource : public Component {
 public:
  static void describe(Describe<AudioSource>& d);
  ~AudioSource() override;  // removes the voice from the mixer

  void awake() override;      // clamps the volume read from the scene
  void onEnable() override;   // plays when playOnAwake is set (each time it is enabled)
  void onDisable() override;  // stops: an inactive object is silent

  // Plays from the start, unless already playing: a playing source is not restarted (a
  // paused one is). Logs a warning and does nothing without a clip or when inactive.
  void play();
  // Stops and rewinds to 0.
  void stop();
  void pause();
  void unPause();
  bool isPlaying() const;

  // Seconds into the clip: frames delivered to the output, wrapped on loops.
  float time() const;
  void setTime(float seconds);
  std::int64_t timeSamples() const;
  void setTimeSamples(std::int64_t frame);

  AudioClip* clip() const { return clip_.get(); }
  const AssetRef<AudioClip>& clipRef() const { return clip_; }
  // Stops the source; nullptr clears the clip.
  void setClip(std::shared_ptr<AudioClip> clip);
  float volume() const { return volume_; }
  void setVolume(float volume);  // clamped to 0..1
  bool loop() const { return loop_; }
  void setLoop(bool loop);
  bool mute() const { return mute_; }
  void setMute(bool mute);
  bool playOnAwake() const { return playOnAwake_; }
  void setPlayOnAwake(bool playOnAwake) { playOnAwake_ = playOnAwake; }

 private:
  friend class AudioSystem;
  // The mixer in use, made (with the voice) on first need.
  Mixer& attach();
  // The mixer in use, or nullptr before the first need; a private clock is brought up to
  // the game time first, and moved onto a newly installed AudioSystem.
  Mixer* live() const;
  void pushSettings(Mixer& mixer, Mixer::VoiceId voice) const;
  std::string where() const;

  AssetRef<AudioClip> clip_;
  float volume_ = 1;
  bool loop_ = false;
  bool playOnAwake_ = false;
  bool mute_ = false;

  mutable std::shared_ptr<Mixer> mixer_;
  mutable Mixer::VoiceId voice_ = 0;
  mutable bool ownMixer_ = false;     // no AudioSystem: a mixer of its own on the game clock
  mutable std::int64_t ownClock_ = 0;  // game time already run on the own mixer, in frames
  bool warnedNoClip_ = false;
};

// Registers AudioSource and the AudioClip asset loader. Called by registerEngineTypes().
// The shared sound rules on a component's own audio source (the first on its object):
// play it unless it is playing (a playing clip is not restarted); stop it if it is playing.
// Nothing happens when the object has none.
void playOwnAudio(Component& c);
void stopOwnAudio(Component& c);

void registerAudioTypes();

}  // namespace stage
