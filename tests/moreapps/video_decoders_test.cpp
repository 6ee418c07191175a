// The two video decoders: WebM files of VP8 or VP9 through the small libvpx module (never the
// FFmpeg libraries), everything else through FFmpeg's; the WebM reader on good and bad files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>

#include "engine/platform/module.h"
#include "engine/render/texture.h"
#include "engine/video/video_decoder.h"
#include "engine/video/video_module.h"
#include "engine/video/webm.h"
#include "tests/moreapps/moreapps_fixture.h"

namespace fs = std::filesystem;
using moreapps_test::mapped;
using moreapps_test::readAll;

namespace {

const fs::path kWebm = fs::path(STAGE_SOURCE_DIR) / "server/content/VideoMoreapps/videos/countingducks.webm";
// 12 frames of 64x36 at 24 a second, MPEG-4 in AVI.
const fs::path kAvi = fs::path(STAGE_SOURCE_DIR) / "tests/moreapps/data/stripes.avi";

std::vector<std::uint8_t> bytesOf(const fs::path& file) {
  const std::string s = readAll(file);
  return {s.begin(), s.end()};
}

std::size_t threads() {
  return static_cast<std::size_t>(std::distance(fs::directory_iterator("/proc/self/task"), fs::directory_iterator()));
}

// A module's stream, opened directly (whichever module VideoDecoder would pick).
struct Direct {
  void* handle = nullptr;
  std::unique_ptr<stage::VideoStream> stream;
  Direct(const char* file, std::vector<std::uint8_t> bytes) {
    std::string why;
    auto entry = reinterpret_cast<stage::VideoModuleEntry>(stage::loadModuleEntry(file, stage::kVideoModuleEntry, why, handle));
    EXPECT_NE(entry, nullptr) << why;
    if (entry) stream = entry()->open(std::move(bytes), why);
    EXPECT_NE(stream, nullptr) << why;
  }
  ~Direct() {
    stream.reset();
    if (handle) stage::unloadModule(handle);
  }
  // The n-th frame scaled to w x h.
  std::vector<std::uint8_t> frame(int n, int w, int h) {
    std::string error;
    double pts = 0;
    EXPECT_TRUE(stream->rewind(error)) << error;
    for (int i = 0; i <= n; ++i) EXPECT_EQ(stream->decodeNext(pts, error), stage::VideoStream::Step::Frame) << error;
    stream->accept();
    std::vector<std::uint8_t> rgba(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4);
    EXPECT_TRUE(stream->scale(rgba.data(), w, h, error)) << error;
    return rgba;
  }
};

}  // namespace

TEST(VideoDecoders, WebmVideosPlayWithoutTheFfmpegLibrariesAndOthersWithThem) {
  ASSERT_FALSE(mapped("libavcodec.so")) << "nothing loaded the FFmpeg libraries before";
  const struct {
    fs::path file;
    const char* module;
    const char* other;
    int width, height, frames;
  } cases[] = {
      {kWebm, stage::kVideoVpxModuleFile, "libavcodec.so", 384, 216, 96},
      {kAvi, stage::kVideoModuleFile, stage::kVideoVpxModuleFile, 64, 36, 12},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file.filename().string());
    const std::size_t before = threads();
    std::string error;
    auto d = stage::VideoDecoder::open(bytesOf(c.file), "video", error);
    ASSERT_NE(d, nullptr) << error;
    EXPECT_TRUE(mapped(c.module));
    EXPECT_FALSE(mapped(c.other));
    EXPECT_EQ(d->width(), c.width);
    EXPECT_EQ(d->height(), c.height);
    EXPECT_NEAR(d->frameDuration(), 1.0 / 24, 1e-3);
    double pts = 0;
    const int frames = moreapps_test::decodeToEnd(*d);
    EXPECT_TRUE(d->atEnd());
    EXPECT_TRUE(d->error().empty()) << d->error();
    EXPECT_EQ(frames, c.frames);
    EXPECT_EQ(threads(), before) << "a small video is decoded on the frame loop, with no threads of the decoder's";
    ASSERT_TRUE(d->rewind());
    ASSERT_TRUE(d->decodeNext(pts));
    EXPECT_DOUBLE_EQ(pts, 0);
    d->accept();
    stage::Texture t(40, 30);
    t.fill(stage::Color{0, 0, 0, 0});
    ASSERT_TRUE(d->draw(t)) << d->error();
    EXPECT_EQ(t.pixel(20, 15).a, 1.0f);
    d.reset();
    EXPECT_FALSE(mapped(c.module)) << "the module leaves with its last decoder";
  }
}

