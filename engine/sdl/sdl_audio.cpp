#include "engine/audio/audio_system.h"

#include <SDL.h>

namespace stage {
namespace {

// About 23 ms a buffer: small enough that positions read by the game follow the sound.
constexpr Uint16 kBufferFrames = 1024;

class SdlAudioOutput : public AudioOutput {
 public:
  explicit SdlAudioOutput(std::shared_ptr<Mixer> mixer) : mixer_(std::move(mixer)) {}
  ~SdlAudioOutput() override {
    // Closing waits for a running callback, so the mixer is never used after this.
    if (!device_) return;  // see createDeviceAudioOutput
    SDL_CloseAudioDevice(device_);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
  }

  bool open(std::string& error) {
    SDL_AudioSpec want{};
    want.freq = AudioClip::kSampleRate;
    want.format = AUDIO_F32SYS;
    want.channels = AudioClip::kChannels;
    want.samples = kBufferFrames;
    want.callback = &SdlAudioOutput::pull;
    want.userdata = this;
    SDL_AudioSpec have{};
    // No changes allowed: SDL converts to whatever the hardware wants.
    device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (device_ == 0) {
      error = std::string("cannot open an output device: ") + SDL_GetError();
      return false;
    }
    const char* driver = SDL_GetCurrentAudioDriver();
    name_ = std::string("SDL audio (") + (driver ? driver : "?") + ", " + std::to_string(have.samples) + " frames)";
    SDL_PauseAudioDevice(device_, 0);
    return true;
  }

  std::string name() const override { return name_; }

 private:
  static void pull(void* user, Uint8* stream, int bytes) {
    auto* self = static_cast<SdlAudioOutput*>(user);
    const int frames = bytes / static_cast<int>(sizeof(float) * AudioClip::kChannels);
    self->mixer_->mix(reinterpret_cast<float*>(stream), frames);
  }

  std::shared_ptr<Mixer> mixer_;
  SDL_AudioDeviceID device_ = 0;
  std::string name_;
};

}  // namespace

std::unique_ptr<AudioOutput> createDeviceAudioOutput(std::shared_ptr<Mixer> mixer, std::string& error) {
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    error = std::string("SDL audio cannot start: ") + SDL_GetError();
    return nullptr;
  }
  auto out = std::make_unique<SdlAudioOutput>(std::move(mixer));
  // Without a device the subsystem stays started until quitSdl: stopping it waits up to a
  // tenth of a second for the device watcher, at start-up.
  if (!out->open(error)) return nullptr;
  return out;
}

}  // namespace stage
