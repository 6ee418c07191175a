// Frame cost of a busy rhyme scene without drawing: 100 tappable characters, 30 dynamic
// bodies and 5 effects of 200 particles, in frames with and without a touch ending; and the
// real Jack and Jill scene with everything in it moving at once.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "engine/anim/animator.h"
#include "engine/audio/audio_system.h"
#include "engine/core/assets.h"
#include "engine/core/config.h"
#include "engine/core/log.h"
#include "engine/core/paths.h"
#include "engine/core/world.h"
#include "engine/platform/application.h"
#include "engine/platform/device.h"
#include "engine/engine.h"
#include "engine/headless/headless_world.h"
#include "engine/physics/collider2d.h"
#include "engine/physics/physics_system.h"
#include "engine/physics/rigidbody2d.h"
#include "engine/render/camera.h"
#include "engine/render/particles.h"
#include "rhyme/characterTapScript.h"
#include "plugin/register.h"
#include "promo/register.h"
#include "rhyme/register.h"
#include "scenes/jack_and_jill/jaj_vehicles.h"
#include "scenes/register.h"
#include "shell/register.h"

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

// The packaged Jack and Jill scene on a screen wide enough to show all of it: the bus, the plane
// and the balloon always on a trip, all four chimneys smoking, the song and the story running,
// and a finger that drags the car, lets go, drags the kite, lets go, over and over.
struct JackAndJill {
  JackAndJill() {
    stage::Log::setStderrEnabled(false);
    stage::registerEngineTypes();
    rhymes::registerRhymeTypes();
    rhymes::registerShellTypes();
    rhymes::registerPluginTypes();
    rhymes::registerPromoTypes();
    rhymes::registerSceneTypes();
    stage::buildConfig().loadFile(stage::Paths::streamingAssetsDir() / "config.json");
    stage::resetDevice();
    stage::installAudio(world);
    world.loadBuildList(stage::Paths::streamingAssetsDir() / "scenes" / "build.json");
    world.setScreenSize({3840, 1080});
    stage::setScreenSize(3840, 1080);
    world.loadScene("JackAndJill");
    world.runFrames(3);
    for (const char* name : {"smoke1", "smoke2", "smoke3", "smoke4"})
      smoke.push_back(stage::find(name)->getComponent<stage::ParticleSystem>());
    bus = stage::find("bus")->getComponent<stage::Animator>();
    plane = stage::find("plane");
    balloon = stage::find("hotAirBalloon");
    car = stage::find("car");
    kite = stage::find("kite");
    carStart = car->transform().position().xy();
    kiteStart = kite->transform().position().xy();
    for (int i = 0; i < 600; ++i) frame();  // everything under way, the smoke at full height
  }
  ~JackAndJill() { stage::Assets::clear(); }

  static stage::Vec2 screenOf(stage::Vec2 p) {
    stage::Vec3 s = stage::Camera::main()->worldToScreenPoint({p.x, p.y, 0});
    return {s.x, s.y};
  }
  // One frame, after keeping everything busy the way taps would.
  void frame() {
    for (stage::ParticleSystem* p : smoke) p->setEmissionEnabled(true);
    if (bus->currentStateName() == "Idle") {
      bus->setBool("isBusTapped", true);
      bus->setBool("isBusAnimFinished", false);
    }
    if (plane->getComponent<stage::Animator>()->currentStateName() == "Idle")
      plane->getComponent<rhymes::jaj_plane>()->planeMove1Started();
    if (balloon->getComponent<stage::Animator>()->currentStateName() == "Idle")
      balloon->getComponent<rhymes::jaj_hotAirBalloon>()->balloonMoveStarted();
    // the finger: 80 frames on a toy, moving it round in a circle, then 40 frames off
    const int phase = static_cast<int>(n++ % 240);
    stage::SceneObject* toy = phase < 120 ? car : kite;
    const int k = phase % 120;
    if (k == 0) {
      // back where it started, so the finger never strays onto the back button
      held = (toy == car ? carStart : kiteStart);
      toy->transform().setPosition({held.x, held.y, 0});
      toy->getComponent<stage::Rigidbody2D>()->setVelocity({0, 0});
      world.touchDown(screenOf(held));
    } else if (k < 80) {
      const float a = k * 0.08f;
      world.touchMove(screenOf({held.x + 1.5f * std::sin(a), held.y + 1.2f * (1 - std::cos(a))}));
    } else if (k == 80) {
      world.touchUp(screenOf(held));
    }
    world.stepFrame();
  }

  stage::HeadlessWorld world{1.0 / 60.0};
  std::vector<stage::ParticleSystem*> smoke;
  stage::Animator* bus = nullptr;
  stage::SceneObject *plane = nullptr, *balloon = nullptr, *car = nullptr, *kite = nullptr;
  stage::Vec2 held, carStart, kiteStart;
  std::int64_t n = 0;
};

void BM_JackAndJillEverythingMoving(benchmark::State& state) {
  JackAndJill s;
  if (s.bus->currentStateName() != "Drive" || !s.smoke[0]->isEmitting()) state.SkipWithError("the scene is not busy");
  for (auto _ : state) s.frame();
  state.counters["goal_ms"] = 0.3;
}
BENCHMARK(BM_JackAndJillEverythingMoving)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
