// Audio on a real headless world: WAV and Ogg decoding of files made in a temporary folder,
// the mixer on the simulated clock (positions, loops, ends, mixing), sources on objects that
// come and go, broken files, and SDL's dummy output device.
#include <stdlib.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <SDL.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "engine/audio/audio_clip.h"
#include "engine/audio/audio_source.h"
#include "engine/audio/audio_system.h"
#include "tests/engine/test_components.h"

namespace {

using stage::AudioClip;
using stage::AudioSource;
using stage::AudioSystem;
using stage_test::TempFolder;

constexpr int kRate = AudioClip::kSampleRate;
constexpr double kFrame = 1.0 / 60.0;

// ---- making sound files ----

struct WavEncoding {
  std::uint16_t tag;  // 1 PCM, 3 float
  int bits;
  bool extensible = false;
};

void put16(std::string& s, std::uint32_t v) {
  s += static_cast<char>(v & 0xff);
  s += static_cast<char>((v >> 8) & 0xff);
}
void put32(std::string& s, std::uint32_t v) {
  put16(s, v & 0xffff);
  put16(s, v >> 16);
}

void putSample(std::string& s, double x, WavEncoding e) {
  if (e.tag == 3 && e.bits == 32) {
    float f = static_cast<float>(x);
    std::uint32_t u;
    std::memcpy(&u, &f, 4);
    put32(s, u);
  } else if (e.tag == 3) {
    std::uint64_t u;
    std::memcpy(&u, &x, 8);
    put32(s, static_cast<std::uint32_t>(u));
    put32(s, static_cast<std::uint32_t>(u >> 32));
  } else if (e.bits == 8) {
    s += static_cast<char>(std::clamp<long>(std::lround(x * 128 + 128), 0, 255));
  } else {
    const double full = std::ldexp(1.0, e.bits - 1) - 1;
    const auto v = static_cast<std::uint32_t>(static_cast<std::int32_t>(std::llround(x * full)));
    for (int b = 0; b < e.bits; b += 8) s += static_cast<char>((v >> b) & 0xff);
  }
}

// A WAV file with an odd-sized chunk before the data, so chunk padding is exercised.
std::string wavBytes(const std::vector<double>& interleaved, int channels, int rate, WavEncoding e) {
  const std::uint32_t block = static_cast<std::uint32_t>(channels * e.bits / 8);
  std::string fmt;
  put16(fmt, e.extensible ? 0xFFFE : e.tag);
  put16(fmt, static_cast<std::uint32_t>(channels));
  put32(fmt, static_cast<std::uint32_t>(rate));
  put32(fmt, static_cast<std::uint32_t>(rate) * block);
  put16(fmt, block);
  put16(fmt, static_cast<std::uint32_t>(e.bits));
  if (e.extensible) {
    put16(fmt, 22);
    put16(fmt, static_cast<std::uint32_t>(e.bits));
    put32(fmt, 0);
    put16(fmt, e.tag);
    fmt += std::string("\x00\x00\x00\x00\x10\x00\x80\x00\x00\xAA\x00\x38\x9B\x71", 14);
  }
  std::string data;
  for (double x : interleaved) putSample(data, x, e);
  std::string body = "WAVE";
  body += "fmt ";
  put32(body, static_cast<std::uint32_t>(fmt.size()));
  body += fmt;
  body += "LIST";
  put32(body, 3);
  body += std::string("abc\0", 4);
  body += "data";
  put32(body, static_cast<std::uint32_t>(data.size()));
  body += data;
  std::string file = "RIFF";
  put32(file, static_cast<std::uint32_t>(body.size()));
  return file + body;
}

std::vector<double> sine(double hz, double amplitude, int frames, int rate, int channels = 1) {
  std::vector<double> s;
  for (int i = 0; i < frames; ++i)
    for (int c = 0; c < channels; ++c)
      s.push_back(c == 0 ? amplitude * std::sin(2 * M_PI * hz * i / rate) : 0.0);
  return s;
}

// A stereo clip whose left channel counts frames (i / frames) and right channel is its negative:
// every frame is distinguishable, so misplaced frames show in the output.
std::shared_ptr<AudioClip> ramp(int frames, std::string name = "ramp") {
  std::vector<float> s;
  for (int i = 0; i < frames; ++i) {
    s.push_back(static_cast<float>(i) / frames);
    s.push_back(-static_cast<float>(i) / frames);
  }
  return AudioClip::fromSamples(std::move(name), s);
}

std::shared_ptr<AudioClip> tone(double hz, double amplitude, double seconds, std::string name) {
  std::vector<float> s;
  for (double x : sine(hz, amplitude, static_cast<int>(seconds * kRate), kRate, 1)) s.push_back(static_cast<float>(x));
  return AudioClip::fromSamples(std::move(name), s, 1);
}

double rms(const std::vector<float>& stereo, int channel) {
  double sum = 0;
  const std::size_t n = stereo.size() / 2;
  for (std::size_t i = 0; i < n; ++i) sum += stereo[2 * i + channel] * stereo[2 * i + channel];
  return n ? std::sqrt(sum / n) : 0;
}

// Makes an Ogg Vorbis file from a WAV with whichever encoder is installed; false if none is.
bool encodeOgg(const std::filesystem::path& wav, const std::filesystem::path& ogg) {
  const std::string in = "'" + wav.string() + "'", out = "'" + ogg.string() + "'";
  if (std::system("command -v sox >/dev/null 2>&1") == 0)
    return std::system(("sox " + in + " " + out + " >/dev/null 2>&1").c_str()) == 0;
  if (std::system("command -v oggenc >/dev/null 2>&1") == 0)
    return std::system(("oggenc -Q -o " + out + " " + in).c_str()) == 0;
  return false;
}


class AudioTest : public stage_test::WorldTest {
 protected:
  void SetUp() override {
    WorldTest::SetUp();
    stage::registerAudioTypes();
  }

