// Core engine benchmarks: one frame over many objects, finds by name, and many short tasks.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/core/component.h"
#include "engine/core/scene_object.h"
#include "engine/core/task.h"
#include "engine/core/world.h"
#include "engine/headless/headless_world.h"

namespace {

// Overrides update() so the world puts it on its update list; the counter keeps the call real.
class Ticker : public stage::Component {
 public:
  void update() override {
    ++ticks;
    benchmark::DoNotOptimize(ticks);
  }
  std::uint64_t ticks = 0;
};

// Hosts tasks that end in the frame after they start.
class TaskHost : public stage::Component {
 public:
  stage::Task oneFrame() { co_await stage::nextFrame(); }
};

void fillWorld(stage::HeadlessWorld& world, int count, bool withTicker) {
  for (int i = 0; i < count; ++i) {
    stage::SceneObject* o = world.createObject("obj" + std::to_string(i));
    if (withTicker) o->addComponent<Ticker>();
  }
}

std::uint64_t totalTicks(const stage::HeadlessWorld& world) {
  std::uint64_t n = 0;
  for (auto* t : world.findObjectsOfType<Ticker>()) n += t->ticks;
  return n;
}

void BM_FrameStep_1000Objects(benchmark::State& state) {
  stage::HeadlessWorld world;
  fillWorld(world, 1000, true);
  world.stepFrame();  // warm-up: every start() has run
  const std::uint64_t before = totalTicks(world);
  for (auto _ : state) world.stepFrame();
  const double frames = static_cast<double>(state.iterations());
  state.counters["updates_per_frame"] = static_cast<double>(totalTicks(world) - before) / frames;
  state.SetItemsProcessed(state.iterations() * 1000);
  state.counters["objects"] = 1000;
  state.counters["goal_us"] = 30;
  state.SetLabel("goal: at most 30 us per frame");
}
BENCHMARK(BM_FrameStep_1000Objects)->Unit(benchmark::kMicrosecond);

// The frame with nothing in the world: the fixed cost the per-object figure sits on.
void BM_FrameStep_Empty(benchmark::State& state) {
  stage::HeadlessWorld world;
  world.stepFrame();
  for (auto _ : state) world.stepFrame();
}
BENCHMARK(BM_FrameStep_Empty)->Unit(benchmark::kMicrosecond);

void BM_FindByName_1000Objects(benchmark::State& state) {
  stage::HeadlessWorld world;
  fillWorld(world, 1000, false);
  const std::string name = state.range(0) == 0 ? "obj999" : "missing";
  const std::string_view view = name;
  if (state.range(0) == 0 && world.find(view) == nullptr) {
    state.SkipWithError("obj999 was not found");
    return;
  }
  for (auto _ : state) {
    stage::SceneObject* found = world.find(view);
    benchmark::DoNotOptimize(found);
  }
  state.SetLabel(state.range(0) == 0 ? "find(\"obj999\"), last created" : "find(\"missing\")");
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FindByName_1000Objects)->ArgName("missing")->Arg(0)->Arg(1)->Unit(benchmark::kNanosecond);

void BM_Tasks_10000OneFrame(benchmark::State& state) {
  constexpr int kTasks = 10000;
  stage::HeadlessWorld world;
  auto* host = world.createObject("host")->addComponent<TaskHost>();
  world.stepFrame();
  for (auto _ : state) {
    for (int i = 0; i < kTasks; ++i) host->startTask(host->oneFrame());
    world.stepFrame();
  }
  if (world.runningTaskCount() != 0) state.SkipWithError("tasks were still running after their frame");
  state.SetItemsProcessed(state.iterations() * kTasks);
  state.counters["tasks"] = kTasks;
}
BENCHMARK(BM_Tasks_10000OneFrame)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
