// WAV and Ogg Vorbis decoding into the mixer's format, Vorbis streams, and the AudioClip asset loader.
#include "engine/audio/audio_clip.h"

#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <cstdio>
#include <utility>

#include "engine/core/assets.h"
#include "engine/core/log.h"

namespace stage {
namespace {

std::uint32_t le16(const std::uint8_t* p) { return static_cast<std::uint32_t>(p[0] | (p[1] << 8)); }
std::uint32_t le32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

// Full scale is 32768, so 16-bit files come back exactly.
std::int16_t toSample(float x) {
  if (!std::isfinite(x)) return 0;
  return static_cast<std::int16_t>(std::clamp<long>(std::lrint(x * 32768.0f), -32768, 32767));
}

std::vector<std::int16_t> toPcm16(const std::vector<float>& stereo) {
  std::vector<std::int16_t> out(stereo.size());
  std::transform(stereo.begin(), stereo.end(), out.begin(), toSample);
  return out;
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
      std::move(name),
      toPcm16(toMixerFormat(interleaved.data(), interleaved.size(), static_cast<int>(channels), static_cast<int>(rate))));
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

constexpr ov_callbacks kMemoryCallbacks{memRead, memSeek, nullptr, memTell};

int openVorbis(MemoryStream& stream, OggVorbis_File& vf, std::string& error) {
  const int rc = ov_open_callbacks(&stream, &vf, nullptr, 0, kMemoryCallbacks);
  if (rc != 0) error = rc == OV_ENOTVORBIS ? "the Ogg file holds no Vorbis audio" : "the Ogg Vorbis headers are damaged";
  return rc;
}

std::string seconds(std::int64_t frame) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f s", static_cast<double>(frame) / AudioClip::kSampleRate);
  return text;
}

// Decodes the whole stream (short sounds, and ones at other rates).
std::shared_ptr<AudioClip> decodeVorbisAll(OggVorbis_File& vf, std::string name, std::string& error) {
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
      error = "the Ogg Vorbis stream is damaged (error " + std::to_string(n) + ")";
      return nullptr;
    }
    const vorbis_info* info = ov_info(&vf, link);
    if (!info || info->channels <= 0 || info->rate <= 0) {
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
  if (holes > 0 && !out.empty())
    logWarning("Audio clip '" + name + "': skipped " + std::to_string(holes) + " damaged part(s) of the Ogg stream");
  return std::make_shared<AudioClip>(std::move(name), toPcm16(out));
}

std::shared_ptr<AudioClip> decodeVorbis(std::shared_ptr<const std::vector<std::uint8_t>> bytes, std::string name,
                                        std::string& error) {
  MemoryStream stream{bytes->data(), bytes->size()};
  OggVorbis_File vf;
  if (openVorbis(stream, vf, error) != 0) return nullptr;
  // Long sounds at the mixer's rate stay compressed: they are decoded as they play.
  bool mixerRate = true;
  for (long link = 0; link < ov_streams(&vf); ++link) {
    const vorbis_info* info = ov_info(&vf, static_cast<int>(link));
    mixerRate = mixerRate && info && info->rate == AudioClip::kSampleRate && info->channels > 0;
  }
  const ogg_int64_t total = ov_pcm_total(&vf, -1);
  if (mixerRate && total >= static_cast<ogg_int64_t>(AudioClip::kStreamSeconds * AudioClip::kSampleRate)) {
    ov_clear(&vf);
    return std::make_shared<AudioClip>(std::move(name), std::move(bytes), static_cast<std::int64_t>(total));
  }
  auto clip = decodeVorbisAll(vf, std::move(name), error);
  ov_clear(&vf);
  return clip;
}

std::shared_ptr<AudioClip> loadClipAsset(const std::string& path, const std::filesystem::path& file,
                                         std::string& error) {
  auto clip = AudioClip::load(file, error);
  if (!clip) error = "audio clip '" + path + "': " + error;
  return clip;
}

bool isWav(const std::uint8_t* data, std::size_t size) {
  return size >= 12 && std::memcmp(data, "RIFF", 4) == 0 && std::memcmp(data + 8, "WAVE", 4) == 0;
}
bool isOgg(const std::uint8_t* data, std::size_t size) { return size >= 4 && std::memcmp(data, "OggS", 4) == 0; }

// An empty sound file is a broken export, never what a scene wants.
std::shared_ptr<AudioClip> nonEmpty(std::shared_ptr<AudioClip> clip, std::string& error) {
  if (clip && clip->frames() == 0) {
    error = "the file holds no sound";
    return nullptr;
  }
  return clip;
}

}  // namespace

