// Drawing through a window's GPU renderer (under a virtual display) and the offscreen software
// renderer: pictures mapped one to one are exact, others still filtered, mirrored quads, and
// the frame cleared unless its first item covers it opaquely.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/log.h"
#include "engine/render/gpu_device.h"
#include "engine/render/render_system.h"
#include "tests/engine/pixels.h"
#include "tests/engine/test_components.h"

namespace {

using stage::Color;
using stage::DrawList;
using stage::Texture;
using stage::Vec2;

constexpr Color kRed{1, 0, 0, 1}, kBlue{0, 0, 1, 1}, kWhite{1, 1, 1, 1};

// Every texel differs from its neighbours in each channel: an offset or a blend shows.
std::shared_ptr<Texture> pattern(int w, int h) {
  auto t = std::make_shared<Texture>(w, h, "pattern");
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      std::uint8_t* p = &t->pixels()[(static_cast<std::size_t>(y) * w + x) * 4];
      p[0] = static_cast<std::uint8_t>((x * 37 + y * 11) % 2 ? 240 : 20);
      p[1] = static_cast<std::uint8_t>(((x + y) % 2) ? 200 : 40);
      p[2] = static_cast<std::uint8_t>(x * 8 + y * 2);
      p[3] = 255;
    }
  t->touch();
  return t;
}

std::shared_ptr<Texture> solid(Color c, int w = 8, int h = 8) {
  auto t = std::make_shared<Texture>(w, h, "solid");
  t->fill(c);
  return t;
}

void quad(DrawList& list, std::shared_ptr<Texture> t, float x, float y, float w, float h, Vec2 uv0 = {0, 0},
          Vec2 uv1 = {1, 1}, Color c = kWhite) {
  const Vec2 corners[4] = {{x, y}, {x + w, y}, {x + w, y + h}, {x, y + h}};
  list.addQuad(std::move(t), corners, uv0, uv1, c);
}

// The texel's colour as drawn (0..1, alpha 1).
Color texel(const Texture& t, int x, int y) { return t.pixel(x, y); }

// The GPU renderer of a window, or nullptr (then the test skips) where there is none.
std::unique_ptr<stage::RenderBackend> gpuBackend() {
  std::string error;
  stage::WindowOptions options;
  options.width = 160;
  options.height = 120;
  options.vsync = false;
  auto backend = stage::createWindowBackend(options, error);
  if (!backend || backend->name() == "software") return nullptr;
  return backend;
}

struct Backends : testing::TestWithParam<bool> {  // true: the GPU renderer
  void SetUp() override {
    backend = GetParam() ? gpuBackend() : stage::createOffscreenBackend(160, 120);
    if (!backend) GTEST_SKIP() << "no GPU renderer on this display";
  }
  std::unique_ptr<stage::RenderBackend> backend;
};

