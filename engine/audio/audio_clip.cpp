// WAV and Ogg Vorbis decoding into the mixer's format, and the AudioClip asset loader.
#include "engine/audio/audio_clip.h"

#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>

#include "engine/core/assets.h"
#include "engine/core/log.h"

namespace stage {
namespace {

std::uint32_t le16(const std::uint8_t* p) { return static_cast<std::uint32_t>(p[0] | (p[1] << 8)); }
std::uint32_t le32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

constexpr std::uint32_t kWavPcm = 1;
constexpr std::uint32_t kWavFloat = 3;
constexpr std::uint32_t kWavExtensible = 0xFFFE;

// One sample of the given encoding at p, as -1..1.
float wavSample(const std::uint8_t* p, std::uint32_t format, std::uint32_t bytes) {
  if (format == kWavFloat) {
    if (bytes == 4) {
      float f;
      std::uint32_t bits = le32(p);
      std::memcpy(&f, &bits, 4);
      return f;
    }
    std::uint64_t bits = le32(p) | (static_cast<std::uint64_t>(le32(p + 4)) << 32);
    double d;
    std::memcpy(&d, &bits, 8);
    return static_cast<float>(d);
  }
  switch (bytes) {
    case 1: return (static_cast<int>(p[0]) - 128) / 128.0f;  // 8-bit WAV is unsigned
    case 2: return static_cast<float>(static_cast<std::int16_t>(le16(p))) / 32768.0f;
    case 3: {
      std::int32_t v = static_cast<std::int32_t>((le16(p) << 8) | (static_cast<std::uint32_t>(p[2]) << 24)) >> 8;
      return static_cast<float>(v) / 8388608.0f;
    }
    default: return static_cast<float>(static_cast<double>(static_cast<std::int32_t>(le32(p))) / 2147483648.0);
  }
}

std::shared_ptr<AudioClip> decodeWav(const std::uint8_t* data, std::size_t size, std::string name,
                                     std::string& error) {
  if (size < 12) {
    error = "the WAV header is cut short";
    return nullptr;
  }
  const std::uint8_t* fmt = nullptr;
  std::size_t fmtSize = 0;
  const std::uint8_t* pcm = nullptr;
  std::size_t pcmSize = 0;
  // Chunks are padded to even sizes. A data chunk whose size runs past the end (as streaming
  // writers leave it) is read up to the end.
  for (std::size_t at = 12; at + 8 <= size;) {
    const std::uint8_t* id = data + at;
    std::size_t chunk = le32(data + at + 4);
    std::size_t body = at + 8;
    std::size_t available = std::min(chunk, size - body);
    if (std::memcmp(id, "fmt ", 4) == 0) {
      fmt = data + body;
      fmtSize = available;
    } else if (std::memcmp(id, "data", 4) == 0) {
      pcm = data + body;
      pcmSize = available;
    }
    if (chunk > size - body) break;
    at = body + chunk + (chunk & 1);
  }
  if (!fmt || fmtSize < 16) {
    error = "the WAV file has no format chunk";
    return nullptr;
  }
  if (!pcm) {
    error = "the WAV file has no data chunk";
    return nullptr;
  }
  std::uint32_t format = le16(fmt);
  const std::uint32_t channels = le16(fmt + 2);
  const std::uint32_t rate = le32(fmt + 4);
  const std::uint32_t blockAlign = le16(fmt + 12);
  const std::uint32_t bits = le16(fmt + 14);
  if (format == kWavExtensible) {
    if (fmtSize < 26) {
      error = "the WAV extensible format chunk is cut short";
      return nullptr;
    }
    format = le16(fmt + 24);  // the sub-format GUID starts with the plain format tag
  }
  const bool pcmOk = format == kWavPcm && (bits == 8 || bits == 16 || bits == 24 || bits == 32);
  const bool floatOk = format == kWavFloat && (bits == 32 || bits == 64);
  if (!pcmOk && !floatOk) {
    error = "unsupported WAV encoding (format " + std::to_string(format) + ", " + std::to_string(bits) +
            " bits); use PCM 8/16/24/32-bit or float 32/64-bit";
    return nullptr;
  }
  const std::uint32_t bytes = bits / 8;
  if (channels == 0 || rate == 0 || rate > 1000000 || blockAlign < channels * bytes) {
    error = "the WAV format chunk is inconsistent (" + std::to_string(channels) + " channels, " +
            std::to_string(rate) + " Hz, " + std::to_string(blockAlign) + " bytes a frame)";
    return nullptr;
  }
  const std::size_t frameCount = pcmSize / blockAlign;
  std::vector<float> interleaved(frameCount * channels);
  for (std::size_t f = 0; f < frameCount; ++f)
    for (std::uint32_t c = 0; c < channels; ++c)
      interleaved[f * channels + c] = wavSample(pcm + f * blockAlign + c * bytes, format, bytes);
  return std::make_shared<AudioClip>(
      std::move(name), toMixerFormat(interleaved.data(), interleaved.size(), static_cast<int>(channels), static_cast<int>(rate)));
}

// Ogg Vorbis from memory through libvorbisfile's callbacks.
struct MemoryStream {
  const std::uint8_t* data;
  std::size_t size;
  std::size_t pos = 0;
};

std::size_t memRead(void* out, std::size_t size, std::size_t count, void* source) {
  auto* m = static_cast<MemoryStream*>(source);
  if (size == 0) return 0;
  const std::size_t n = std::min(count, (m->size - m->pos) / size);
  std::memcpy(out, m->data + m->pos, n * size);
  m->pos += n * size;
  return n;
}

int memSeek(void* source, ogg_int64_t offset, int whence) {
  auto* m = static_cast<MemoryStream*>(source);
  ogg_int64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? static_cast<ogg_int64_t>(m->pos)
                                                                  : static_cast<ogg_int64_t>(m->size);
  ogg_int64_t to = base + offset;
  if (to < 0 || to > static_cast<ogg_int64_t>(m->size)) return -1;
  m->pos = static_cast<std::size_t>(to);
  return 0;
}

long memTell(void* source) { return static_cast<long>(static_cast<MemoryStream*>(source)->pos); }

std::shared_ptr<AudioClip> decodeVorbis(const std::uint8_t* data, std::size_t size, std::string name,
                                        std::string& error) {
  MemoryStream stream{data, size};
  ov_callbacks callbacks{memRead, memSeek, nullptr, memTell};
  OggVorbis_File vf;
  if (int rc = ov_open_callbacks(&stream, &vf, nullptr, 0, callbacks); rc != 0) {
    error = rc == OV_ENOTVORBIS ? "the Ogg file holds no Vorbis audio" : "the Ogg Vorbis headers are damaged";
    return nullptr;
  }
  // Links of a chained stream may differ in rate and channels: each run of one format is
  // converted on its own.
  std::vector<float> out, run;
  int runChannels = 0, runRate = 0;
  auto flush = [&] {
    if (run.empty()) return;
    auto converted = toMixerFormat(run.data(), run.size(), runChannels, runRate);
    out.insert(out.end(), converted.begin(), converted.end());
    run.clear();
  };
  int holes = 0;
  for (;;) {
    float** pcm = nullptr;
    int link = 0;
    long n = ov_read_float(&vf, &pcm, 4096, &link);
    if (n == 0) break;
    if (n == OV_HOLE) {
      ++holes;  // a damaged page: the decoder skips to the next good one
      continue;
    }
    if (n < 0) {
      ov_clear(&vf);
      error = "the Ogg Vorbis stream is damaged (error " + std::to_string(n) + ")";
      return nullptr;
    }
    const vorbis_info* info = ov_info(&vf, link);
    if (!info || info->channels <= 0 || info->rate <= 0) {
      ov_clear(&vf);
      error = "the Ogg Vorbis stream has no valid format";
      return nullptr;
    }
    if (info->channels != runChannels || info->rate != runRate) {
      flush();
      runChannels = info->channels;
      runRate = static_cast<int>(info->rate);
    }
    for (long i = 0; i < n; ++i)
      for (int c = 0; c < runChannels; ++c) run.push_back(pcm[c][i]);
  }
  flush();
  ov_clear(&vf);
  if (holes > 0 && !out.empty())
    logWarning("Audio clip '" + name + "': skipped " + std::to_string(holes) + " damaged part(s) of the Ogg stream");
  return std::make_shared<AudioClip>(std::move(name), std::move(out));
}

std::shared_ptr<AudioClip> loadClipAsset(const std::string& path, const std::filesystem::path& file,
                                         std::string& error) {
  auto clip = AudioClip::load(file, error);
  if (!clip) error = "audio clip '" + path + "': " + error;
  return clip;
}

}  // namespace

AudioClip::AudioClip(std::string name, std::vector<float> stereo) : name_(std::move(name)), samples_(std::move(stereo)) {
  samples_.resize(samples_.size() / kChannels * kChannels);
}

std::vector<float> toMixerFormat(const float* samples, std::size_t count, int channels, int sampleRate) {
  const std::size_t in = channels > 0 ? count / static_cast<std::size_t>(channels) : 0;
  std::vector<float> stereo(in * 2);
  for (std::size_t f = 0; f < in; ++f) {
    const float* s = samples + f * static_cast<std::size_t>(channels);
    stereo[2 * f] = s[0];
    stereo[2 * f + 1] = channels > 1 ? s[1] : s[0];
  }
  if (sampleRate == AudioClip::kSampleRate || in == 0) return stereo;

  // Linear interpolation between neighbouring frames; the last frame holds to the end.
  const double step = static_cast<double>(sampleRate) / AudioClip::kSampleRate;
  const auto out = static_cast<std::size_t>(std::llround(static_cast<double>(in) / step));
  std::vector<float> resampled(out * 2);
  for (std::size_t i = 0; i < out; ++i) {
    const double pos = static_cast<double>(i) * step;
    const auto j = std::min(static_cast<std::size_t>(pos), in - 1);
    const std::size_t k = std::min(j + 1, in - 1);
    const auto t = static_cast<float>(pos - static_cast<double>(j));
    for (int c = 0; c < 2; ++c) {
      const float a = stereo[2 * j + c], b = stereo[2 * k + c];
      resampled[2 * i + c] = a + (b - a) * t;
    }
  }
  return resampled;
}

std::shared_ptr<AudioClip> AudioClip::fromSamples(std::string name, const std::vector<float>& samples, int channels,
                                                  int sampleRate) {
  if (channels <= 0 || sampleRate <= 0) {
    logError("AudioClip::fromSamples('" + name + "'): channels (" + std::to_string(channels) + ") and sample rate (" +
             std::to_string(sampleRate) + ") must be positive; no clip made");
    return nullptr;
  }
  return std::make_shared<AudioClip>(std::move(name), toMixerFormat(samples.data(), samples.size(), channels, sampleRate));
}

std::shared_ptr<AudioClip> AudioClip::decode(const std::uint8_t* data, std::size_t size, std::string name,
                                             std::string& error) {
  std::shared_ptr<AudioClip> clip;
  if (size >= 12 && std::memcmp(data, "RIFF", 4) == 0 && std::memcmp(data + 8, "WAVE", 4) == 0) {
    clip = decodeWav(data, size, std::move(name), error);
  } else if (size >= 4 && std::memcmp(data, "OggS", 4) == 0) {
    clip = decodeVorbis(data, size, std::move(name), error);
  } else {
    error = "not a WAV or Ogg Vorbis file";
    return nullptr;
  }
  // An empty sound file is a broken export, never what a scene wants.
  if (clip && clip->frames() == 0) {
    error = "the file holds no sound";
    return nullptr;
  }
  return clip;
}

std::shared_ptr<AudioClip> AudioClip::load(const std::filesystem::path& file, std::string& error) {
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    error = "cannot read " + file.string();
    return nullptr;
  }
  std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return decode(bytes.data(), bytes.size(), file.stem().string(), error);
}

void registerAudioAssets() { Assets::setLoader<AudioClip>(loadClipAsset); }

}  // namespace stage