TEST(VideoDecoders, TheSmallDecoderShowsThePicturesFfmpegShows) {
  Direct vpx(stage::kVideoVpxModuleFile, bytesOf(kWebm));
  Direct ffmpeg(stage::kVideoModuleFile, bytesOf(kWebm));
  ASSERT_TRUE(vpx.stream && ffmpeg.stream);
  for (int n : {0, 50}) {
    for (auto [w, h] : {std::pair{384, 216}, std::pair{100, 60}}) {
      SCOPED_TRACE("frame " + std::to_string(n) + " at " + std::to_string(w) + "x" + std::to_string(h));
      const auto a = vpx.frame(n, w, h);
      const auto b = ffmpeg.frame(n, w, h);
      ASSERT_EQ(a.size(), b.size());
      double sum = 0;
      int worst = 0;
      for (std::size_t i = 0; i < a.size(); ++i) {
        const int diff = std::abs(a[i] - b[i]);
        sum += diff;
        worst = std::max(worst, diff);
      }
      // At the video's own size only colour edges differ (chroma is smoothed here, not there);
      // smaller, the two scalers' filters differ a little more.
      const bool own = w == 384;
      EXPECT_LT(sum / static_cast<double>(a.size()), own ? 2.0 : 5.0) << "mean difference per channel";
      if (own) {
        EXPECT_LT(worst, 96) << "largest difference";
      }
    }
  }
}

namespace {

// A small Matroska writer for the reader's cases.
using Bytes = std::vector<std::uint8_t>;
Bytes id(std::uint32_t v) {
  Bytes b;
  for (int shift = 24; shift >= 0; shift -= 8)
    if ((v >> shift) || !b.empty()) b.push_back(static_cast<std::uint8_t>(v >> shift));
  return b;
}
Bytes el(std::uint32_t i, const Bytes& body, bool unknownSize = false) {
  Bytes b = id(i);
  if (unknownSize) {
    b.push_back(0x01);
    for (int k = 0; k < 7; ++k) b.push_back(0xFF);
  } else {
    const std::uint64_t n = body.size();
    b.push_back(0x08);  // four-byte size
    for (int shift = 24; shift >= 0; shift -= 8) b.push_back(static_cast<std::uint8_t>(n >> shift));
  }
  b.insert(b.end(), body.begin(), body.end());
  return b;
}
Bytes uint(std::uint32_t i, std::uint32_t v) {
  return el(i, {static_cast<std::uint8_t>(v >> 24), static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 8),
                static_cast<std::uint8_t>(v)});
}
Bytes str(std::uint32_t i, const std::string& s) { return el(i, Bytes(s.begin(), s.end())); }
Bytes cat(std::initializer_list<Bytes> parts) {
  Bytes b;
  for (const Bytes& p : parts) b.insert(b.end(), p.begin(), p.end());
  return b;
}
Bytes block(std::uint32_t kind, int track, int time, std::uint8_t flags, std::size_t frameBytes) {
  Bytes body{static_cast<std::uint8_t>(0x80 | track), static_cast<std::uint8_t>(time >> 8), static_cast<std::uint8_t>(time), flags};
  body.resize(body.size() + frameBytes, 0x5A);
  return el(kind, body);
}

