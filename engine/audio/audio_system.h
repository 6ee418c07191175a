#pragma once
// The world's audio: one mixer, fed to an output device or run on the simulated clock.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/audio/mixer.h"
#include "engine/core/world.h"

namespace stage {

enum class AudioMode {
  Device,     // an output device pulls mixed frames on its own thread
  Simulated,  // no device: each frame mixes the frame's game time (deterministic, headless)
};

// A running output that pulls frames from a mixer on its own thread. Destroying it stops the
// pulls before the destructor returns.
class AudioOutput {
 public:
  virtual ~AudioOutput() = default;
  virtual std::string name() const = 0;
};

// Opens an output that pulls from the mixer (which it shares, so the mixer outlives it);
// nullptr with error set when none opens.
using AudioOutputFactory = std::function<std::unique_ptr<AudioOutput>(std::shared_ptr<Mixer> mixer, std::string& error)>;

// The platform's default output device. Declared here, defined by the device backend (the
// SDL layer, library stage_sdl): only code that links it may name it.
std::unique_ptr<AudioOutput> createDeviceAudioOutput(std::shared_ptr<Mixer> mixer, std::string& error);

class AudioSystem : public WorldSystem {
 public:
  // With an output factory, its output drives the mixer (Device mode); when it opens none, one
  // line is logged and the system runs simulated. Without one it runs simulated. The simulated
  // clock starts at the world's current time.
  explicit AudioSystem(World& world, const AudioOutputFactory& output = nullptr);
  ~AudioSystem() override;  // closes the device first

  // The mode in effect (Simulated after a device failed to open).
  AudioMode mode() const { return output_ ? AudioMode::Device : AudioMode::Simulated; }
  // The device's name, or "simulated".
  std::string outputName() const;

  Mixer& mixer() { return *mixer_; }
  // Shared with the device and the sources, so none of them outlives it.
  const std::shared_ptr<Mixer>& sharedMixer() const { return mixer_; }

  void setMasterVolume(float volume) { mixer_->setMasterVolume(volume); }
  float masterVolume() const { return mixer_->masterVolume(); }

  // Simulated mode: keeps every frame mixed from now on (interleaved stereo), for tests.
  void setCapture(bool capture);
  const std::vector<float>& captured() const { return captured_; }
  void clearCapture() { captured_.clear(); }
  // Stereo frames mixed on the simulated clock since the system was made.
  std::int64_t simulatedFrames() const { return mixedFrames_; }

  // Moves the world's active sources that started playing without a system onto this mixer,
  // keeping their positions. installAudio calls it; others move at their next use.
  void adoptSources();

  // Simulated mode: mixes the frames between the last frame's game time and this one's.
  void beforeUpdate() override;

 private:
  static std::int64_t framesAt(double seconds);
  World& world_;
  std::shared_ptr<Mixer> mixer_;
  std::unique_ptr<AudioOutput> output_;
  std::int64_t clockFrame_ = 0;  // game time already mixed, in frames
  std::int64_t mixedFrames_ = 0;
  bool capture_ = false;
  std::vector<float> captured_;
  std::vector<float> scratch_;
};

// The world's AudioSystem, made with the given output (none: simulated) if the world has none
// yet (an existing one is returned as it is). Call it at start-up, outside a frame: it adds a
// world system. See AudioSource for what sources do in a world without one.
AudioSystem& installAudio(World& world, const AudioOutputFactory& output = nullptr);

}  // namespace stage
