#pragma once
// Sounds for the mixer. Short ones are decoded once into 16-bit stereo frames at the mixer's
// rate; long Ogg Vorbis ones stay compressed in memory and are decoded while they play.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace stage {

class AudioStream;

class AudioClip {
 public:
  static constexpr int kSampleRate = 44100;
  static constexpr int kChannels = 2;
  // Ogg Vorbis sounds at 44.1 kHz at least this long are streamed; shorter ones are decoded.
  static constexpr double kStreamSeconds = 8.0;

  // Takes interleaved 16-bit stereo samples at kSampleRate (an odd trailing sample is dropped).
  AudioClip(std::string name, std::vector<std::int16_t> stereo);
  // A streamed clip over the bytes of an Ogg Vorbis file of `frames` frames at kSampleRate.
  AudioClip(std::string name, std::shared_ptr<const std::vector<std::uint8_t>> vorbis, std::int64_t frames);

  // A clip made in code from interleaved samples of any channel count and rate: mono is
  // duplicated, channels past the second are dropped, other rates are resampled linearly, and
  // the result is kept in 16 bits. nullptr and a log line when channels or sampleRate is not positive.
  static std::shared_ptr<AudioClip> fromSamples(std::string name, const std::vector<float>& samples,
                                                int channels = kChannels, int sampleRate = kSampleRate);
  // Decodes WAV (PCM 8/16/24/32-bit, float 32/64) or Ogg Vorbis bytes, told apart by their
  // content; nullptr with error set when they are neither or are damaged. Long Vorbis sounds
  // keep a copy of the bytes and are decoded as they play.
  static std::shared_ptr<AudioClip> decode(const std::uint8_t* data, std::size_t size, std::string name,
                                           std::string& error);
  static std::shared_ptr<AudioClip> decode(std::vector<std::uint8_t> bytes, std::string name, std::string& error);
  // Reads and decodes a file; the clip is named after the file's stem.
  static std::shared_ptr<AudioClip> load(const std::filesystem::path& file, std::string& error);

  const std::string& name() const { return name_; }
  std::int64_t frames() const { return frames_; }
  // Seconds.
  float length() const { return static_cast<float>(static_cast<double>(frames()) / kSampleRate); }
  bool streamed() const { return vorbis_ != nullptr; }
  // A decoded clip's frames() * 2 samples, left then right (full scale 32768); empty when streamed.
  const std::vector<std::int16_t>& pcm() const { return pcm_; }
  // Bytes held: the samples, or the compressed file.
  std::size_t memoryBytes() const;
  // A decoder at frame 0 (streamed clips; nullptr with error set otherwise or when it cannot open).
  std::unique_ptr<AudioStream> openStream(std::string& error) const;
  // The whole clip as float stereo frames, decoding a streamed one (for checks and tools).
  std::vector<float> render() const;

  static float sampleToFloat(std::int16_t s) { return static_cast<float>(s) * (1.0f / 32768.0f); }

 private:
  std::string name_;
  std::vector<std::int16_t> pcm_;
  std::shared_ptr<const std::vector<std::uint8_t>> vorbis_;
  std::int64_t frames_ = 0;
};

// Decodes one streamed clip into stereo float frames at AudioClip::kSampleRate, from any
// frame on; one per playing voice. The clip's length is kept whatever the file holds: a stream
// that ends early or breaks is padded with silence, a damaged part is silence in its place.
class AudioStream {
 public:
  ~AudioStream();
  AudioStream(const AudioStream&) = delete;
  AudioStream& operator=(const AudioStream&) = delete;

  std::int64_t frames() const;
  // The next frame read() delivers.
  std::int64_t position() const;
  // Moves to a frame (clamped to 0..frames()); false when the decoder cannot (silence follows).
  bool seek(std::int64_t frame);
  // Writes min(frames, frames() - position()) stereo frames into out and returns that count.
  int read(float* out, int frames);
  // What went wrong since the last call (empty if nothing), once per stream, for the log.
  std::string takeProblem();

 private:
  friend class AudioClip;
  struct Decoder;
  explicit AudioStream(std::unique_ptr<Decoder> d);
  std::unique_ptr<Decoder> d_;
};

// Converts interleaved samples to stereo at AudioClip::kSampleRate (see fromSamples).
std::vector<float> toMixerFormat(const float* samples, std::size_t count, int channels, int sampleRate);

// The AudioClip asset loader (paths under the assets folder, e.g. "Audio/song.ogg").
// Called by registerAudioTypes().
void registerAudioAssets();

}  // namespace stage