struct Options {
  std::string docType = "webm";
  int trackType = 1;
  bool encoded = false;
  std::uint8_t flags = 0x80;
  bool unknownClusters = false;
};
Bytes file(const Options& o) {
  const Bytes video = el(0xE0, cat({uint(0xB0, 320), uint(0xBA, 180)}));
  Bytes entry = cat({uint(0xD7, 1), uint(0x83, static_cast<std::uint32_t>(o.trackType)), str(0x86, "V_VP8"), video});
  if (o.encoded) entry = cat({entry, el(0x6D80, {})});
  const Bytes audio = el(0xAE, cat({uint(0xD7, 2), uint(0x83, 2), str(0x86, "A_OPUS")}));
  const Bytes tracks = el(0x1654AE6B, cat({audio, el(0xAE, entry)}));
  const Bytes info = el(0x1549A966, uint(0x2AD7B1, 100000));  // ticks of 0.1 ms
  // Two clusters at 0 and 100 ms; frames every 40 ms, one in a block group, audio between.
  const Bytes first = el(0x1F43B675,
                         cat({uint(0xE7, 0), block(0xA3, 1, 0, o.flags, 5), block(0xA3, 2, 0, 0x80, 3),
                              block(0xA3, 1, 400, o.flags, 6)}),
                         o.unknownClusters);
  const Bytes second = el(0x1F43B675,
                          cat({uint(0xE7, 1000), el(0xA0, block(0xA1, 1, 0, 0, 7)), block(0xA3, 1, 400, 0, 8)}),
                          o.unknownClusters);
  return cat({el(0x1A45DFA3, str(0x4282, o.docType)), el(0x18538067, cat({info, tracks, first, second}))});
}

}  // namespace

TEST(VideoDecoders, TheWebmReaderFindsTheVideoFramesOrSaysWhyNot) {
  const struct {
    const char* name;
    Options options;
    std::size_t frames;  // 0: refused
    const char* error;
  } cases[] = {
      {"plain", {}, 4, ""},
      {"clusters of unknown size", {.unknownClusters = true}, 4, ""},
      {"a Matroska file", {.docType = "matroska"}, 4, ""},
      {"another document type", {.docType = "webx"}, 0, "not a WebM file"},
      {"no video track", {.trackType = 2}, 0, "no video track"},
      {"encoded blocks", {.encoded = true}, 0, "encoded video blocks"},
      {"laced blocks", {.flags = 0x82}, 0, "laced video blocks"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes f = file(c.options);
    stage::webm::Video v;
    std::string error;
    const bool ok = stage::webm::readVideo(f.data(), f.size(), v, error);
    EXPECT_EQ(ok, c.frames > 0) << error;
    EXPECT_EQ(error.rfind(c.error, 0), 0u) << error;
    if (!ok) continue;
    EXPECT_EQ(v.codec, "V_VP8");
    EXPECT_EQ(v.width, 320);
    EXPECT_EQ(v.height, 180);
    ASSERT_EQ(v.frames.size(), c.frames);
    const double pts[] = {0, 0.04, 0.1, 0.14};
    const std::size_t sizes[] = {5, 6, 7, 8};
    for (std::size_t i = 0; i < c.frames; ++i) {
      EXPECT_NEAR(v.frames[i].pts, pts[i], 1e-9) << i;
      ASSERT_EQ(v.frames[i].size, sizes[i]) << i;
      EXPECT_EQ(f[v.frames[i].offset], 0x5A);
      EXPECT_EQ(f[v.frames[i].offset + v.frames[i].size - 1], 0x5A);
    }
    EXPECT_NEAR(v.frameDuration, 0.14 / 3, 1e-9) << "the frames' mean spacing";
  }

  // Every cut of a real file reads without going past its end: the frames before the cut or a
  // refusal.
  const Bytes real = bytesOf(kWebm);
  stage::webm::Video whole;
  std::string error;
  ASSERT_TRUE(stage::webm::readVideo(real.data(), real.size(), whole, error)) << error;
  EXPECT_EQ(whole.frames.size(), 96u);
  for (std::size_t cut = 0; cut < real.size(); cut += 997) {
    const Bytes part(real.begin(), real.begin() + static_cast<std::ptrdiff_t>(cut));
    stage::webm::Video v;
    if (!stage::webm::readVideo(part.data(), part.size(), v, error)) continue;
    ASSERT_LE(v.frames.size(), whole.frames.size());
    for (const auto& fr : v.frames) ASSERT_LE(fr.offset + fr.size, cut);
  }
}