TEST_P(Backends, APictureMappedOneToOneIsDrawnExactlyAndOthersStayFiltered) {
  auto pic = pattern(16, 8);
  const auto source = pattern(16, 8);  // the pixels, kept: the backend may drop the picture's own
  DrawList list;
  quad(list, pic, 10, 10, 16, 8);                            // texel to pixel
  quad(list, pic, 40.5f, 10, 16, 8);                         // half a pixel off: filtered
  quad(list, pic, 70, 10, 32, 16);                           // twice the size: filtered
  quad(list, pic, 10, 40, 16, 8, {1, 0}, {0, 1});            // mirrored, one to one
  backend->draw(list, kBlue);
  auto shot = backend->readPixels();
  ASSERT_NE(shot, nullptr);
  int exact = 0, mirrored = 0;
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 16; ++x) {
      exact += stage_test::nearColor(shot->pixel(10 + x, 10 + y), texel(*source, x, y), 1.5f / 255);
      mirrored += stage_test::nearColor(shot->pixel(10 + x, 40 + y), texel(*source, 15 - x, y), 1.5f / 255);
    }
  EXPECT_EQ(exact, 16 * 8);
  EXPECT_EQ(mirrored, 16 * 8);
  // The software renderer draws whole pixels only; the GPU filters the rest.
  if (!GetParam()) return;
  // Off by half a pixel, a pixel inside shows two neighbouring texels half and half.
  const Color a = texel(*source, 4, 3), b = texel(*source, 5, 3), got = shot->pixel(45, 13);
  EXPECT_TRUE(stage_test::nearColor(got, {(a.r + b.r) / 2, (a.g + b.g) / 2, (a.b + b.b) / 2, 1}, 8.0f / 255))
      << got.r << " " << got.g << " " << got.b;
  // Twice the size, no pixel of the inside is any one texel's colour in all channels.
  int texelColoured = 0;
  for (int y = 1; y < 15; ++y)
    for (int x = 1; x < 31; ++x) {
      const Color p = shot->pixel(70 + x, 10 + y);
      bool any = false;
      for (int ty = 0; ty < 8 && !any; ++ty)
        for (int tx = 0; tx < 16 && !any; ++tx) any = stage_test::nearColor(p, texel(*source, tx, ty), 1.5f / 255);
      texelColoured += any;
    }
  EXPECT_LT(texelColoured, 30 * 14 / 2) << "a picture drawn larger than its texels is not filtered";
}

TEST_P(Backends, TheFrameIsClearedUnlessItsFirstItemCoversItOpaquely) {
  const Vec2 out = backend->outputSize();
  auto red = solid(kRed);
  struct Case {
    const char* name;
    float x, y, w, h, alpha;
    Color expectAt00;  // the top-left pixel after drawing over last frame's red
  };
  const Case cases[] = {
      {"covers opaquely", -2, -2, out.x + 4, out.y + 4, 1, kWhite},
      {"half transparent", 0, 0, out.x, out.y, 0.5f, {0.5f, 0.5f, 1, 1}},
      {"a pixel short", 1, 0, out.x - 1, out.y, 1, kBlue},
  };
  for (const Case& c : cases) {
    DrawList first;
    quad(first, red, 0, 0, out.x, out.y);
    backend->draw(first, kBlue);
    DrawList second;
    quad(second, solid(kWhite), c.x, c.y, c.w, c.h, {0, 0}, {1, 1}, {1, 1, 1, c.alpha});
    backend->draw(second, kBlue);
    auto shot = backend->readPixels();
    ASSERT_NE(shot, nullptr);
    const Color got = shot->pixel(0, 0);
    EXPECT_TRUE(stage_test::nearColor(got, c.expectAt00, 3.0f / 255))
        << c.name << ": " << got.r << " " << got.g << " " << got.b;
    EXPECT_TRUE(stage_test::nearColor(shot->pixel(static_cast<int>(out.x) - 1, 60), {c.alpha < 1 ? 0.5f : 1, c.alpha < 1 ? 0.5f : 1, 1, 1}, 3.0f / 255))
        << c.name;
  }
  // Nothing drawn at all: still cleared.
  DrawList first;
  quad(first, red, 0, 0, out.x, out.y);
  backend->draw(first, kBlue);
  backend->draw(DrawList{}, kBlue);
  auto shot = backend->readPixels();
  ASSERT_NE(shot, nullptr);
  EXPECT_TRUE(stage_test::nearColor(shot->pixel(80, 60), kBlue, 3.0f / 255));
}

INSTANTIATE_TEST_SUITE_P(Renderers, Backends, testing::Values(true, false),
                         [](const testing::TestParamInfo<bool>& p) { return p.param ? "Gpu" : "Software"; });

// Red pixels of a frame drawn with a red 40x30 quad on blue, read back before it is shown.
int redDrawn(stage::RenderBackend& backend) {
  DrawList list;
  quad(list, solid(kRed), 20, 20, 40, 30);
  backend.draw(list, kBlue);
  auto shot = backend.readPixels();
  int red = 0;
  for (int y = 0; shot && y < shot->height(); ++y)
    for (int x = 0; x < shot->width(); ++x) red += stage_test::nearColor(shot->pixel(x, y), kRed, 1.5f / 255);
  backend.present();
  return red;
}