  AudioSystem& simulated(bool capture = true) {
    AudioSystem& a = stage::installAudio(world);
    a.setCapture(capture);
    return a;
  }
  AudioSource* speaker(std::shared_ptr<AudioClip> clip, bool loop = false, const std::string& name = "Speaker") {
    auto* s = world.createObject(name)->addComponent<AudioSource>();
    s->setClip(std::move(clip));
    s->setLoop(loop);
    return s;
  }
  std::shared_ptr<AudioClip> loadClip(const std::string& path) {
    std::string error;
    auto clip = stage::Assets::load<AudioClip>(path, error);
    EXPECT_TRUE(clip) << path << ": " << error;
    return clip;
  }
};

// ---- decoding ----

TEST_F(AudioTest, WavEncodingsDecodeToStereoAt44100) {
  struct Case {
    const char* label;
    WavEncoding encoding;
    int channels, rate;
    float tolerance;  // the encoding's quantisation
  } cases[] = {
      {"u8 mono", {1, 8}, 1, 44100, 1.0f / 100},
      {"s16 stereo", {1, 16}, 2, 44100, 1e-4f},
      {"s24 stereo 48k", {1, 24}, 2, 48000, 1e-5f},
      {"s32 mono 22k", {1, 32}, 1, 22050, 1e-5f},
      {"f32 stereo extensible", {3, 32, true}, 2, 44100, 1e-6f},
      {"f64 mono 11k", {3, 64}, 1, 11025, 1e-5f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // A ramp on the left and its negative on the right: linear resampling reproduces a ramp exactly.
    const int n = c.rate / 10;
    auto level = [n](double pos) { return -0.9 + 1.8 * std::min(pos, n - 1.0) / (n - 1); };
    std::vector<double> samples;
    for (int i = 0; i < n; ++i) {
      samples.push_back(level(i));
      if (c.channels == 2) samples.push_back(-level(i));
    }
    const std::string path = std::string("Audio/") + c.label + ".wav";
    dir.write(path, wavBytes(samples, c.channels, c.rate, c.encoding));
    auto clip = loadClip(path);
    if (!clip) continue;
    EXPECT_EQ(clip->name(), c.label);
    const auto expectedFrames = std::llround(n * 44100.0 / c.rate);
    ASSERT_EQ(clip->frames(), expectedFrames);
    EXPECT_NEAR(clip->length(), 0.1, 1e-3);
    const auto s = clip->render();
    const float tolerance = std::max(c.tolerance, 1.0f / 32768);  // clips are kept in 16 bits
    int bad = 0;
    for (std::int64_t k = 0; k < clip->frames() && bad < 5; ++k) {
      const double want = level(static_cast<double>(k) * c.rate / 44100.0);
      const double right = c.channels == 2 ? -want : want;  // mono is duplicated
      if (std::fabs(s[2 * k] - want) > tolerance || std::fabs(s[2 * k + 1] - right) > tolerance) {
        ADD_FAILURE() << "frame " << k << ": got (" << s[2 * k] << ", " << s[2 * k + 1] << "), want (" << want << ", "
                      << right << ")";
        ++bad;
      }
    }
  }
}

TEST_F(AudioTest, OggVorbisDecodesStereoAndResampledMono) {
  const int n = 44100;
  dir.write("src/stereo.wav", wavBytes(sine(440, 0.5, n, 44100, 2), 2, 44100, {1, 16}));
  dir.write("src/mono.wav", wavBytes(sine(440, 0.5, n / 2, 22050, 1), 1, 22050, {1, 16}));
  std::filesystem::create_directories(dir.path() / "Audio");
  if (!encodeOgg(dir.path() / "src/stereo.wav", dir.path() / "Audio/stereo.ogg") ||
      !encodeOgg(dir.path() / "src/mono.wav", dir.path() / "Audio/mono.ogg"))
    GTEST_SKIP() << "neither sox nor oggenc can make Ogg Vorbis files here";

  auto stereo = loadClip("Audio/stereo.ogg");
  ASSERT_TRUE(stereo);
  EXPECT_EQ(stereo->name(), "stereo");
  EXPECT_EQ(stereo->frames(), n);  // the encoder records the exact length
  EXPECT_NEAR(rms(stereo->render(), 0), 0.5 / std::sqrt(2.0), 0.02);  // the tone is on the left
  EXPECT_LT(rms(stereo->render(), 1), 0.01);

  auto mono = loadClip("Audio/mono.ogg");
  ASSERT_TRUE(mono);
  EXPECT_EQ(mono->frames(), n);  // 22050 Hz doubled
  const auto m = mono->render();
  EXPECT_NEAR(rms(m, 0), 0.5 / std::sqrt(2.0), 0.02);
  bool same = true;
  for (std::size_t i = 0; i + 1 < m.size(); i += 2) same = same && m[i] == m[i + 1];
  EXPECT_TRUE(same) << "mono must be duplicated to both channels";
}

TEST_F(AudioTest, BrokenFilesLogOneLineAndTheSceneStillLoads) {
  std::string wav = wavBytes(sine(440, 0.5, 100, 44100), 1, 44100, {1, 16});
  std::string adpcm = wav;
  adpcm[20] = 2;  // the format tag
  std::string noData = wav.substr(0, 36);
  std::string empty = wavBytes({}, 1, 44100, {1, 16});
  struct Case {
    const char* file;
    std::optional<std::string> bytes;  // nullopt: no file
    const char* why;
  } cases[] = {
      {"Audio/missing.ogg", std::nullopt, "cannot read"},
      {"Audio/text.ogg", std::string("not sound at all"), "not a WAV or Ogg Vorbis file"},
      {"Audio/cut.wav", std::string("RIFF\x04\0\0\0WAVE", 12), "no format chunk"},
      {"Audio/adpcm.wav", adpcm, "format 2"},
      {"Audio/nodata.wav", noData, "no data chunk"},
      {"Audio/empty.wav", empty, "holds no sound"},
      {"Audio/junk.ogg", std::string("OggS") + std::string(200, '\x5a'), "Ogg"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    stage::Assets::clear();
    log.clear();
    if (c.bytes) dir.write(c.file, *c.bytes);
    loadNow(std::string(R"({"objects": [{"name": "Song", "components": [{"type": "AudioSource", "clip": ")") + c.file +
            R"("}]}, {"name": "Lyrics"}]})");
    EXPECT_EQ(errorLines(), 1) << log.dump();
    EXPECT_TRUE(log.contains(stage::LogLevel::Error, c.file)) << log.dump();
    EXPECT_TRUE(log.contains(stage::LogLevel::Error, c.why)) << log.dump();
    EXPECT_TRUE(world.find("Lyrics"));
    auto* song = stage_test::componentOf<AudioSource>(world.find("Song"));
    ASSERT_TRUE(song);
    EXPECT_EQ(song->clip(), nullptr);
    song->play();
    song->play();
    EXPECT_FALSE(song->isPlaying());
    EXPECT_EQ(log.count("play() with no clip"), 1) << log.dump();
  }

  log.clear();
  EXPECT_EQ(AudioClip::fromSamples("bad", {0.1f, 0.2f}, 0, 44100), nullptr);
  EXPECT_TRUE(log.contains(stage::LogLevel::Error, "must be positive")) << log.dump();
}

