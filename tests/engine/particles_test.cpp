// Particle systems and trails on a real headless world: emission (bursts, rate, cycles,
// stop, the emission switch), scale and spaces, curves, clones of templates, scene files,
// drawing into SDL's software renderer, and registration across destruction.
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "pixels.h"

#include "engine/core/describe.h"
#include "engine/core/random.h"
#include "engine/render/camera.h"
#include "engine/render/particles.h"
#include "engine/render/render_system.h"
#include "engine/render/trail.h"
#include "tests/engine/test_components.h"

namespace {

using stage::Color;
using stage::ColorKey;
using stage::Json;
using stage::ParticleBurst;
using stage::ParticleSystem;
using stage::SceneObject;
using stage::SimulationSpace;
using stage::SizeKey;
using stage::Sprite;
using stage::Texture;
using stage::TrailRenderer;
using stage::Vec2;
using stage::Vec3;

constexpr Color kRed{1, 0, 0, 1}, kGreen{0, 1, 0, 1}, kWhite{1, 1, 1, 1};
constexpr Color kSky{0.2f, 0.4f, 0.6f, 1};

class EffectsTest : public stage_test::WorldTest {
 protected:
  void SetUp() override {
    WorldTest::SetUp();
    stage::registerRenderTypes();
    stage::registerEffectTypes();
    stage::random().seed(7);
  }

  // A system that emits nothing until told: no rate, no bursts, long-lived particles shot
  // straight up from the object's position.
  ParticleSystem* addEffect(Vec3 at = {}, SceneObject* parent = nullptr, std::string name = "fx") {
    SceneObject* o = world.createObject(std::move(name), parent);
    o->transform().setPosition(at);
    auto* p = o->addComponent<ParticleSystem>();
    p->emissionRate = 0;
    p->startLifetime = 10;
    p->startSpeed = 0;
    p->shapeAngle = 0;
    p->shapeRadius = 0;
    return p;
  }

  TrailRenderer* addTrail(Vec3 at = {}) {
    SceneObject* o = world.createObject("trail");
    o->transform().setPosition(at);
    return o->addComponent<TrailRenderer>();
  }

