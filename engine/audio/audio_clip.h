#pragma once
// Sound decoded once into memory: interleaved stereo float frames at the mixer's rate.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace stage {

class AudioClip {
 public:
  static constexpr int kSampleRate = 44100;
  static constexpr int kChannels = 2;

  // Takes samples that are already stereo at kSampleRate (an odd trailing sample is dropped).
  AudioClip(std::string name, std::vector<float> stereo);

  // A clip made in code from interleaved samples of any channel count and rate: mono is
  // duplicated, channels past the second are dropped, other rates are resampled linearly.
  // nullptr and a log line when channels or sampleRate is not positive.
  static std::shared_ptr<AudioClip> fromSamples(std::string name, const std::vector<float>& samples,
                                                int channels = kChannels, int sampleRate = kSampleRate);
  // Decodes WAV (PCM 8/16/24/32-bit, float 32/64) or Ogg Vorbis bytes, told apart by their
  // content; nullptr with error set when they are neither or are damaged.
  static std::shared_ptr<AudioClip> decode(const std::uint8_t* data, std::size_t size, std::string name,
                                           std::string& error);
  // Reads and decodes a file; the clip is named after the file's stem.
  static std::shared_ptr<AudioClip> load(const std::filesystem::path& file, std::string& error);

  const std::string& name() const { return name_; }
  std::int64_t frames() const { return static_cast<std::int64_t>(samples_.size() / kChannels); }
  // Seconds.
  float length() const { return static_cast<float>(static_cast<double>(frames()) / kSampleRate); }
  // frames() * 2 floats, left then right.
  const std::vector<float>& samples() const { return samples_; }

 private:
  std::string name_;
  std::vector<float> samples_;
};

// Converts interleaved samples to stereo at AudioClip::kSampleRate (see fromSamples).
std::vector<float> toMixerFormat(const float* samples, std::size_t count, int channels, int sampleRate);

// The AudioClip asset loader (paths under the assets folder, e.g. "Audio/song.ogg").
// Called by registerAudioTypes().
void registerAudioAssets();

}  // namespace stage