// ---- playback on the simulated clock ----

TEST_F(AudioTest, PositionFollowsTheSimulatedClock) {
  AudioSystem& audio = simulated(false);
  AudioSource* song = speaker(ramp(10 * kRate));
  song->play();
  // The lyrics read the position five times a second.
  for (int reading = 1; reading <= 5; ++reading) {
    world.runFrames(12);
    EXPECT_NEAR(song->time(), reading * 0.2, kFrame) << "reading " << reading;
  }
  world.runFrames(30);
  EXPECT_NEAR(song->time(), 1.5, kFrame);
  EXPECT_EQ(song->timeSamples(), 66150);  // drift-free: taken from game time, not summed deltas
  EXPECT_TRUE(song->isPlaying());

  // A long frame is clamped like game time: sound and game stay together.
  const double before = song->time();
  world.step(2.0);
  EXPECT_NEAR(song->time() - before, world.time().maximumDeltaTime, 1e-4);
  EXPECT_EQ(audio.simulatedFrames(), std::llround(world.time().time * kRate));
}

TEST_F(AudioTest, LoopWrapsSampleExactly) {
  AudioSystem& audio = simulated();
  auto clip = ramp(kRate);  // one second
  AudioSource* song = speaker(clip, true);
  song->play();
  world.runSeconds(2.25);
  EXPECT_NEAR(song->time(), 0.25, kFrame);
  EXPECT_TRUE(song->isPlaying());

  const auto& out = audio.captured();
  ASSERT_GE(out.size(), 2u * 2 * kRate);
  const auto in = clip->render();
  std::size_t mismatches = 0, first = 0;
  for (std::size_t k = 0; k < out.size() / 2; ++k) {
    const std::size_t src = k % kRate;
    if (out[2 * k] != in[2 * src] || out[2 * k + 1] != in[2 * src + 1]) {
      if (mismatches++ == 0) first = k;
    }
  }
  EXPECT_EQ(mismatches, 0u) << "first wrong frame " << first;
}