// ---- the stream ----

struct AudioStream::Decoder {
  std::shared_ptr<const std::vector<std::uint8_t>> bytes;
  MemoryStream source{nullptr, 0};
  OggVorbis_File vf{};
  bool open = false;
  std::string name;
  std::int64_t frames = 0;
  std::int64_t pos = 0;    // the next frame delivered
  std::int64_t gapTo = 0;  // silence up to this frame: a damaged part
  float** pcm = nullptr;   // the decoder's last block, pcmAt..pcmCount still to deliver
  long pcmCount = 0, pcmAt = 0;
  int channels = 0;
  bool broken = false;  // the decoder failed: silence up to the next seek
  bool reported = false;
  std::string problem;

  ~Decoder() {
    if (open) ov_clear(&vf);
  }
  void note(const std::string& what) {
    if (reported || !problem.empty()) return;
    problem = "Audio clip '" + name + "': " + what;
  }
};

AudioStream::AudioStream(std::unique_ptr<Decoder> d) : d_(std::move(d)) {}
AudioStream::~AudioStream() = default;

std::int64_t AudioStream::frames() const { return d_->frames; }
std::int64_t AudioStream::position() const { return d_->pos; }

bool AudioStream::seek(std::int64_t frame) {
  Decoder& d = *d_;
  frame = std::clamp<std::int64_t>(frame, 0, d.frames);
  d.pcmCount = d.pcmAt = 0;
  d.gapTo = 0;
  d.pos = frame;
  if (frame >= d.frames) return true;
  if (ov_pcm_seek(&d.vf, frame) != 0) {
    d.broken = true;
    d.note("the Ogg Vorbis stream cannot be read at " + seconds(frame) + "; it plays silence there");
    return false;
  }
  d.broken = false;
  return true;
}

int AudioStream::read(float* out, int frames) {
  Decoder& d = *d_;
  const int want = static_cast<int>(std::clamp<std::int64_t>(d.frames - d.pos, 0, std::max(frames, 0)));
  int done = 0;
  auto silence = [&](int k) {
    std::fill(out + 2 * static_cast<std::size_t>(done), out + 2 * static_cast<std::size_t>(done + k), 0.0f);
    done += k;
    d.pos += k;
  };
  while (done < want) {
    const int left = want - done;
    if (d.broken) {
      silence(left);
      break;
    }
    if (d.gapTo > d.pos) {
      silence(static_cast<int>(std::min<std::int64_t>(left, d.gapTo - d.pos)));
      continue;
    }
    if (d.pcmAt < d.pcmCount) {
      const int k = static_cast<int>(std::min<long>(left, d.pcmCount - d.pcmAt));
      const float* l = d.pcm[0] + d.pcmAt;
      const float* r = d.channels > 1 ? d.pcm[1] + d.pcmAt : l;
      float* o = out + 2 * static_cast<std::size_t>(done);
      for (int i = 0; i < k; ++i) {
        o[2 * i] = std::isfinite(l[i]) ? l[i] : 0.0f;
        o[2 * i + 1] = std::isfinite(r[i]) ? r[i] : 0.0f;
      }
      d.pcmAt += k;
      done += k;
      d.pos += k;
      continue;
    }
    int link = 0;
    const long got = ov_read_float(&d.vf, &d.pcm, 1024, &link);
    if (got == OV_HOLE) {
      d.note("skipped a damaged part of the Ogg stream near " + seconds(d.pos) + " (silence in its place)");
      continue;
    }
    const vorbis_info* info = got > 0 ? ov_info(&d.vf, link) : nullptr;
    if (got < 0 || (got > 0 && (!info || info->channels <= 0))) {
      d.broken = true;
      d.note("the Ogg Vorbis stream is damaged at " + seconds(d.pos) + " (error " + std::to_string(got) +
             "); silence to its end");
      continue;
    }
    if (got == 0) {
      d.broken = true;
      d.note("the Ogg Vorbis stream ends at " + seconds(d.pos) + ", before its length of " + seconds(d.frames) +
             "; silence to its end");
      continue;
    }
    d.channels = info->channels;
    d.pcmCount = got;
    d.pcmAt = 0;
    // After damage the decoder's clock jumps at the next page it can place: the frames lost
    // there stay silent, so what follows plays at its own time.
    const ogg_int64_t start = ov_pcm_tell(&d.vf) - got;
    if (start > d.pos) {
      d.gapTo = std::min<std::int64_t>(start, d.frames);
    } else if (start < d.pos) {
      d.pcmAt = static_cast<long>(std::min<std::int64_t>(got, d.pos - start));
    }
  }
  return done;
}

