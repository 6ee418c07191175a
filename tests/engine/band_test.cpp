// Drawing a frame's rows in bands over several threads: the pool runs every band once a frame,
// and the software backend's frame drawn banded is the frame drawn by one thread (copies by
// SDL), pixel for pixel.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <mutex>
#include <thread>

#include "engine/render/band_pool.h"
#include "engine/render/draw_list.h"
#include "engine/render/render_system.h"
#include "tests/engine/test_components.h"

namespace {

using stage::Color;
using stage::Vec2;

TEST(BandPoolTest, RunsEveryBandOnceAndReturnsWhenAllAreDone) {
  struct Case {
    int threads, bands;
  };
  for (const Case c : {Case{1, 5}, Case{4, 1}, Case{4, 3}, Case{4, 37}, Case{3, 200}}) {
    SCOPED_TRACE(std::to_string(c.threads) + " threads, " + std::to_string(c.bands) + " bands");
    stage::BandPool pool(c.threads);
    for (int run = 0; run < 50; ++run) {
      std::vector<int> calls(static_cast<std::size_t>(c.bands), 0);  // each band its own slot
      std::mutex m;
      std::map<std::thread::id, int> by;
      pool.run(c.bands, [&](int band) {
        ++calls[static_cast<std::size_t>(band)];
        std::lock_guard<std::mutex> lock(m);
        ++by[std::this_thread::get_id()];
      });
      for (int b = 0; b < c.bands; ++b) {
        ASSERT_EQ(calls[static_cast<std::size_t>(b)], 1) << "band " << b << ", run " << run;
      }
      ASSERT_LE(static_cast<int>(by.size()), c.threads);
      if (c.threads == 1 || c.bands == 1) {
        ASSERT_EQ(by.begin()->first, std::this_thread::get_id());
      }
    }
  }
}

TEST(BandPoolTest, BandsSplitTheRowsWithoutGapsOrOverlaps) {
  for (int height : {1, 7, 237, 720}) {
    for (int bands : {1, 2, 5, 24}) {
      int next = 0;
      for (int b = 0; b < bands; ++b) {
        int from = 0, to = 0;
        stage::bandRows(b, bands, height, from, to);
        EXPECT_EQ(from, next) << height << " rows, band " << b << " of " << bands;
        EXPECT_GE(to, from);
        next = to;
      }
      EXPECT_EQ(next, height);
    }
  }
}

std::shared_ptr<stage::Texture> picture(int w, int h, std::uint8_t alpha, int seed) {
  auto t = std::make_shared<stage::Texture>(w, h, "picture " + std::to_string(seed));
  std::uint8_t* p = t->pixels().data();
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x, p += 4) {
      p[0] = static_cast<std::uint8_t>(x * 255 / std::max(1, w - 1));
      p[1] = static_cast<std::uint8_t>(y * 255 / std::max(1, h - 1));
      p[2] = static_cast<std::uint8_t>((x * 7 + y * 13 + seed * 31) & 0xFF);
      // Opaque, or with soft edges and a hole: every kind of coverage.
      const bool hole = std::abs(x - w / 2) < w / 6 && std::abs(y - h / 2) < h / 6;
      p[3] = alpha == 255 ? 255 : hole ? 0 : (x == 0 || y == 0 || x == w - 1 || y == h - 1) ? alpha / 2 : alpha;
    }
  return t;
}

void addTurned(stage::DrawList& list, const std::shared_ptr<stage::Texture>& t, Vec2 centre, Vec2 half, float turn,
               Color tint) {
  const float c = std::cos(turn), s = std::sin(turn);
  const Vec2 local[4] = {{-half.x, -half.y}, {half.x, -half.y}, {half.x, half.y}, {-half.x, half.y}};
  Vec2 q[4];
  for (int i = 0; i < 4; ++i) q[i] = {centre.x + local[i].x * c - local[i].y * s, centre.y + local[i].x * s + local[i].y * c};
  list.addQuad(t, q, {0, 0}, {1, 1}, tint);
}

