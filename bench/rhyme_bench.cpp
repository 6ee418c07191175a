// Frame cost of a busy rhyme scene without drawing: 100 tappable characters, 30 dynamic
// bodies and 5 effects of 200 particles, in frames with and without a touch ending.
#include <benchmark/benchmark.h>

#include <memory>

#include "engine/core/log.h"
#include "engine/engine.h"
#include "engine/headless/headless_world.h"
#include "engine/physics/collider2d.h"
#include "engine/physics/physics_system.h"
#include "engine/physics/rigidbody2d.h"
#include "engine/render/camera.h"
#include "engine/render/particles.h"
#include "rhyme/characterTapScript.h"
#include "rhyme/register.h"

namespace {

struct Scene {
  Scene() {
    stage::Log::setStderrEnabled(false);
    stage::registerEngineTypes();
    rhymes::registerRhymeTypes();
    stage::installPhysics(world);
    auto* cam = world.createObject("Main Camera");
    cam->setTag("MainCamera");
    cam->transform().setLocalPosition({0, 0, -10});
    cam->addComponent<stage::Camera>()->orthographicSize = 5.4f;
    world.setScreenSize({1920, 1080});
    for (int i = 0; i < 100; ++i) {
      auto* o = world.createObject("Character " + std::to_string(i % 50));  // pairs share a name
      o->transform().setLocalPosition({-9 + (i % 10) * 2.0f, -4 + (i / 10) * 0.9f, 0});
      o->addComponent<stage::BoxCollider2D>()->size = {0.8f, 0.8f};
      o->addComponent<rhymes::characterTapScript>();
    }
    auto* ground = world.createObject("Ground");
    ground->transform().setLocalPosition({0, -6, 0});
    ground->addComponent<stage::BoxCollider2D>()->size = {40, 1};
    for (int i = 0; i < 30; ++i) {
      auto* o = world.createObject("Toy " + std::to_string(i));
      o->transform().setLocalPosition({-8 + (i % 10) * 1.7f, 2 + (i / 10) * 1.2f, 0});
      o->addComponent<stage::CircleCollider2D>()->radius = 0.4f;
      o->addComponent<stage::Rigidbody2D>();
    }
    for (int i = 0; i < 5; ++i) {
      auto* o = world.createObject("Effect " + std::to_string(i));
      o->setActive(false);
      auto* ps = o->addComponent<stage::ParticleSystem>();
      ps->startLifetime = 2;
      ps->emissionRate = 100;  // 200 alive at a time
      ps->maxParticles = 200;
      o->setActive(true);
    }
    world.runSeconds(3);  // settle: bodies at rest, effects full
  }
  stage::HeadlessWorld world{1.0 / 60.0};
};

void BM_FrameNoTouchEnding(benchmark::State& state) {
  Scene s;
  for (auto _ : state) s.world.stepFrame();
  state.counters["goal_ms"] = 0.5;
}
BENCHMARK(BM_FrameNoTouchEnding)->Unit(benchmark::kMicrosecond);

void BM_FrameWithATouchEnding(benchmark::State& state) {
  Scene s;
  for (auto _ : state) {
    state.PauseTiming();
    s.world.touchDown({960, 300});
    s.world.stepFrame();
    s.world.touchUp({960, 300});  // over "Character 5"
    state.ResumeTiming();
    s.world.stepFrame();
  }
  state.counters["goal_ms"] = 1.0;
}
BENCHMARK(BM_FrameWithATouchEnding)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