TEST_F(AudioTest, NonLoopingClipEndsAndCanPlayAgain) {
  AudioSystem& audio = simulated();
  auto clip = ramp(kRate / 2);
  AudioSource* jingle = speaker(clip);
  jingle->play();
  world.runSeconds(0.6);
  EXPECT_FALSE(jingle->isPlaying());
  EXPECT_EQ(jingle->time(), 0.0f);

  // The clip exactly once, then silence.
  const auto& out = audio.captured();
  const auto in = clip->render();
  ASSERT_GT(out.size(), in.size());
  EXPECT_TRUE(std::equal(in.begin(), in.end(), out.begin()));
  EXPECT_TRUE(std::all_of(out.begin() + static_cast<long>(in.size()), out.end(), [](float x) { return x == 0.0f; }));

  jingle->play();
  EXPECT_TRUE(jingle->isPlaying());
  world.runSeconds(0.25);
  EXPECT_NEAR(jingle->time(), 0.25, kFrame);
}

TEST_F(AudioTest, PlayWhilePlayingKeepsGoingPauseHoldsStopRewinds) {
  simulated(false);
  AudioSource* song = speaker(ramp(5 * kRate));
  song->play();
  world.runSeconds(0.5);
  song->play();  // not a restart
  EXPECT_TRUE(song->isPlaying());
  world.runSeconds(0.5);
  EXPECT_NEAR(song->time(), 1.0, kFrame);

  song->pause();
  EXPECT_FALSE(song->isPlaying());
  const float held = song->time();
  world.runSeconds(0.5);
  EXPECT_EQ(song->time(), held);
  song->unPause();
  world.runSeconds(0.5);
  EXPECT_NEAR(song->time(), held + 0.5, kFrame);

  song->setTime(3.0f);
  EXPECT_NEAR(song->time(), 3.0, 1e-4);

  song->stop();
  EXPECT_FALSE(song->isPlaying());
  EXPECT_EQ(song->time(), 0.0f);
  world.runSeconds(0.5);
  EXPECT_EQ(song->time(), 0.0f);

  song->pause();
  song->play();  // from the start again
  world.runSeconds(0.5);
  EXPECT_NEAR(song->time(), 0.5, kFrame);
}