  static Json stateOf(const stage::Component& c) {
    Json j = Json::object();
    c.typeInfo().state(c, &j);
    return j;
  }
  static Json fieldOf(const stage::Component& c, const std::string& name) {
    Json j;
    c.typeInfo().findField(name)->write(c, &j);
    return j;
  }
  static std::vector<std::string> fieldNames(const stage::Component& c) {
    std::vector<std::string> out;
    for (const auto& f : c.typeInfo().fields) out.push_back(f.name);
    return out;
  }
};

// ---- emission ----

TEST_F(EffectsTest, BurstAppearsAtOnceAndIsGoneAfterItsLifetime) {
  ParticleSystem* p = addEffect();
  p->bursts = {{0, 30}};
  p->startLifetime = 0.5f;
  p->looping = false;
  p->setDuration(1);
  EXPECT_EQ(world.system<stage::RenderSystem>(), nullptr) << "simulation needs no drawing";

  world.stepFrame();
  EXPECT_EQ(p->particleCount(), 30u);
  world.runFrames(28);  // 29/60 s old
  EXPECT_EQ(p->particleCount(), 30u) << "alive until their lifetime";
  world.stepFrame();  // 30/60 s old
  EXPECT_EQ(p->particleCount(), 0u);
  EXPECT_TRUE(p->isPlaying()) << "the cycle still runs";
  EXPECT_TRUE(p->isEmitting());
}

TEST_F(EffectsTest, NonLoopingSystemStopsAfterItsDurationAndThenIsNotPlaying) {
  ParticleSystem* p = addEffect();
  p->looping = false;
  p->setDuration(1);
  p->emissionRate = 10.5f;  // the last one is due at 0.952 s
  p->startLifetime = 0.5f;
  p->bursts = {{1, 4}};  // at the very end of the cycle

  world.runFrames(30);
  EXPECT_TRUE(p->isEmitting());
  EXPECT_EQ(stateOf(*p), (Json{{"playing", true}, {"emitting", true}, {"particleCount", p->particleCount()}}));

  world.runFrames(30);  // the cycle ends with this frame
  EXPECT_FALSE(p->isEmitting());
  EXPECT_TRUE(p->isPlaying()) << "live particles keep it playing";
  const std::size_t left = p->particleCount();
  EXPECT_NEAR(static_cast<double>(left), 5 + 4, 1) << "the last half second of rate, and the end burst";

  world.runFrames(29);
  EXPECT_EQ(p->particleCount(), 4u) << "only the end burst is left, nothing new came";
  world.stepFrame();
  EXPECT_EQ(p->particleCount(), 0u);
  EXPECT_FALSE(p->isPlaying());
  EXPECT_EQ(stateOf(*p), (Json{{"playing", false}, {"emitting", false}, {"particleCount", 0}}));
  world.runFrames(120);
  EXPECT_EQ(p->particleCount(), 0u) << "a one-shot does not start again";

  p->play();
  world.stepFrame();
  EXPECT_TRUE(p->isEmitting()) << "play() starts a fresh cycle";
  EXPECT_EQ(p->particleCount(), 0u) << "the burst is due at 1 s";
  EXPECT_NEAR(p->cycleTime(), 1.0f / 60, 1e-5f);
}

TEST_F(EffectsTest, LoopingSystemRepeatsItsBurstsEveryCycle) {
  ParticleSystem* p = addEffect();
  p->setDuration(0.5f);
  p->bursts = {{0, 5}, {0.25f, 1}};
  world.stepFrame();
  EXPECT_EQ(p->particleCount(), 5u);
  world.runFrames(30);  // 31/60 s: into the second cycle
  EXPECT_EQ(p->particleCount(), 5u + 1 + 5);
  world.runFrames(61);  // 92/60 s: into the fourth
  EXPECT_EQ(p->particleCount(), 5u * 4 + 3);
  EXPECT_TRUE(p->isEmitting());
}

TEST_F(EffectsTest, EmissionRateGivesRateTimesTime) {
  struct Case {
    const char* what;
    float rate;
    int frames;
    double frameDelta;
    int maxParticles;
    double expected;
  };
  const Case cases[] = {
      {"under one per frame", 10, 120, 1.0 / 60, 1000, 20},
      {"one per frame", 60, 60, 1.0 / 60, 1000, 60},
      {"several per frame", 250, 60, 1.0 / 60, 1000, 250},
      {"coarse frames", 7, 12, 0.25, 1000, 21},
      {"capped by maxParticles", 250, 60, 1.0 / 60, 100, 100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    world.setFrameDelta(c.frameDelta);
    ParticleSystem* p = addEffect();
    p->emissionRate = c.rate;
    p->maxParticles = c.maxParticles;
    world.runFrames(c.frames);
    EXPECT_NEAR(static_cast<double>(p->particleCount()), c.expected, 1.0);
    world.destroy(p->gameObject());
    world.stepFrame();
  }
}

TEST_F(EffectsTest, RateEmissionIsSpreadOverTheFrame) {
  ParticleSystem* p = addEffect();
  p->emissionRate = 600;  // ten in a 1/60 s frame
  p->startSpeed = 1;
  world.stepFrame();
  const auto views = p->views();
  ASSERT_EQ(views.size(), 10u);
  // Each has flown for the part of the frame after it was due.
  for (std::size_t i = 0; i < views.size(); ++i)
    EXPECT_NEAR(views[i].position.y, (1.0f / 60) * static_cast<float>(10 - 1 - i) / 10, 1e-4f) << "particle " << i;
}

TEST_F(EffectsTest, StopLetsLiveParticlesFinishAndClearRemovesThem) {
  ParticleSystem* p = addEffect();
  p->emissionRate = 30;
  p->startLifetime = 1;
  world.runFrames(30);
  const std::size_t live = p->particleCount();
  ASSERT_GT(live, 10u);

  p->stop();
  EXPECT_FALSE(p->isEmitting());
  EXPECT_TRUE(p->isPlaying());
  std::size_t last = live;
  for (int i = 0; i < 30; ++i) {
    world.stepFrame();
    EXPECT_LE(p->particleCount(), last) << "nothing new after stop";
    last = p->particleCount();
  }
  EXPECT_GT(last, 0u) << "the younger ones are still alive";
  world.runFrames(31);
  EXPECT_EQ(p->particleCount(), 0u);
  EXPECT_FALSE(p->isPlaying());

  p->play();
  world.runFrames(10);
  EXPECT_GT(p->particleCount(), 0u);
  p->clear();
  EXPECT_EQ(p->particleCount(), 0u);
  EXPECT_TRUE(p->isEmitting()) << "clearing does not stop emission";
}

TEST_F(EffectsTest, EmissionSwitchSuppressesRateAndBurstsButTheCycleRuns) {
  ParticleSystem* p = addEffect();
  p->emissionRate = 30;
  p->bursts = {{0, 5}};
  p->setDuration(1);
  p->setEmissionEnabled(false);
  world.runFrames(50);
  EXPECT_EQ(p->particleCount(), 0u);
  EXPECT_FALSE(p->isEmitting());
  EXPECT_TRUE(p->isPlaying()) << "still playing, only silent";
  EXPECT_NEAR(p->cycleTime(), 50.0f / 60, 1e-4f);
  p->emit(3);
  EXPECT_EQ(p->particleCount(), 0u) << "emit() obeys the switch too";

  p->setEmissionEnabled(true);
  world.stepFrame();
  EXPECT_LE(p->particleCount(), 1u) << "nothing was saved up while off";
  world.runFrames(11);  // the second cycle starts: its burst fires
  EXPECT_GE(p->particleCount(), 5u + 5);
}

// ---- shape, scale, spaces, curves ----

TEST_F(EffectsTest, SpreadAngleAndRadiusShapeWhereParticlesGo) {
  struct Case {
    const char* what;
    float angle, radius, objectRotation;
    float centre;  // the mean direction, degrees counter-clockwise from +x
    float halfSpread;
  };
  const Case cases[] = {
      {"straight up", 0, 0, 0, 90, 0.5f},
      {"a 90 degree fan", 90, 0, 0, 90, 45},
      {"a fan on a turned object", 90, 0, 90, 180, 45},
      {"all around", 360, 0, 0, 0, 180},
      {"from within the radius", 0, 2, 0, 90, 0.5f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ParticleSystem* p = addEffect();
    p->transform().setRotation(c.objectRotation);
    p->shapeAngle = c.angle;
    p->shapeRadius = c.radius;
    p->startSpeed = c.radius > 0 ? 0 : 60;  // a unit out in the first frame
    p->bursts = {{0, 200}};
    world.stepFrame();
    ASSERT_EQ(p->particleCount(), 200u);
    float minAngle = 1e9f, maxAngle = -1e9f, farthest = 0, nearest = 1e9f;
    for (const auto& v : p->views()) {
      float a = std::atan2(v.position.y, v.position.x) * 180 / 3.14159265f - c.centre;
      a = std::remainder(a, 360.0f);
      minAngle = std::min(minAngle, a);
      maxAngle = std::max(maxAngle, a);
      farthest = std::max(farthest, v.position.length());
      nearest = std::min(nearest, v.position.length());
    }
    EXPECT_GE(minAngle, -c.halfSpread - 0.01f);
    EXPECT_LE(maxAngle, c.halfSpread + 0.01f);
    if (c.halfSpread > 10) {
      EXPECT_LT(minAngle, -c.halfSpread * 0.8f) << "the whole fan is used";
      EXPECT_GT(maxAngle, c.halfSpread * 0.8f);
    }
    if (c.radius > 0) {
      EXPECT_LE(farthest, c.radius + 1e-4f);
      EXPECT_GT(farthest, c.radius * 0.9f);
      EXPECT_LT(nearest, c.radius * 0.5f);
    } else {
      EXPECT_NEAR(farthest, 1.0f, 1e-3f);
    }
    world.destroy(p->gameObject());
    world.stepFrame();
  }
}

TEST_F(EffectsTest, LossyScaleScalesSpeedSizeRadiusAndGravity) {
  for (SimulationSpace space : {SimulationSpace::World, SimulationSpace::Local}) {
    SCOPED_TRACE(space == SimulationSpace::World ? "world space" : "local space");
    // The same draws for both, so only the scale differs.
    auto flight = [&](float scale) {
      stage::random().seed(11);
      SceneObject* parent = world.createObject("parent");
      parent->transform().setLocalScale({scale, scale, 1});
      ParticleSystem* p = addEffect({0, 0, 0}, parent);
      p->simulationSpace = space;
      p->startSpeed = 3;
      p->startSize = 0.25f;
      p->gravityModifier = 0.5f;
      p->shapeAngle = 90;
      p->shapeRadius = 0.5f;
      p->bursts = {{0, 1}};
      world.runFrames(30);
      const auto views = p->views();
      world.destroy(parent);
      world.stepFrame();
      return views.size() == 1 ? views[0] : ParticleSystem::View{};
    };
    const auto a = flight(1), b = flight(2);
    EXPECT_GT(a.position.y, 0.5f);
    EXPECT_GT(std::fabs(a.position.x), 1e-3f);
    EXPECT_NEAR(b.position.x, 2 * a.position.x, 1e-4f);
    EXPECT_NEAR(b.position.y, 2 * a.position.y, 1e-4f) << "the whole path is twice as big";
    EXPECT_NEAR(a.size, 0.25f, 1e-6f);
    EXPECT_NEAR(b.size, 0.5f, 1e-6f);
  }
}

TEST_F(EffectsTest, WorldSpaceParticlesStayWhereEmittedLocalOnesFollowTheObject) {
  ParticleSystem* inWorld = addEffect({1, 1, 0});
  ParticleSystem* inLocal = addEffect({1, 1, 0});
  inLocal->simulationSpace = SimulationSpace::Local;
  for (ParticleSystem* p : {inWorld, inLocal}) {
    p->bursts = {{0, 1}};
    p->startRotation = 10;
  }
  world.stepFrame();
  for (ParticleSystem* p : {inWorld, inLocal}) {
    p->transform().setPosition({4, -1, 0});
    p->transform().setRotation(90);
  }
  world.stepFrame();
  EXPECT_EQ(inWorld->views()[0].position, (Vec2{1, 1}));
  EXPECT_FLOAT_EQ(inWorld->views()[0].rotation, 10);
  EXPECT_EQ(inLocal->views()[0].position, (Vec2{4, -1}));
  EXPECT_FLOAT_EQ(inLocal->views()[0].rotation, 100) << "turns with the object";
}

TEST_F(EffectsTest, CurvesAreLinearBetweenKeysAndFlatBeyondThem) {
  const std::vector<SizeKey> size{{0.2f, 2}, {0.6f, 0}, {1, 1}};
  struct Case {
    float t, size;
  };
  for (const Case& c : {Case{0, 2}, Case{0.2f, 2}, Case{0.4f, 1}, Case{0.6f, 0}, Case{0.8f, 0.5f}, Case{1.5f, 1}})
    EXPECT_NEAR(stage::evaluate(size, c.t), c.size, 1e-5f) << "t " << c.t;
  EXPECT_EQ(stage::evaluate(std::vector<SizeKey>{}, 0.3f), 1.0f);
  EXPECT_EQ(stage::evaluate(std::vector<SizeKey>{{0.5f, 3}}, 0.1f), 3.0f);
  const std::vector<ColorKey> fade{{0, kWhite}, {1, {1, 0, 0, 0}}};
  EXPECT_EQ(stage::evaluate(fade, 0.5f), (Color{1, 0.5f, 0.5f, 0.5f}));
  EXPECT_EQ(stage::evaluate(std::vector<ColorKey>{}, 0.5f), kWhite);

  // In a particle's life they multiply the start values.
  ParticleSystem* p = addEffect();
  p->startLifetime = 1;
  p->startSize = 0.5f;
  p->startColor = {0.5f, 1, 1, 1};
  p->sizeOverLifetime = {{0, 1}, {1, 0}};
  p->colorOverLifetime = fade;
  p->bursts = {{0, 1}};
  world.runFrames(30);
  const auto v = p->views().at(0);
  EXPECT_NEAR(v.size, 0.25f, 1e-4f);
  EXPECT_NEAR(v.color.r, 0.5f, 1e-4f);
  EXPECT_NEAR(v.color.g, 0.5f, 1e-4f);
  EXPECT_NEAR(v.color.a, 0.5f, 1e-4f);
}

TEST_F(EffectsTest, SettingsThatCannotWorkAreReportedOnceAndReplaced) {
  ParticleSystem* p = addEffect();
  p->stop();
  p->setDuration(0);
  p->looping = false;
  p->emissionRate = 10;
  p->sizeOverLifetime = {{1, 0}, {0, 1}};
  p->play();
  world.runFrames(120);
  p->stop();
  p->play();
  EXPECT_EQ(log.count("duration must be positive"), 1) << log.dump();
  EXPECT_TRUE(log.contains(stage::LogLevel::Warning, "ParticleSystem on 'fx': duration must be positive"));
  EXPECT_EQ(log.count("sizeOverLifetime keys are not in increasing t"), 1);
  EXPECT_EQ(p->sizeOverLifetime, (std::vector<SizeKey>{{0, 1}, {1, 0}}));

  // Five-second cycles in its place.
  world.runSeconds(4.9);
  EXPECT_TRUE(p->isEmitting());
  world.runSeconds(0.2);
  EXPECT_FALSE(p->isEmitting());

  p->clear();
  p->startLifetime = 0;
  p->emit(5);
  EXPECT_EQ(p->particleCount(), 0u) << "particles with no life are not made";
}

// ---- templates and scene files ----

TEST_F(EffectsTest, CloneOfATemplateIsAnIndependentEffectWithEverySettingCopied) {
  auto tex = std::make_shared<Texture>(8, 8, "star");
  SceneObject* tpl = world.createObject("Sparkle");
  tpl->setActive(false);  // templates wait in the scene, inactive
  auto* p = tpl->addComponent<ParticleSystem>();
  p->sortingOrder = 4;
  p->materials = {{"Additive", 3100}};
  p->setDuration(2.5f);
  p->looping = false;
  p->playOnAwake = false;
  p->startLifetime = 0.75f;
  p->startSpeed = 3;
  p->startSize = 0.4f;
  p->startColor = {1, 0.5f, 0.25f, 0.8f};
  p->startRotation = 30;
  p->gravityModifier = 0.5f;
  p->setEmissionEnabled(false);
  p->emissionRate = 12;
  p->bursts = {{0, 3}, {0.5f, 7}};
  p->shapeAngle = 360;
  p->shapeRadius = 0.2f;
  p->sizeOverLifetime = {{0, 1}, {1, 0}};
  p->colorOverLifetime = {{0, kWhite}, {1, {1, 1, 1, 0}}};
  p->setSprite(Sprite::whole(tex, "art/star.png"));
  p->maxParticles = 50;
  p->simulationSpace = SimulationSpace::Local;
  auto* t = tpl->addComponent<TrailRenderer>();
  t->sortingOrder = -2;
  t->materials = {{"Trail", 2900}};
  t->time = 0.4f;
  t->startWidth = 0.6f;
  t->endWidth = 0.1f;
  t->startColor = kRed;
  t->endColor = kGreen;
  t->minVertexDistance = 0.2f;
  t->emitting = false;

  SceneObject* defaults = world.createObject("Defaults");
  defaults->setActive(false);
  auto* plainP = defaults->addComponent<ParticleSystem>();
  auto* plainT = defaults->addComponent<TrailRenderer>();

  SceneObject* copy = world.instantiate(*tpl, Vec3{3, 0, 0});
  auto* cp = copy->getComponent<ParticleSystem>();
  auto* ct = copy->getComponent<TrailRenderer>();
  ASSERT_TRUE(cp && ct);

  EXPECT_EQ(fieldNames(*p), (std::vector<std::string>{"sortingOrder", "materials", "duration", "looping", "playOnAwake",
                                                      "startLifetime", "startSpeed", "startSize", "startColor",
                                                      "startRotation", "gravityModifier", "emissionEnabled",
                                                      "emissionRate", "bursts", "shapeAngle", "shapeRadius",
                                                      "sizeOverLifetime", "colorOverLifetime", "sprite",
                                                      "maxParticles", "simulationSpace"}));
  EXPECT_EQ(fieldNames(*t), (std::vector<std::string>{"sortingOrder", "materials", "time", "startWidth", "endWidth",
                                                      "startColor", "endColor", "minVertexDistance", "emitting"}));
  struct Pair {
    stage::Component *original, *clone, *fresh;
  };
  for (const Pair& pr : {Pair{p, cp, plainP}, Pair{t, ct, plainT}}) {
    for (const std::string& name : fieldNames(*pr.original)) {
      SCOPED_TRACE(pr.original->typeInfo().name + "." + name);
      EXPECT_EQ(fieldOf(*pr.clone, name), fieldOf(*pr.original, name));
      EXPECT_NE(fieldOf(*pr.fresh, name), fieldOf(*pr.original, name)) << "the template sets it away from the default";
    }
  }
  EXPECT_EQ(cp->sprite.get(), p->sprite.get()) << "the same sprite asset";
  EXPECT_FLOAT_EQ(cp->duration(), 2.5f);
  EXPECT_FALSE(cp->emissionEnabled());

  // The copy lives its own life.
  copy->setActive(true);
  EXPECT_FALSE(cp->isPlaying()) << "playOnAwake is off";
  cp->setEmissionEnabled(true);
  cp->play();
  p->startSize = 9;
  world.stepFrame();
  EXPECT_EQ(cp->particleCount(), 3u);
  EXPECT_EQ(p->particleCount(), 0u);
  EXPECT_FALSE(p->isPlaying()) << "the inactive template does not play";
  EXPECT_NEAR(cp->views().at(0).size, 0.4f * (1 - (1.0f / 60) / 0.75f), 1e-4f)
      << "later template changes do not reach the copy";
  cp->stop();
  SceneObject* second = world.instantiate(*tpl);
  second->setActive(true);
  second->getComponent<ParticleSystem>()->setEmissionEnabled(true);
  second->getComponent<ParticleSystem>()->play();
  world.stepFrame();
  EXPECT_EQ(second->getComponent<ParticleSystem>()->particleCount(), 3u);
  EXPECT_FALSE(cp->isEmitting()) << "stopping one copy leaves the other alone";
  EXPECT_TRUE(second->getComponent<ParticleSystem>()->isEmitting());
}

TEST_F(EffectsTest, SceneFilesSetEveryFieldAndBadEntriesAreReported) {
  std::string error;
  std::filesystem::create_directories(dir.path() / "art");
  auto png = std::make_shared<Texture>(4, 4, "spark");
  png->fill(kWhite);
  ASSERT_TRUE(png->savePng(dir.path() / "art/spark.png", error)) << error;
  loadNow(R"json({"objects": [
    {"name": "Twinkle", "components": [
      {"type": "ParticleSystem", "duration": 2, "looping": false, "playOnAwake": false, "startLifetime": 0.8,
       "startSpeed": 4, "startSize": 0.3, "startColor": [1, 1, 0, 1], "startRotation": 45, "gravityModifier": 1,
       "emissionEnabled": false, "emissionRate": 15, "bursts": [{"time": 0, "count": 12}, [0.5, 3]],
       "shapeAngle": 120, "shapeRadius": 0.1, "sizeOverLifetime": [[0, 1], [1, 0.2]],
       "colorOverLifetime": [[0, 1, 1, 1], [1, 1, 1, 1, 0]], "sprite": "art/spark.png", "maxParticles": 64,
       "simulationSpace": "Local", "sortingOrder": 3},
      {"type": "TrailRenderer", "time": 0.3, "startWidth": 0.5, "endWidth": 0.05, "startColor": [1, 0, 1],
       "endColor": [0, 0, 1, 0], "minVertexDistance": 0.02, "emitting": false}]},
    {"name": "Broken", "components": [
      {"type": "ParticleSystem", "bursts": [{"time": 0, "count": -3}]},
      {"type": "ParticleSystem", "colorOverLifetime": [[0, 1, 1]]},
      {"type": "ParticleSystem", "simulationSpace": "Sideways", "startSize": 2},
      {"type": "ParticleSystem", "sprite": "art/missing.png", "startSpeed": 7}]}
  ]})json");

  auto* p = stage_test::componentOf<ParticleSystem>(world.find("Twinkle"));
  auto* t = stage_test::componentOf<TrailRenderer>(world.find("Twinkle"));
  ASSERT_TRUE(p && t);
  EXPECT_FLOAT_EQ(p->duration(), 2);
  EXPECT_FALSE(p->looping);
  EXPECT_FALSE(p->playOnAwake);
  EXPECT_FALSE(p->isPlaying());
  EXPECT_FLOAT_EQ(p->startLifetime, 0.8f);
  EXPECT_FLOAT_EQ(p->startSpeed, 4);
  EXPECT_FLOAT_EQ(p->startSize, 0.3f);
  EXPECT_EQ(p->startColor, (Color{1, 1, 0, 1}));
  EXPECT_FLOAT_EQ(p->startRotation, 45);
  EXPECT_FLOAT_EQ(p->gravityModifier, 1);
  EXPECT_FALSE(p->emissionEnabled());
  EXPECT_FLOAT_EQ(p->emissionRate, 15);
  EXPECT_EQ(p->bursts, (std::vector<ParticleBurst>{{0, 12}, {0.5f, 3}}));
  EXPECT_FLOAT_EQ(p->shapeAngle, 120);
  EXPECT_FLOAT_EQ(p->shapeRadius, 0.1f);
  EXPECT_EQ(p->sizeOverLifetime, (std::vector<SizeKey>{{0, 1}, {1, 0.2f}}));
  EXPECT_EQ(p->colorOverLifetime, (std::vector<ColorKey>{{0, kWhite}, {1, {1, 1, 1, 0}}}));
  ASSERT_NE(p->sprite.get(), nullptr);
  EXPECT_EQ(p->sprite->w, 4);
  EXPECT_EQ(p->maxParticles, 64);
  EXPECT_EQ(p->simulationSpace, SimulationSpace::Local);
  EXPECT_EQ(p->sortingOrder, 3);
  EXPECT_FLOAT_EQ(t->time, 0.3f);
  EXPECT_FLOAT_EQ(t->startWidth, 0.5f);
  EXPECT_FLOAT_EQ(t->endWidth, 0.05f);
  EXPECT_EQ(t->startColor, (Color{1, 0, 1, 1}));
  EXPECT_EQ(t->endColor, (Color{0, 0, 1, 0}));
  EXPECT_FLOAT_EQ(t->minVertexDistance, 0.02f);
  EXPECT_FALSE(t->emitting);
  EXPECT_EQ(fieldOf(*p, "simulationSpace"), "Local");
  EXPECT_EQ(fieldOf(*p, "bursts"), Json::parse(R"([{"time": 0, "count": 12}, {"time": 0.5, "count": 3}])"));

  EXPECT_EQ(errorLines(), 4) << log.dump();
  EXPECT_TRUE(log.contains("field 'bursts'") && log.contains("count must not be negative")) << log.dump();
  EXPECT_TRUE(log.contains("field 'colorOverLifetime'")) << log.dump();
  EXPECT_TRUE(log.contains("unknown value 'Sideways'")) << log.dump();
  EXPECT_TRUE(log.contains("field 'sprite'")) << log.dump();
  // The rest of each broken component loaded, and they run on the dot.
  auto broken = world.find("Broken")->getComponents<ParticleSystem>();
  ASSERT_EQ(broken.size(), 4u);
  EXPECT_FLOAT_EQ(broken[2]->startSize, 2);
  EXPECT_FLOAT_EQ(broken[3]->startSpeed, 7);
  EXPECT_EQ(broken[3]->sprite.get(), nullptr);
  broken[3]->emit(2);
  world.stepFrame();
  EXPECT_EQ(broken[3]->particleCount(), 2u);
}

// ---- trails ----

TEST_F(EffectsTest, TrailRecordsPointsAsTheObjectMovesAndForgetsOldOnes) {
  TrailRenderer* t = addTrail({0, 0, 0});
  t->time = 0.5f;
  t->minVertexDistance = 0.05f;
  world.stepFrame();
  EXPECT_EQ(t->positionCount(), 1u);
  world.runFrames(5);
  EXPECT_EQ(t->positionCount(), 1u) << "a still object adds nothing";

  for (int i = 1; i <= 10; ++i) {
    t->transform().setPosition({0.1f * static_cast<float>(i), 0, 0});
    world.stepFrame();
  }
  ASSERT_EQ(t->positionCount(), 11u);
  EXPECT_EQ(t->position(0), (Vec2{0, 0}));
  EXPECT_NEAR(t->position(10).x, 1.0f, 1e-5f);
  EXPECT_EQ(stateOf(*t), (Json{{"emitting", true}, {"positionCount", 11}}));

  // Short steps: only every third frame is far enough from the last point.
  for (int i = 1; i <= 9; ++i) {
    t->transform().setPosition({1 + 0.02f * static_cast<float>(i), 0, 0});
    world.stepFrame();
  }
  EXPECT_EQ(t->positionCount(), 11u + 3);
  for (std::size_t i = 1; i < t->positionCount(); ++i)
    EXPECT_GE(Vec2::distance(t->position(i), t->position(i - 1)), 0.05f - 1e-5f);

  world.runSeconds(0.6);
  EXPECT_EQ(t->positionCount(), 1u) << "older than time are gone; the object's place is kept";
  EXPECT_NEAR(t->position(0).x, 1.18f, 1e-5f);

  t->clear();
  EXPECT_EQ(t->positionCount(), 0u);
  t->emitting = false;
  t->transform().setPosition({-2, 0, 0});
  world.runFrames(3);
  EXPECT_EQ(t->positionCount(), 0u) << "not emitting: nothing recorded";

  t->time = 0;
  t->emitting = true;
  world.runFrames(3);
  EXPECT_EQ(t->positionCount(), 0u);
  EXPECT_EQ(log.count("TrailRenderer on 'trail': time must be positive"), 1) << log.dump();
}

// ---- drawing ----

// A headless world drawing into 320x180 pixels; the main camera at the origin sees 1.8 units
// of height, so one unit is 100 pixels and (0, 0) is pixel (160, 90).
class EffectsDrawTest : public EffectsTest {
 protected:
  void SetUp() override {
    EffectsTest::SetUp();
    render = world.addSystem(std::make_unique<stage::RenderSystem>(world, stage::createOffscreenBackend(320, 180)));
    ASSERT_NE(render->backend(), nullptr);
    SceneObject* o = world.createObject("Main Camera");
    o->setTag("MainCamera");
    o->transform().setPosition({0, 0, -10});
    auto* cam = o->addComponent<stage::Camera>();
    cam->orthographicSize = 0.9f;
    cam->backgroundColor = kSky;
  }