void addStraight(stage::DrawList& list, const std::shared_ptr<stage::Texture>& t, float x0, float y0, float x1, float y1,
                 Vec2 uv0, Vec2 uv1, Color tint) {
  const Vec2 q[4] = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
  list.addQuad(t, q, uv0, uv1, tint);
}

// A frame of every kind the software backend draws: an opaque backdrop, opaque and blended
// copies with tints, turned sprites across band edges and past the output's edges, clipped
// ones, a mirrored copy and geometry between them.
stage::DrawList frame(int w, int h) {
  stage::DrawList list;
  addStraight(list, picture(w, h, 255, 1), 0, 0, static_cast<float>(w), static_cast<float>(h), {0, 0}, {1, 1},
              {1, 1, 1, 1});
  const auto star = picture(48, 40, 230, 2), solid = picture(16, 16, 255, 3), see = picture(30, 30, 128, 4);
  addStraight(list, solid, 10, 12, 26, 28, {0, 0}, {1, 1}, {1, 1, 1, 1});
  addStraight(list, see, 40, 5, 70, 35, {0, 0}, {1, 1}, {0.8f, 1, 0.6f, 0.7f});
  for (int i = 0; i < 24; ++i) {
    const Vec2 centre{static_cast<float>(20 + (i % 6) * 55) + 0.37f * i, static_cast<float>(15 + (i / 6) * 63) + 0.21f * i};
    const Color tint = i % 3 == 0 ? Color{1, 1, 1, 1} : i % 3 == 1 ? Color{1, 0.5f, 0.5f, 1} : Color{0.6f, 0.9f, 1, 0.5f};
    addTurned(list, star, centre, {24 + static_cast<float>(i % 4) * 6, 20 + static_cast<float>(i % 5) * 5}, 0.3f + 0.41f * i,
              tint);
    if (i == 11) {  // the copy and a mirrored copy between turned sprites
      addStraight(list, see, 100, 100, 130, 130, {0, 0}, {1, 1}, {1, 1, 1, 1});
      addStraight(list, star, 150.5f, 90.25f, 198.5f, 130.25f, {1, 0}, {0, 1}, {1, 1, 1, 0.9f});
    }
  }
  // An opaque copy reaching past the clip rectangle of what follows it.
  addStraight(list, solid, 112, 70, 128, 86, {0, 0}, {1, 1}, {1, 1, 1, 1});
  // Clipped: a turned sprite and a copy cut by a clip rectangle across band edges.
  {
    stage::DrawList clipped;
    addTurned(clipped, star, {160, 120}, {70, 60}, 0.7f, {1, 1, 1, 0.8f});
    addStraight(clipped, see, 200, 60, 290, 150, {0, 0}, {1, 1}, {1, 1, 1, 1});
    for (stage::DrawItem& item : clipped.items()) {
      item.clipX = 120.5f, item.clipY = 77, item.clipW = 130, item.clipH = 91;
      list.add(std::move(item));
    }
  }
  // Geometry (corner colours) between turned sprites, then more turned sprites over it.
  {
    stage::DrawItem tri;
    tri.vertices = {{{30, 150}, {1, 0, 0, 0.6f}, {0, 0}}, {{300, 170}, {0, 1, 0, 0.6f}, {0, 0}},
                    {{120, 230}, {0, 0, 1, 0.6f}, {0, 0}}};
    tri.indices = {0, 1, 2};
    list.add(std::move(tri));
  }
  addTurned(list, see, {150, 200}, {60, 25}, -0.2f, {1, 1, 1, 1});
  addTurned(list, star, {static_cast<float>(w) - 10, static_cast<float>(h) - 5}, {40, 35}, 1.1f, {1, 1, 1, 1});
  addTurned(list, star, {-5, static_cast<float>(h) / 2}, {30, 30}, 0.9f, {1, 1, 1, 1});
  // Last, over the turned sprite before it: an opaque copy, shown whole.
  addStraight(list, picture(16, 16, 255, 5), static_cast<float>(w) - 30, static_cast<float>(h) - 30,
              static_cast<float>(w) - 14, static_cast<float>(h) - 14, {0, 0}, {1, 1}, {1, 1, 1, 1});
  return list;
}