TEST_F(AudioTest, SourcesMixWithVolumeMuteMasterAndClamp) {
  AudioSystem& audio = simulated();
  auto a = tone(440, 0.9, 2, "a");
  auto b = tone(660, 0.9, 2, "b");
  AudioSource* music = speaker(a, false, "Music");
  AudioSource* effect = speaker(b, false, "Effect");
  AudioSource* muted = speaker(ramp(2 * kRate), false, "Muted");
  effect->setVolume(0.5f);
  muted->setMute(true);
  music->play();
  effect->play();
  muted->play();
  world.runSeconds(0.5);
  audio.setMasterVolume(0.5f);
  world.runSeconds(0.5);
  EXPECT_NEAR(muted->time(), music->time(), 1e-6);  // muted sources keep time

  const auto& out = audio.captured();
  const std::size_t half = static_cast<std::size_t>(std::llround(0.5 * kRate));
  ASSERT_GE(out.size() / 2, 2 * half);
  const auto sa = a->render();
  const auto sb = b->render();
  int clamped = 0;
  float worst = 0;
  for (std::size_t k = 0; k < 2 * half; ++k) {
    const float master = k < half ? 1.0f : 0.5f;
    for (int c = 0; c < 2; ++c) {
      const float sum = (sa[2 * k + c] + 0.5f * sb[2 * k + c]) * master;
      clamped += std::fabs(sum) > 1.0f;
      worst = std::max(worst, std::fabs(out[2 * k + c] - std::clamp(sum, -1.0f, 1.0f)));
    }
  }
  EXPECT_LT(worst, 1e-5f);
  EXPECT_GT(clamped, 0) << "the tones must overlap past full scale for the clamp to be tested";
}

TEST_F(AudioTest, DeactivatedObjectsStopAndDestroyedSourcesLeaveTheMixer) {
  AudioSystem& audio = simulated();
  AudioSource* song = speaker(ramp(4 * kRate), true);
  song->play();
  world.runSeconds(0.5);
  song->gameObject()->setActive(false);
  EXPECT_FALSE(song->isPlaying());
  EXPECT_EQ(song->time(), 0.0f);
  audio.clearCapture();
  world.runSeconds(0.25);
  EXPECT_TRUE(std::all_of(audio.captured().begin(), audio.captured().end(), [](float x) { return x == 0.0f; }));

  log.clear();
  song->play();  // inactive: refused with a line
  EXPECT_FALSE(song->isPlaying());
  EXPECT_TRUE(log.contains(stage::LogLevel::Warning, "inactive")) << log.dump();

  song->gameObject()->setActive(true);
  EXPECT_FALSE(song->isPlaying());  // playOnAwake is off
  song->setPlayOnAwake(true);
  song->setEnabled(false);
  song->setEnabled(true);
  EXPECT_TRUE(song->isPlaying());
  song->setEnabled(false);  // a disabled component stops too
  EXPECT_FALSE(song->isPlaying());

  AudioSource* other = speaker(ramp(kRate), false, "Other");
  other->play();
  EXPECT_EQ(audio.mixer().voiceCount(), 2u);
  world.destroy(song->gameObject());
  world.destroy(other);
  world.stepFrame();
  EXPECT_EQ(audio.mixer().voiceCount(), 0u);
}