std::string AudioStream::takeProblem() {
  if (d_->problem.empty()) return {};
  d_->reported = true;
  return std::exchange(d_->problem, {});
}

// ---- the clip ----

AudioClip::AudioClip(std::string name, std::vector<std::int16_t> stereo)
    : name_(std::move(name)), pcm_(std::move(stereo)) {
  pcm_.resize(pcm_.size() / kChannels * kChannels);
  frames_ = static_cast<std::int64_t>(pcm_.size() / kChannels);
}

AudioClip::AudioClip(std::string name, std::shared_ptr<const std::vector<std::uint8_t>> vorbis, std::int64_t frames)
    : name_(std::move(name)), vorbis_(std::move(vorbis)), frames_(std::max<std::int64_t>(frames, 0)) {}

std::size_t AudioClip::memoryBytes() const {
  return vorbis_ ? vorbis_->size() : pcm_.size() * sizeof(std::int16_t);
}

std::unique_ptr<AudioStream> AudioClip::openStream(std::string& error) const {
  if (!vorbis_) {
    error = "'" + name_ + "' is decoded, not streamed";
    return nullptr;
  }
  auto d = std::make_unique<AudioStream::Decoder>();
  d->bytes = vorbis_;
  d->source = MemoryStream{vorbis_->data(), vorbis_->size()};
  d->name = name_;
  d->frames = frames_;
  if (openVorbis(d->source, d->vf, error) != 0) return nullptr;
  d->open = true;
  return std::unique_ptr<AudioStream>(new AudioStream(std::move(d)));
}

std::vector<float> AudioClip::render() const {
  std::vector<float> out(static_cast<std::size_t>(frames_) * kChannels);
  if (!vorbis_) {
    std::transform(pcm_.begin(), pcm_.end(), out.begin(), sampleToFloat);
    return out;
  }
  std::string error;
  auto stream = openStream(error);
  if (!stream) {
    logWarning("Audio clip '" + name_ + "': " + error);
    return out;
  }
  for (std::int64_t at = 0; at < frames_;) at += stream->read(out.data() + 2 * at, 65536);
  if (std::string problem = stream->takeProblem(); !problem.empty()) logWarning(problem);
  return out;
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
  return std::make_shared<AudioClip>(std::move(name),
                                     toPcm16(toMixerFormat(samples.data(), samples.size(), channels, sampleRate)));
}

std::shared_ptr<AudioClip> AudioClip::decode(const std::uint8_t* data, std::size_t size, std::string name,
                                             std::string& error) {
  if (isWav(data, size)) return nonEmpty(decodeWav(data, size, std::move(name), error), error);
  return decode(std::vector<std::uint8_t>(data, data + size), std::move(name), error);
}

std::shared_ptr<AudioClip> AudioClip::decode(std::vector<std::uint8_t> bytes, std::string name, std::string& error) {
  if (isWav(bytes.data(), bytes.size())) return nonEmpty(decodeWav(bytes.data(), bytes.size(), std::move(name), error), error);
  if (!isOgg(bytes.data(), bytes.size())) {
    error = "not a WAV or Ogg Vorbis file";
    return nullptr;
  }
  auto shared = std::make_shared<std::vector<std::uint8_t>>(std::move(bytes));
  shared->shrink_to_fit();
  return nonEmpty(decodeVorbis(std::move(shared), std::move(name), error), error);
}

std::shared_ptr<AudioClip> AudioClip::load(const std::filesystem::path& file, std::string& error) {
  std::ifstream in(file, std::ios::binary | std::ios::ate);
  if (!in) {
    error = "cannot read " + file.string();
    return nullptr;
  }
  const std::streamoff size = in.tellg();
  std::vector<std::uint8_t> bytes(size > 0 ? static_cast<std::size_t>(size) : 0);
  in.seekg(0);
  if (size < 0 || !in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()))) {
    error = "cannot read " + file.string();
    return nullptr;
  }
  return decode(std::move(bytes), file.stem().string(), error);
}

void registerAudioAssets() { Assets::setLoader<AudioClip>(loadClipAsset); }

}  // namespace stage
