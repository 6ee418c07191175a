// The promotion video while a rhyme scene runs, drawn by the software renderer at 1280x720:
// the frame time the video adds (decoding, scaling into its texture, uploading and drawing it)
// and the memory it holds. Frames alternate in blocks with and without the video, so both
// halves see the same scene, the same moment of its song and the same machine load.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <chrono>
#include <fstream>
#include <string>

#include "engine/audio/audio_system.h"
#include "engine/core/log.h"
#include "engine/core/paths.h"
#include "engine/core/scene_object.h"
#include "engine/engine.h"
#include "engine/headless/headless_world.h"
#include "engine/net/web_request.h"
#include "engine/render/render_system.h"
#include "engine/render/texture.h"
#include "engine/ui/canvas.h"
#include "engine/ui/graphic.h"
#include "engine/ui/rect_transform.h"
#include "engine/video/video_player.h"
#include "plugin/register.h"
#include "promo/register.h"
#include "rhyme/register.h"
#include "scenes/register.h"
#include "shell/register.h"

namespace {

long residentKb() {
  std::ifstream in("/proc/self/status");
  std::string key;
  long value = 0;
  while (in >> key) {
    if (key == "VmRSS:") {
      in >> value;
      return value;
    }
    in.ignore(1 << 12, '\n');
  }
  return 0;
}

// Bytes of the heap in use (RSS also counts the libraries' code paged in on first use).
double heapMb() { return static_cast<double>(mallinfo2().uordblks) / (1 << 20); }

struct App {
  App() {
    stage::Log::setStderrEnabled(false);
    stage::registerEngineTypes();
    rhymes::registerRhymeTypes();
    rhymes::registerSceneTypes();
    rhymes::registerShellTypes();
    rhymes::registerPluginTypes();
    rhymes::registerPromoTypes();
    stage::installAudio(world);
    stage::installNet(world);
    world.setScreenSize({1280, 720});
    world.addSystem(std::make_unique<stage::RenderSystem>(world, stage::createOffscreenBackend(1280, 720)));
    world.loadBuildList(stage::Paths::streamingAssetsDir() / "scenes" / "build.json");
    world.loadScene(std::string_view("JackAndJill"));
    world.runFrames(120);
  }
  double frameMs() {
    const auto t0 = std::chrono::steady_clock::now();
    world.stepFrame();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
  }
  stage::HeadlessWorld world;
};

void BM_VideoOverRhyme(benchmark::State& state) {
  App app;
  const long before = residentKb();
  const double heapBefore = heapMb();
  // The panel as the credits screen has it: a canvas, a raw picture and the player.
  stage::SceneObject* canvas = app.world.createObject("VideoCanvas");
  canvas->addComponent<stage::Canvas>()->sortOrder = 5;
  stage::SceneObject* screen = app.world.createObject("Screen", canvas);
  auto* rt = screen->addComponent<stage::RectTransform>();
  rt->sizeDelta = {384, 216};
  auto* image = screen->addComponent<stage::RawImage>();
  auto* player = screen->addComponent<stage::VideoPlayer>();
  auto texture = std::make_shared<stage::Texture>(384, 216, "video");
  image->texture = texture;
  player->targetTexture = texture;
  player->url = stage::pathToFileUrl(stage::Paths::streamingAssetsDir() / "MoreApps/VideoMoreapps/videos/countingducks.webm");
  player->play();
  app.world.runUntil([&] { return player->isPrepared() || player->failed(); }, 600);
  if (!player->isPrepared()) {
    state.SkipWithError(("the video did not play: " + player->error()).c_str());
    return;
  }
  app.world.runFrames(120);  // one pass through the video and its buffers
  const long held = residentKb() - before;
  const double heapHeld = heapMb() - heapBefore;

  double with = 0, without = 0;
  long frames = 0;
  const std::int64_t shownBefore = player->framesShown();
  for (auto _ : state) {
    screen->setActive(true);
    for (int i = 0; i < 30; ++i) with += app.frameMs();
    screen->setActive(false);
    for (int i = 0; i < 30; ++i) without += app.frameMs();
    frames += 30;
  }
  state.counters["frame_ms_without"] = without / static_cast<double>(frames);
  state.counters["frame_ms_with"] = with / static_cast<double>(frames);
  state.counters["added_ms"] = (with - without) / static_cast<double>(frames);
  state.counters["video_frames_shown"] = static_cast<double>(player->framesShown() - shownBefore);
  state.counters["decoder_MB"] = static_cast<double>(player->memoryBytes()) / (1 << 20);
  state.counters["texture_MB"] = static_cast<double>(texture->pixels().size()) / (1 << 20);
  state.counters["rss_held_MB"] = static_cast<double>(held) / 1024.0;
  state.counters["heap_held_MB"] = heapHeld;
}
BENCHMARK(BM_VideoOverRhyme)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace

BENCHMARK_MAIN();