TEST_F(AudioTest, SceneFieldsPlayOnAwakeAndStateDump) {
  std::vector<double> quiet(44100, 0.1);
  dir.write("Audio/song.wav", wavBytes(quiet, 1, 44100, {1, 16}));
  simulated(false);
  loadNow(R"({"objects": [
    {"name": "Song", "components": [{"type": "AudioSource", "clip": "Audio/song.wav", "volume": 0.25, "loop": true}]},
    {"name": "Bell", "components": [{"type": "AudioSource", "clip": "Audio/song.wav", "playOnAwake": true, "mute": true}]},
    {"name": "Loud", "components": [{"type": "AudioSource", "volume": 3}]}]})");
  EXPECT_EQ(errorLines(), 0) << log.dump();
  auto* song = stage_test::componentOf<AudioSource>(world.find("Song"));
  auto* bell = stage_test::componentOf<AudioSource>(world.find("Bell"));
  auto* loud = stage_test::componentOf<AudioSource>(world.find("Loud"));
  ASSERT_TRUE(song && bell && loud);
  EXPECT_EQ(song->clip(), bell->clip()) << "one decoded clip, shared";
  EXPECT_FLOAT_EQ(song->volume(), 0.25f);
  EXPECT_TRUE(song->loop());
  EXPECT_TRUE(bell->mute());
  EXPECT_FLOAT_EQ(loud->volume(), 1.0f);
  EXPECT_FALSE(song->isPlaying());
  EXPECT_TRUE(bell->isPlaying());

  song->play();
  world.runSeconds(1.5);
  EXPECT_NEAR(song->time(), 0.5, kFrame);  // looped
  EXPECT_FALSE(bell->isPlaying());         // ended

  nlohmann::json state;
  song->typeInfo().state(*song, &state);
  EXPECT_EQ(state["clip"], "song");
  EXPECT_EQ(state["playing"], true);
  EXPECT_NEAR(state["time"].get<double>(), 0.5, kFrame);
  EXPECT_FLOAT_EQ(state["volume"].get<float>(), 0.25f);
  // Operations by name (animation events, buttons).
  EXPECT_TRUE(song->callOperation("stop"));
  EXPECT_FALSE(song->isPlaying());
}

TEST_F(AudioTest, WithoutAnAudioSystemSourcesKeepGameTimeUntilOneIsInstalled) {
  AudioSource* song = speaker(ramp(2 * kRate), true);
  AudioSource* jingle = speaker(ramp(kRate / 4), false, "Jingle");
  world.runSeconds(0.5);  // time before the play does not count
  song->play();
  jingle->play();
  EXPECT_EQ(log.count("no AudioSystem"), 2) << log.dump();
  world.runSeconds(0.5);
  EXPECT_NEAR(song->time(), 0.5, kFrame);
  EXPECT_FALSE(jingle->isPlaying());

  AudioSystem& audio = simulated();
  world.runSeconds(0.5);
  EXPECT_NEAR(song->time(), 1.0, 2 * kFrame);
  EXPECT_TRUE(song->isPlaying());
  EXPECT_GT(rms(audio.captured(), 0), 0.1) << "the moved source is heard";
  EXPECT_EQ(log.count("no AudioSystem"), 2);
}

// ---- streamed Ogg Vorbis ----

