// Headless scene switches through the real packaged scenes: home -> menu -> rhyme -> menu,
// and the resident memory after visiting every scene twice (the second round must not grow).
#include <benchmark/benchmark.h>

#include <fstream>
#include <string>

#include "engine/audio/audio_system.h"
#include "engine/core/log.h"
#include "engine/core/paths.h"
#include "engine/engine.h"
#include "engine/headless/headless_world.h"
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
    world.loadBuildList(stage::Paths::streamingAssetsDir() / "scenes" / "build.json");
  }
  // One switch: the load at the end of a frame, then the first frame of the new scene.
  void go(const std::string& scene) {
    world.loadScene(std::string_view(scene));
    world.stepFrame();
    world.stepFrame();
  }
  stage::HeadlessWorld world;
};

void BM_SceneSwitch(benchmark::State& state, const char* from, const char* to) {
  App app;
  app.go("HomeScreenScene");
  for (auto _ : state) {
    state.PauseTiming();
    app.go(from);
    state.ResumeTiming();
    app.go(to);
  }
}
BENCHMARK_CAPTURE(BM_SceneSwitch, HomeToMenu, "HomeScreenScene", "RhymeSetScene")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SceneSwitch, MenuToRhyme, "RhymeSetScene", "JackAndJill")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SceneSwitch, RhymeToMenu, "JackAndJill", "RhymeSetScene")->Unit(benchmark::kMillisecond);

void BM_EveryScene_TwoRounds(benchmark::State& state) {
  for (auto _ : state) {
    App app;
    long after[2] = {0, 0};
    for (int round = 0; round < 2; ++round) {
      for (const auto& e : app.world.buildList()) {
        app.go(e.name);
        app.world.runFrames(30);
      }
      after[round] = residentKb();
    }
    state.counters["rss_round1_MB"] = static_cast<double>(after[0]) / 1024.0;
    state.counters["rss_round2_MB"] = static_cast<double>(after[1]) / 1024.0;
    state.counters["growth_MB"] = static_cast<double>(after[1] - after[0]) / 1024.0;
  }
}
BENCHMARK(BM_EveryScene_TwoRounds)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