stage::WindowOptions smallWindow() {
  stage::WindowOptions options;
  options.width = 160;
  options.height = 120;
  options.vsync = false;
  return options;
}

// Made on the start-up thread, drawn on this one, frame after frame: the GL context moves over.
TEST(StartedWindowTest, AWindowMadeOnTheStartUpThreadDrawsOnTheThreadThatTakesIt) {
  std::string error;
  auto backend = stage::startWindowBackend(smallWindow())->take(error);
  ASSERT_NE(backend, nullptr) << error;
  if (backend->name() == "software") GTEST_SKIP() << "no GPU renderer on this display";
  for (int frame = 0; frame < 3; ++frame) EXPECT_EQ(redDrawn(*backend), 40 * 30) << "frame " << frame;
}

// No GL library to load: the started window falls back to the software renderer, and the
// warning is logged once, by the thread that takes it.
TEST(StartedWindowTest, WithoutGlTheStartedWindowDrawsWithTheSoftwareRenderer) {
  stage_test::ScopedEnv gl("SDL_OPENGL_LIBRARY", "/nonexistent/libGL.so.1");
  stage_test::ScopedEnv egl("SDL_VIDEO_EGL_DRIVER", "/nonexistent/libEGL.so.1");
  stage::LogCapture log;
  std::string error;
  auto backend = stage::startWindowBackend(smallWindow())->take(error);
  ASSERT_NE(backend, nullptr) << error;
  EXPECT_EQ(backend->name(), "software");
  EXPECT_EQ(log.count("No GPU renderer"), 1) << log.dump();
  EXPECT_EQ(redDrawn(*backend), 40 * 30);
}

// GL drawn on the CPU (as under Xvfb) is let go for the software renderer on the same window,
// once logged, whether the window is made here or on the start-up thread; GL drawn by a GPU stays.
TEST(StartedWindowTest, GlDrawnOnTheCpuIsLetGoForTheSoftwareRenderer) {
  std::string error;
  auto gl = stage::createWindowBackend(smallWindow(), error);
  ASSERT_NE(gl, nullptr) << error;
  if (gl->name() == "software") GTEST_SKIP() << "no GL renderer on this display";
  const std::string glRenderer = reinterpret_cast<const char*>(
      reinterpret_cast<const unsigned char* (*)(unsigned int)>(SDL_GL_GetProcAddress("glGetString"))(0x1F01));
  const std::string glName = gl->name();
  gl.reset();
  const bool onCpu = stage::isCpuRasteriser(glRenderer);
  stage::WindowOptions options = smallWindow();
  options.softwareOnCpuGl = true;
  for (bool started : {false, true}) {
    stage::LogCapture log;
    auto backend = started ? stage::startWindowBackend(options)->take(error) : stage::createWindowBackend(options, error);
    ASSERT_NE(backend, nullptr) << error;
    EXPECT_EQ(backend->name(), onCpu ? "software" : glName) << glRenderer;
    EXPECT_EQ(log.count("GL draws on the CPU here (" + glRenderer + ")"), onCpu ? 1 : 0) << log.dump();
    for (int frame = 0; frame < 2; ++frame) EXPECT_EQ(redDrawn(*backend), 40 * 30) << "frame " << frame;
  }
}

// An app that stops before its first frame drops the window it started: closed, and SDL video
// let go with it.
TEST(StartedWindowTest, AWindowNeverTakenIsClosed) {
  ASSERT_EQ(SDL_WasInit(SDL_INIT_VIDEO), 0u) << "an earlier test kept SDL video";
  { auto pending = stage::startWindowBackend(smallWindow()); }
  EXPECT_EQ(SDL_WasInit(SDL_INIT_VIDEO), 0u);
  std::string error;
  auto backend = stage::startWindowBackend(smallWindow())->take(error);
  ASSERT_NE(backend, nullptr) << error;
  EXPECT_EQ(redDrawn(*backend), 40 * 30);
}

}  // namespace