// A stereo song long enough to be streamed: a different tone on each side, its loudness
// stepping every second so a misplaced block shows. Null when no encoder is installed.
std::shared_ptr<AudioClip> makeSong(stage_test::TempFolder& dir, const std::string& path, double seconds) {
  const int n = static_cast<int>(seconds * kRate);
  std::vector<double> s;
  for (int i = 0; i < n; ++i) {
    const double level = 0.2 + 0.05 * ((i / kRate) % 5);
    s.push_back(level * std::sin(2 * M_PI * 440 * i / kRate));
    s.push_back(level * std::sin(2 * M_PI * 660 * i / kRate));
  }
  dir.write("src/song.wav", wavBytes(s, 2, kRate, {1, 16}));
  std::filesystem::create_directories((dir.path() / path).parent_path());
  if (!encodeOgg(dir.path() / "src/song.wav", dir.path() / path)) return nullptr;
  std::string error;
  auto clip = AudioClip::load(dir.path() / path, error);
  EXPECT_TRUE(clip) << error;
  return clip;
}

// Frames of `out` (from frame `from`) that differ from the clip's own decoding at `at`.
int mismatches(const std::vector<float>& out, std::size_t from, const std::vector<float>& ref, std::size_t at,
               std::size_t frames) {
  int bad = 0;
  for (std::size_t k = 0; k < frames; ++k)
    bad += out[2 * (from + k)] != ref[2 * (at + k)] || out[2 * (from + k) + 1] != ref[2 * (at + k) + 1];
  return bad;
}

TEST_F(AudioTest, LongOggStreamsCompressedAndPlaysExactlyItsDecodedSound) {
  auto clip = makeSong(dir, "Audio/song.ogg", 9.0);
  if (!clip) GTEST_SKIP() << "neither sox nor oggenc can make Ogg Vorbis files here";
  ASSERT_TRUE(clip->streamed());
  EXPECT_EQ(clip->frames(), 9 * kRate);
  EXPECT_LT(clip->memoryBytes(), static_cast<std::size_t>(clip->frames()));  // under a byte a frame
  const std::vector<float> ref = clip->render();
  EXPECT_NEAR(rms(ref, 0), 0.3 / std::sqrt(2.0), 0.02);
  EXPECT_NEAR(rms(ref, 1), 0.3 / std::sqrt(2.0), 0.02);

  // Looping: the end runs straight into the start, sample for sample.
  AudioSystem& audio = simulated();
  AudioSource* song = speaker(clip, true);
  song->play();
  world.runSeconds(10.5);
  EXPECT_NEAR(song->time(), 1.5, kFrame);
  const auto& out = audio.captured();
  const auto length = static_cast<std::size_t>(clip->frames());
  ASSERT_GE(out.size() / 2, length + kRate);
  EXPECT_EQ(mismatches(out, 0, ref, 0, length), 0) << "the first pass";
  EXPECT_EQ(mismatches(out, length, ref, 0, kRate), 0) << "across the loop point";

  // Seeking, pausing and restarting land on the same samples.
  struct Step {
    const char* label;
    std::function<void()> act;
    std::size_t at;  // where the next second must come from
  } steps[] = {
      {"setTime", [&] { song->setTime(4.25f); }, static_cast<std::size_t>(4.25 * kRate)},
      {"pause, unPause", [&] { song->pause(); world.runSeconds(0.5); song->unPause(); }, static_cast<std::size_t>(5.25 * kRate)},
      {"stop, play", [&] { song->stop(); song->play(); }, 0},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.label);
    step.act();
    audio.clearCapture();
    world.runSeconds(1.0);
    ASSERT_GE(audio.captured().size() / 2, static_cast<std::size_t>(kRate) - 1000);
    EXPECT_EQ(mismatches(audio.captured(), 0, ref, step.at, kRate - 1000), 0);
  }
  EXPECT_EQ(errorLines(), 0) << log.dump();
  EXPECT_EQ(log.count("Audio clip"), 0) << log.dump();
}