// A software backend: offscreen (a surface with alpha), or a window of SDL's dummy video driver
// (a surface without: copies clear the alpha byte).
std::unique_ptr<stage::RenderBackend> backend(bool window, int w, int h, int threads) {
  if (!window) return stage::createOffscreenBackend(w, h, threads);
  stage::WindowOptions options;
  options.width = w;
  options.height = h;
  options.forceSoftware = true;
  options.vsync = false;
  options.drawThreads = threads;
  std::string error;
  auto made = stage::createWindowBackend(options, error);
  EXPECT_NE(made, nullptr) << error;
  return made;
}

TEST(SoftwareBackendTest, AFrameDrawnInBandsOverSeveralThreadsIsTheFrameDrawnByOne) {
  constexpr int kW = 321, kH = 237;  // an odd height: bands of unequal rows
  const Color clear{0.2f, 0.3f, 0.4f, 1};
  stage_test::ScopedEnv video("SDL_VIDEODRIVER", "dummy");
  for (const bool window : {false, true}) {
    SCOPED_TRACE(window ? "window" : "offscreen");
    auto one = backend(window, kW, kH, 1);
    ASSERT_NE(one, nullptr);
    ASSERT_EQ(one->outputSize(), (Vec2{kW, kH}));
    const stage::DrawList list = frame(kW, kH);
    one->draw(list, clear);
    const auto expected = one->readPixels();
    ASSERT_NE(expected, nullptr);
    // In order: the copy drawn last is over the turned sprites drawn before it (where it is opaque).
    const auto last = picture(16, 16, 255, 5);
    for (const Vec2 at : {Vec2{2, 2}, Vec2{12, 3}, Vec2{3, 13}}) {
      const Color want = last->pixel(static_cast<int>(at.x), static_cast<int>(at.y));
      const Color got = expected->pixel(kW - 30 + static_cast<int>(at.x), kH - 30 + static_cast<int>(at.y));
      EXPECT_NEAR(got.r, want.r, 1e-3f);
      EXPECT_NEAR(got.g, want.g, 1e-3f);
      EXPECT_NEAR(got.b, want.b, 1e-3f);
    }
    // The frame without the backdrop is a different picture: the list draws over every pixel.
    stage::DrawList bare = frame(kW, kH);
    bare.items().erase(bare.items().begin());
    one->draw(bare, clear);
    const auto without = one->readPixels();
    ASSERT_NE(without, nullptr);
    ASSERT_NE(without->pixels(), expected->pixels());
    one.reset();

    for (int threads : {2, 3, 8}) {
      SCOPED_TRACE(std::to_string(threads) + " threads");
      auto banded = backend(window, kW, kH, threads);
      ASSERT_NE(banded, nullptr);
      for (int round = 0; round < 2; ++round) {  // the pool again, and the textures as uploaded
        banded->draw(list, clear);
        const auto got = banded->readPixels();
        ASSERT_NE(got, nullptr);
        int differing = 0, firstX = -1, firstY = -1;
        const auto& a = expected->pixels();
        const auto& b = got->pixels();
        ASSERT_EQ(a.size(), b.size());
        for (std::size_t i = 0; i < a.size(); i += 4)
          if (a[i] != b[i] || a[i + 1] != b[i + 1] || a[i + 2] != b[i + 2] || a[i + 3] != b[i + 3]) {
            if (differing++ == 0) firstX = static_cast<int>(i / 4 % kW), firstY = static_cast<int>(i / 4 / kW);
          }
        ASSERT_EQ(differing, 0) << "round " << round << ", first at (" << firstX << ", " << firstY << ")";
      }
    }
  }
}

}  // namespace