  std::shared_ptr<Texture> frame() {
    world.stepFrame();
    auto shot = render->backend()->readPixels();
    EXPECT_NE(shot, nullptr);
    return shot ? shot : std::make_shared<Texture>(1, 1);
  }

  static bool near(Color a, Color b, float tolerance = 3.0f / 255) { return stage_test::nearColor(a, b, tolerance); }
  using Box = stage_test::PixelBox;
  static Box boxOf(const Texture& t, Color c, int fromX = 0, int toX = 1 << 30) {
    return stage_test::boxOf(t, c, 3.0f / 255, fromX, toX);
  }
  static int notBackground(const Texture& t) {
    int n = 0;
    for (int y = 0; y < t.height(); ++y)
      for (int x = 0; x < t.width(); ++x) n += near(t.pixel(x, y), kSky) ? 0 : 1;
    return n;
  }

  stage::RenderSystem* render = nullptr;
};

TEST_F(EffectsDrawTest, BurstOfDotsShowsTheStartColourWhereTheyAre) {
  ParticleSystem* p = addEffect({1, 0, 0});  // pixel (260, 90)
  p->startSize = 0.6f;                       // 60 pixels across
  p->startColor = kRed;
  p->bursts = {{0, 3}};
  auto shot = frame();
  const Box red = boxOf(*shot, kRed);
  ASSERT_GT(red.count, 0);
  EXPECT_NEAR((red.x0 + red.x1) / 2.0, 259.5, 1.0);
  EXPECT_NEAR((red.y0 + red.y1) / 2.0, 89.5, 1.0);
  // A soft dot: opaque in the middle, fading out before the edge of its 60-pixel square.
  EXPECT_GE(red.width(), 30);
  EXPECT_LE(red.width(), 54);
  EXPECT_TRUE(near(shot->pixel(260, 90), kRed));
  const Color rim = shot->pixel(260 + 25, 90);
  EXPECT_FALSE(near(rim, kRed, 0.05f));
  EXPECT_FALSE(near(rim, kSky, 0.05f));
  int outside = 0;
  for (int y = 0; y < 180; ++y)
    for (int x = 0; x < 320; ++x)
      if ((x < 229 || x > 290 || y < 59 || y > 120) && !near(shot->pixel(x, y), kSky)) ++outside;
  EXPECT_EQ(outside, 0) << "nothing drawn beyond the particles' square";

  p->clear();
  EXPECT_EQ(notBackground(*frame()), 0) << "no particles, nothing drawn";
}

TEST_F(EffectsDrawTest, SpriteParticlesKeepTheSpriteShapeTintAndRotation) {
  struct Case {
    const char* what;
    float rotation;
    int width, height;
  };
  auto tex = std::make_shared<Texture>(20, 10, "bar");
  tex->fill(kWhite);
  for (const Case& c : {Case{"as drawn", 0, 100, 50}, Case{"turned a quarter", 90, 50, 100}}) {
    SCOPED_TRACE(c.what);
    ParticleSystem* p = addEffect({-0.5f, 0, 0});  // pixel (110, 90)
    p->setSprite(Sprite::whole(tex, "bar"));
    p->startSize = 0.5f;  // the height; the width follows the sprite
    p->startRotation = c.rotation;
    p->startColor = kGreen;
    p->bursts = {{0, 1}};
    const Box g = boxOf(*frame(), kGreen);
    EXPECT_NEAR(g.width(), c.width, 1);
    EXPECT_NEAR(g.height(), c.height, 1);
    EXPECT_NEAR((g.x0 + g.x1) / 2.0, 109.5, 1.0);
    EXPECT_NEAR((g.y0 + g.y1) / 2.0, 89.5, 1.0);
    EXPECT_GE(g.count, (c.width - 2) * (c.height - 2)) << "solid";
    world.destroy(p->gameObject());
  }
}

TEST_F(EffectsDrawTest, ASystemIsOneItemWithTheRendererKeys) {
  ParticleSystem* p = addEffect({0.2f, 0.1f, 2.5f});
  p->sortingOrder = 7;
  p->materials = {{"Glow", 3200}};
  p->bursts = {{0, 5}};
  ParticleSystem* empty = addEffect();
  (void)empty;
  TrailRenderer* t = addTrail({-0.5f, 0, 1});
  t->sortingOrder = -1;
  world.stepFrame();
  t->transform().setPosition({0.5f, 0, 1});
  world.stepFrame();

  const auto& items = render->lastFrame().items();
  ASSERT_EQ(items.size(), 2u) << "one for the burst, one for the trail, none for the empty system";
  const auto& trail = items[0];  // the lower sorting order first
  const auto& burst = items[1];
  EXPECT_EQ(burst.vertices.size(), 20u);
  EXPECT_EQ(burst.indices.size(), 30u);
  EXPECT_EQ(burst.layer, stage::kLayerWorld);
  EXPECT_EQ(burst.sortingOrder, 7);
  EXPECT_EQ(burst.queue, 3200);
  EXPECT_FLOAT_EQ(burst.depth, 2.5f);
  EXPECT_EQ(burst.sequence >> 20, p->object().creationIndex()) << "then the order of submission";
  EXPECT_EQ(burst.texture, ParticleSystem::defaultDot());
  EXPECT_EQ(trail.sortingOrder, -1);
  EXPECT_FLOAT_EQ(trail.depth, 1);
  EXPECT_EQ(trail.sequence >> 20, t->object().creationIndex());
  EXPECT_EQ(trail.vertices.size(), 4u);
}

TEST_F(EffectsDrawTest, TrailDrawsARibbonThatNarrowsWithAge) {
  TrailRenderer* t = addTrail({-1, 0, 0});  // pixel (60, 90)
  t->time = 1;
  t->startWidth = 0.4f;
  t->endWidth = 0;
  t->startColor = t->endColor = kGreen;
  t->minVertexDistance = 0.01f;
  world.stepFrame();
  std::shared_ptr<Texture> shot;
  for (int i = 1; i <= 30; ++i) {  // to x = 0.5 (pixel 210) in half a second
    t->transform().setPosition({-1 + 0.05f * static_cast<float>(i), 0, 0});
    shot = frame();
  }
  const Box all = boxOf(*shot, kGreen);
  EXPECT_NEAR(all.x0, 60, 2);
  EXPECT_NEAR(all.x1, 210, 2);
  // The ribbon's opaque middle (a little over half its width): 40 pixels wide at the object,
  // half that at the half-second-old end.
  const Box head = boxOf(*shot, kGreen, 200, 210), tail = boxOf(*shot, kGreen, 62, 72);
  EXPECT_GE(head.height(), 20);
  EXPECT_LE(head.height(), 26);
  EXPECT_NEAR(tail.height(), head.height() / 2.0, 1.5);
  EXPECT_NEAR((head.y0 + head.y1) / 2.0, 89.5, 1.0);

  t->clear();
  t->emitting = false;
  EXPECT_EQ(notBackground(*frame()), 0);
}

// ---- registration ----

TEST_F(EffectsDrawTest, DestroyedOrDeactivatedEffectsLeaveNoRegistrationBehind) {
  ParticleSystem* p = addEffect();
  p->emissionRate = 60;
  TrailRenderer* t = p->gameObject()->addComponent<TrailRenderer>();
  ParticleSystem* other = addEffect({0.5f, 0, 0});
  other->bursts = {{0, 4}};
  stage::EffectsSystem* fx = world.system<stage::EffectsSystem>();
  ASSERT_NE(fx, nullptr);
  world.runFrames(5);
  EXPECT_EQ(fx->particleSystemCount(), 2u);
  EXPECT_EQ(fx->trailCount(), 1u);

  p->gameObject()->setActive(false);
  EXPECT_EQ(fx->particleSystemCount(), 1u);
  EXPECT_EQ(fx->trailCount(), 0u);
  EXPECT_EQ(p->particleCount(), 0u) << "an inactive effect keeps no particles";
  EXPECT_EQ(t->positionCount(), 0u);
  p->gameObject()->setActive(true);
  EXPECT_EQ(fx->particleSystemCount(), 2u);
  EXPECT_TRUE(p->isEmitting()) << "plays again on waking";

  world.destroy(p->gameObject());
  world.destroy(other);
  world.runFrames(3);  // drawn while the destruction is pending, then after it
  EXPECT_EQ(fx->particleSystemCount(), 0u);
  EXPECT_EQ(fx->trailCount(), 0u);
  EXPECT_EQ(render->lastFrame().items().size(), 0u);

  // Effects alive when the world ends go with it.
  addEffect()->bursts = {{0, 2}};
  addTrail();
  world.runFrames(2);
}

}  // namespace