TEST_F(AudioTest, DamagedStreamedOggLogsOneLineAndPlaysOnInSilence) {
  auto intact = makeSong(dir, "Audio/intact.ogg", 10.0);
  if (!intact) GTEST_SKIP() << "neither sox nor oggenc can make Ogg Vorbis files here";
  ASSERT_TRUE(intact->streamed());
  const std::vector<float> ref = intact->render();
  std::ifstream in(dir.path() / "Audio/intact.ogg", std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::size_t half = bytes.size() / 2;
  std::string junk = bytes;
  for (std::size_t i = half; i < half + 3000; ++i) junk[i] = static_cast<char>(i * 7919 % 251);
  struct Case {
    const char* label;
    std::string bytes;
  } cases[] = {
      {"cut in half", bytes.substr(0, half)},
      {"junk in the middle", junk},
      {"headers only", bytes.substr(0, 6000) + std::string(60000, '\x5a')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    stage::Assets::clear();
    log.clear();
    std::vector<std::uint8_t> file(c.bytes.begin(), c.bytes.end());
    std::string error;
    auto clip = AudioClip::decode(std::move(file), "damaged", error);
    if (!clip) {  // refused when read: one clear reason, and nothing to play
      EXPECT_FALSE(error.empty());
      continue;
    }
    stage::HeadlessWorld w;
    AudioSystem& audio = stage::installAudio(w);
    audio.setCapture(true);
    auto* song = w.createObject("Song")->addComponent<AudioSource>();
    song->setClip(clip);
    song->play();
    w.runSeconds(clip->length() + 0.5);
    EXPECT_FALSE(song->isPlaying()) << "it ends at its length";
    const auto& out = audio.captured();
    EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](float x) { return std::isfinite(x) && std::fabs(x) <= 1; }));
    EXPECT_LE(log.count("'damaged'"), 1) << log.dump();
    EXPECT_EQ(errorLines(), 0) << log.dump();
    if (std::string(c.label) == "junk in the middle") {
      EXPECT_EQ(log.count("damaged part"), 1) << log.dump();
      // After the damage the song goes on where it was, not early.
      const std::size_t last = static_cast<std::size_t>(clip->frames()) - kRate;
      EXPECT_EQ(mismatches(out, last, ref, last, kRate / 2), 0);
    }
    if (std::string(c.label) == "headers only") {
      EXPECT_EQ(log.count("'damaged'"), 1) << log.dump();
    }
  }
}

// ---- the SDL output ----

TEST_F(AudioTest, DummyDeviceOpensPlaysAndCloses) {
  stage_test::ScopedEnv driver("SDL_AUDIODRIVER", "dummy");
  auto clips = std::vector{tone(440, 0.5, 1, "a"), tone(550, 0.5, 0.5, "b")};
  {
    stage::HeadlessWorld w;
    AudioSystem& audio = stage::installAudio(w, stage::createDeviceAudioOutput);
    if (audio.mode() != stage::AudioMode::Device) GTEST_SKIP() << "SDL cannot open its dummy audio device: " << log.dump();
    EXPECT_NE(audio.outputName().find("dummy"), std::string::npos) << audio.outputName();
    auto* source = w.createObject("Song")->addComponent<AudioSource>();
    source->setClip(clips[0]);
    source->setLoop(true);
    source->play();
    const auto start = std::chrono::steady_clock::now();
    while (source->timeSamples() == 0 && std::chrono::steady_clock::now() - start < std::chrono::seconds(3))
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_GT(source->timeSamples(), 0) << "the device thread pulls frames";
    // The game changes clips while the device thread mixes them.
    for (int i = 0; i < 200; ++i) {
      source->setClip(clips[i % 2]);
      source->play();
      w.stepFrame();
      if (i % 20 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_TRUE(source->isPlaying());
  }
  EXPECT_EQ(errorLines(), 0) << log.dump();
}

TEST_F(AudioTest, MissingDeviceFallsBackToTheSimulatedClock) {
  if (SDL_WasInit(SDL_INIT_AUDIO)) GTEST_SKIP() << "SDL audio already runs in this process with its own driver";
  stage_test::ScopedEnv driver("SDL_AUDIODRIVER", "no-such-driver");
  AudioSystem& audio = stage::installAudio(world, stage::createDeviceAudioOutput);
  EXPECT_EQ(audio.mode(), stage::AudioMode::Simulated);
  EXPECT_EQ(log.count("no output device"), 1) << log.dump();
  AudioSource* song = speaker(ramp(kRate));
  song->play();
  world.runSeconds(0.5);
  EXPECT_NEAR(song->time(), 0.5, kFrame);
}

}  // namespace
