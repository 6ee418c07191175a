// The Itsy Bitsy Spider scene as it ships: the flying dragonfly, the dragonfly group, the
// effects that follow their reactions and the story's rain with its sound.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "engine/anim/animator.h"
#include "engine/audio/audio_source.h"
#include "engine/core/log.h"
#include "engine/core/scene_object.h"
#include "engine/core/world.h"
#include "engine/render/particles.h"
#include "engine/render/renderer.h"
#include "scene_fixture.h"
#include "scenes/itsy_bitsy_spider/IBS_DragonFly.h"

namespace {

using stage::Animator;
using stage::AudioSource;
using stage::ParticleSystem;
using stage::SceneObject;
using stage::Vec3;

class ItsyBitsySpider : public scene_test::SceneWorld {
 protected:
  void SetUp() override {
    SceneWorld::SetUp();
    open("ItsyBitsySpider");
  }
  Vec3 at(const std::string& name) { return obj(name)->transform().position(); }
  // Pans the camera so that a world x is in view.
  void lookAt(float x) { stage::Camera::main()->object().transform().setPosition({x, 0, -10}); }
  ParticleSystem* effect(const std::string& name) { return obj(name)->getComponent<ParticleSystem>(); }
  bool tapped(const std::string& name) { return obj(name)->getComponent<Animator>()->getBool("characterTapped"); }
};

float distance(Vec3 a, Vec3 b) { return Vec3::distance(a, b); }

TEST_F(ItsyBitsySpider, DragonflyFliesOffHidesTenSecondsAndComesHome) {
  SceneObject* fly = obj("flyingDragonfly");
  auto* script = fly->getComponent<rhymes::IBS_Dragonfly_Script>();
  auto* picture = fly->getComponent<stage::Renderer>();
  ASSERT_TRUE(script && picture);
  const Vec3 home = at("dragonflyHome");
  EXPECT_LT(distance(script->endMarker, home + Vec3(-20, 5, 0)), 1e-4f);
  EXPECT_LT(distance(script->midMarker, home + Vec3(10, 5, 0)), 1e-4f);
  EXPECT_NEAR(script->journeyLength, 20.6155f, 1e-3f);
  // Drawn on the scene's child, a wing that stays drawn while the body hides.
  SceneObject* wing = world.createObject("wing");
  wing->setParent(fly, false);
  auto* wingPicture = wing->addComponent<stage::SpriteRenderer>();

  world.runSeconds(1.0);
  EXPECT_LT(distance(fly->transform().position(), home), 1e-4f);  // resting until tapped
  tapObject("flyingDragonfly");
  EXPECT_TRUE(script->isObjectAnimating);
  // The leg is counted from the scene's start: the tap lands it part of the way at once.
  const auto onPath = [&] {
    const float f = static_cast<float>((world.time().time - script->startTime) * script->speed / script->journeyLength);
    return home + (script->endMarker - home) * std::min(f, 1.0f);
  };
  EXPECT_LT(distance(fly->transform().position(), onPath()), 0.05f);
  world.runSeconds(2.0);
  const Vec3 flying = fly->transform().position();
  EXPECT_LT(distance(flying, onPath()), 0.05f);
  EXPECT_LT(flying.x, home.x - 2);  // off to the left and up
  EXPECT_GT(flying.y, home.y);
  tapAt(flying.xy());  // a second tap changes nothing
  EXPECT_FALSE(script->isObjectreachedTarget);
  EXPECT_LT(distance(fly->transform().position(), onPath()), 0.05f);

  ASSERT_TRUE(world.runUntil([&] { return script->isWaiting; }, 2000));
  const double hiddenAt = world.time().time;
  EXPECT_TRUE(script->isObjectreachedTarget);
  EXPECT_FALSE(picture->enabled());
  EXPECT_TRUE(wingPicture->enabled());
  // A tap at home while it is away changes nothing.
  tapAt(home.xy());
  world.runSeconds(9.5);
  EXPECT_TRUE(script->isWaiting);
  EXPECT_FALSE(picture->enabled());
  EXPECT_LT(distance(fly->transform().position(), script->endMarker), 0.3f);

  // Ten seconds after it hid: drawn again, and home at once (the leg's time has long run out).
  ASSERT_TRUE(world.runUntil([&] { return !script->isWaiting; }, 200));
  EXPECT_NEAR(world.time().time - hiddenAt, 10.0, 0.05);
  world.runFrames(1);
  EXPECT_TRUE(picture->enabled());
  EXPECT_TRUE(wingPicture->enabled());
  EXPECT_LT(distance(fly->transform().position(), home), 1e-3f);
  world.runSeconds(1.0);
  tapObject("flyingDragonfly");  // the flight does not repeat
  world.runSeconds(1.0);
  EXPECT_LT(distance(fly->transform().position(), home), 1e-3f);
  EXPECT_TRUE(picture->enabled());
}

TEST_F(ItsyBitsySpider, DragonflyTappedAfterItsLegTimeJumpsAwayAtOnce) {
  auto* script = obj("flyingDragonfly")->getComponent<rhymes::IBS_Dragonfly_Script>();
  world.runSeconds(script->journeyLength / script->speed + 1);
  tapObject("flyingDragonfly");
  EXPECT_LT(distance(at("flyingDragonfly"), script->endMarker), 1e-3f);
  EXPECT_TRUE(script->isWaiting);
  EXPECT_FALSE(obj("flyingDragonfly")->getComponent<stage::Renderer>()->enabled());
}

TEST_F(ItsyBitsySpider, DragonflyGroupReactsToATapOnAnyOfItsTaggedMembers) {
  struct Case {
    const char* what;
    std::function<void()> arrange;
    const char* tap;
    bool first, second;  // which of "dragonfly" and "dragonfly2" react
  };
  const std::vector<Case> cases = {
      {"the first", [] {}, "dragonfly", true, true},
      {"the second", [] {}, "dragonfly2", true, true},
      {"an untagged member", [this] { obj("dragonfly2")->setTag("Untagged"); }, "dragonfly2", false,
       false},
      {"another group", [this] {
         obj("dragonfly2")->setParent(world.createObject("otherDragonflies"), true);
       }, "dragonfly", true, false},
      {"another group of the same name", [this] {
         obj("dragonfly2")->setParent(world.createObject("dragonflies"), true);
       }, "dragonfly2", true, true},
      {"no group", [this] { obj("dragonfly2")->setParent(nullptr, true); }, "dragonfly2", false,
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    open("ItsyBitsySpider");
    lookAt(8);
    c.arrange();
    world.runFrames(1);
    stage::LogCapture log;
    tapObject(c.tap);
    EXPECT_EQ(tapped("dragonfly"), c.first);
    EXPECT_EQ(tapped("dragonfly2"), c.second);
    auto* buzz = obj("dragonfly")->getComponent<AudioSource>();
    EXPECT_EQ(buzz->isPlaying(), c.first);
    if (c.first) {
      EXPECT_FLOAT_EQ(buzz->volume(), 0.5f);
      EXPECT_TRUE(log.contains("collider of :dragonflies"));
    }
  }
}

TEST_F(ItsyBitsySpider, DragonflyTappedAgainMidReactionKeepsItsSound) {
  lookAt(8);
  auto* buzz = obj("dragonfly")->getComponent<AudioSource>();
  tapObject("dragonfly");
  world.runSeconds(0.5);
  const double played = buzz->time();
  tapObject("dragonfly");
  EXPECT_TRUE(tapped("dragonfly"));
  EXPECT_GE(buzz->time(), played);  // not restarted
  world.runSeconds(1.5);            // the clip's end stops it
  EXPECT_FALSE(buzz->isPlaying());
  EXPECT_FALSE(tapped("dragonfly"));
}

TEST_F(ItsyBitsySpider, EffectsRunWithTheirReactions) {
  struct Case {
    const char* object;
    const char* effect;
    float viewX;
    bool fromTap;  // on at the tap, or only when the clip says so
  };
  for (const Case& c : {Case{"fish", "FishWater", 8, true}, Case{"flower", "Flowers", 8, true},
                        Case{"spider", "Rain", -9.6f, false}, Case{"wateringCan", "WaterDrops", 8, false}}) {
    SCOPED_TRACE(c.object);
    open("ItsyBitsySpider");
    lookAt(c.viewX);
    ParticleSystem* fx = effect(c.effect);
    ASSERT_TRUE(fx);
    EXPECT_FALSE(fx->isEmitting());  // stopped at creation
    tapObject(c.object);
    EXPECT_TRUE(tapped(c.object));
    EXPECT_EQ(fx->isEmitting(), c.fromTap);
    world.runSeconds(0.6);
    EXPECT_TRUE(fx->isEmitting());
    EXPECT_TRUE(obj(c.object)->getComponent<AudioSource>()->isPlaying());
    // The reaction's end stops it.
    ASSERT_TRUE(world.runUntil([&] { return !tapped(c.object); }, 400));
    EXPECT_FALSE(fx->isEmitting());
  }
}

TEST_F(ItsyBitsySpider, TheSongBringsTheRainWithItsSoundAndTheSunStopsIt) {
  SceneObject* rain = obj("rain");
  auto* sound = rain->getComponent<AudioSource>();
  ParticleSystem* drops = effect("Rain");
  ASSERT_TRUE(sound && drops);
  auto* song = obj("Song")->getComponent<AudioSource>();
  ASSERT_TRUE(song);
  const auto untilSong = [&](float t) { ASSERT_TRUE(world.runUntil([&] { return song->time() >= t; }, 4000)) << t; };
  const float bottom = at("spider").y;
  // "climbed up the water spout" (1.45 s): up the spout before the rain.
  untilSong(8.4f);
  EXPECT_GT(at("spider").y, bottom + 2.5f);
  EXPECT_FALSE(sound->isPlaying());
  EXPECT_FALSE(drops->isEmitting());
  // "Down came the rain" (8.7 s).
  untilSong(9.2f);
  EXPECT_TRUE(sound->isPlaying());
  EXPECT_TRUE(drops->isEmitting());
  untilSong(11.0f);
  EXPECT_LT(at("spider").y, bottom + 0.3f);  // washed out
  // "Out came the sun" (15.65 s).
  untilSong(16.2f);
  EXPECT_FALSE(sound->isPlaying());
  EXPECT_FALSE(drops->isEmitting());
  // "climbed up the spout again" (22.0 s).
  untilSong(28.5f);
  EXPECT_GT(at("spider").y, bottom + 2.5f);
}

}  // namespace
