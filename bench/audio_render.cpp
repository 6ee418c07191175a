// Plays a sound file through the mixer as the output device would (1024-frame blocks, looping)
// and writes what was heard as a 32-bit float WAV, with what it cost and how the loop point joins.
//   audio_render IN OUT.wav [passes, default 2]
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "engine/audio/audio_clip.h"
#include "engine/audio/mixer.h"

namespace {

void put32(std::ofstream& out, std::uint32_t v) {
  const char b[4] = {static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16), static_cast<char>(v >> 24)};
  out.write(b, 4);
}
void put16(std::ofstream& out, std::uint16_t v) {
  const char b[2] = {static_cast<char>(v), static_cast<char>(v >> 8)};
  out.write(b, 2);
}

bool writeWav(const std::string& path, const std::vector<float>& stereo) {
  std::ofstream out(path, std::ios::binary);
  const auto bytes = static_cast<std::uint32_t>(stereo.size() * sizeof(float));
  out.write("RIFF", 4);
  put32(out, 36 + bytes);
  out.write("WAVEfmt ", 8);
  put32(out, 16);
  put16(out, 3);  // float
  put16(out, 2);
  put32(out, stage::AudioClip::kSampleRate);
  put32(out, stage::AudioClip::kSampleRate * 8);
  put16(out, 8);
  put16(out, 32);
  out.write("data", 4);
  put32(out, bytes);
  out.write(reinterpret_cast<const char*>(stereo.data()), static_cast<std::streamsize>(bytes));
  return static_cast<bool>(out);
}

double ms(std::chrono::steady_clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: audio_render IN OUT.wav [passes]\n");
    return 2;
  }
  const int passes = argc > 3 ? std::max(1, std::atoi(argv[3])) : 2;
  const auto t0 = std::chrono::steady_clock::now();
  std::string error;
  auto clip = stage::AudioClip::load(argv[1], error);
  const auto t1 = std::chrono::steady_clock::now();
  if (!clip) {
    std::fprintf(stderr, "%s: %s\n", argv[1], error.c_str());
    return 1;
  }
  stage::Mixer mixer;
  const auto voice = mixer.addVoice();
  mixer.setClip(voice, clip);
  mixer.setLoop(voice, true);
  mixer.play(voice);
  const std::int64_t total = clip->frames() * passes;
  std::vector<float> heard(static_cast<std::size_t>(total) * 2);
  constexpr int kBlock = 1024;
  const auto t2 = std::chrono::steady_clock::now();
  for (std::int64_t at = 0; at < total; at += kBlock)
    mixer.mix(heard.data() + 2 * at, static_cast<int>(std::min<std::int64_t>(kBlock, total - at)));
  const auto t3 = std::chrono::steady_clock::now();
  if (!writeWav(argv[2], heard)) {
    std::fprintf(stderr, "cannot write %s\n", argv[2]);
    return 1;
  }
  // The largest step between neighbouring samples across the loop point and anywhere else.
  float joint = 0, elsewhere = 0;
  const auto length = static_cast<std::size_t>(clip->frames());
  for (std::size_t k = 1; k < heard.size() / 2; ++k)
    for (int c = 0; c < 2; ++c) {
      const float step = std::fabs(heard[2 * k + c] - heard[2 * (k - 1) + c]);
      (k % length == 0 ? joint : elsewhere) = std::max(k % length == 0 ? joint : elsewhere, step);
    }
  const double seconds = static_cast<double>(clip->frames()) / stage::AudioClip::kSampleRate;
  std::printf("%s: %.2f s, %s, %.0f KB held; load %.1f ms; mixing %.1f ms for %d pass(es) (%.3f %% of a core); "
              "largest step at the loop point %.4f, elsewhere %.4f\n",
              clip->name().c_str(), seconds, clip->streamed() ? "streamed" : "decoded",
              static_cast<double>(clip->memoryBytes()) / 1024, ms(t1 - t0), ms(t3 - t2), passes,
              100.0 * ms(t3 - t2) / 1000 / (seconds * passes), joint, elsewhere);
  return 0;
}
