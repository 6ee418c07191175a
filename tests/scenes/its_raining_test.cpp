// The It's Raining scene as it ships: the window, the cloud's flicker, the star, the bush and
// its light, the story and a tap on every character.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/anim/animator.h"
#include "engine/audio/audio_source.h"
#include "engine/core/log.h"
#include "engine/core/world.h"
#include "engine/render/particles.h"
#include "engine/render/renderer.h"
#include "rhyme/StoryCue.h"
#include "scene_fixture.h"
#include "scenes/its_raining/IR_Cloud_Script.h"
#include "scenes/its_raining/IR_Window_Script.h"

namespace {

using stage::Animator;
using stage::AudioSource;

class ItsRaining : public scene_test::SceneWorld {
 protected:
  void SetUp() override {
    SceneWorld::SetUp();
    open("ItsRainingScene");
  }
};

TEST_F(ItsRaining, WindowIsShownAndHiddenOnAlternateTaps) {
  struct Case {
    bool drawnAtStart;
    std::vector<bool> drawnAfterTaps;
  };
  // A window hidden at the start stays hidden after the first tap: the flag starts true.
  for (const Case& c : {Case{true, {false, true, false}}, Case{false, {false, true, false}}}) {
    SCOPED_TRACE(c.drawnAtStart);
    open("ItsRainingScene");
    stage::SceneObject* window = obj("window");
    auto* script = window->getComponent<rhymes::IR_Window_Script>();
    auto* picture = window->getComponent<stage::Renderer>();
    auto* creak = window->getComponent<AudioSource>();
    ASSERT_TRUE(script && picture && creak);
    picture->setEnabled(c.drawnAtStart);
    for (bool drawn : c.drawnAfterTaps) {
      tapObject("window");  // a hidden window keeps its collider
      EXPECT_EQ(picture->enabled(), drawn);
      EXPECT_EQ(script->isEnabled, drawn);
      EXPECT_TRUE(creak->isPlaying());
      world.runSeconds(1.2);
    }
  }
}

TEST_F(ItsRaining, CloudFlickersForAboutHalfASecond) {
  stage::SceneObject* cloud = obj("cloud");
  auto* script = cloud->getComponent<rhymes::IR_Cloud_Script>();
  auto* picture = cloud->getComponent<stage::SpriteRenderer>();
  auto* thunder = cloud->getComponent<AudioSource>();
  ASSERT_TRUE(script && picture && thunder);
  ASSERT_EQ(picture->sprite, script->normal_Image);

  // Records the times (from the tap) at which the picture changes, and when the flicker ends.
  auto flicker = [&](bool tapAgain) {
    std::vector<std::pair<double, bool>> changes;  // time, whether the tapped picture shows
    tapObject("cloud");
    const double t0 = world.time().time;
    EXPECT_TRUE(script->animatingObject);
    EXPECT_TRUE(thunder->isPlaying());
    bool tapped = false;
    double end = -1;
    for (int frame = 0; frame < 120 && end < 0; ++frame) {
      if (tapAgain && frame == 12) tapObject("cloud");
      world.stepFrame();
      const bool now = picture->sprite == script->Tap_Image;
      if (now != tapped) changes.emplace_back(world.time().time - t0, now);
      tapped = now;
      if (!script->animatingObject) end = world.time().time - t0;
    }
    EXPECT_EQ(picture->sprite, script->normal_Image);  // ends on the normal picture
    return std::make_pair(changes, end);
  };

  // The first flicker: tapped at 0.3 s and 0.5 s, each for 0.1 s; over at 0.7 s. A second tap
  // during it changes nothing.
  auto [toggles, end1] = flicker(true);
  ASSERT_EQ(toggles.size(), 4u);
  EXPECT_NEAR(toggles[0].first, 0.3, 0.02);
  EXPECT_NEAR(toggles[1].first, 0.4, 0.02);
  EXPECT_NEAR(toggles[2].first, 0.5, 0.02);
  EXPECT_NEAR(toggles[3].first, 0.6, 0.02);
  EXPECT_NEAR(end1, 0.7, 0.02);

  // The next one runs a step earlier.
  world.runSeconds(0.5);
  auto [later, end2] = flicker(false);
  ASSERT_EQ(later.size(), 4u);
  EXPECT_NEAR(later[0].first, 0.2, 0.02);
  EXPECT_NEAR(end2, 0.6, 0.02);
}

TEST_F(ItsRaining, StarTwinklesAtHalfVolumeWithItsSparkles) {
  stage::LogCapture log;
  stage::SceneObject* star = obj("star");
  auto* twinkle = star->getComponent<AudioSource>();
  auto* sparkles = obj("Stars")->getComponent<stage::ParticleSystem>();
  ASSERT_TRUE(twinkle && sparkles);
  EXPECT_FALSE(sparkles->isPlaying());  // stopped at creation
  twinkle->setLoop(true);               // longer than the reaction
  tapObject("star");
  EXPECT_TRUE(log.contains("Object Name :star"));
  EXPECT_FLOAT_EQ(twinkle->volume(), 0.5f);
  EXPECT_TRUE(twinkle->isPlaying());
  world.runSeconds(0.3);
  EXPECT_GT(sparkles->particleCount(), 0u);
  world.runSeconds(1.2);
  EXPECT_FALSE(twinkle->isPlaying());  // stopped at the end of the reaction
}

TEST_F(ItsRaining, OnlyTheBushLightsTheLamp) {
  auto* light = obj("light")->getComponent<Animator>();
  ASSERT_TRUE(light);
  tapObject("light");  // the lamp's own glass: the lamp wobbles, the light stays dim
  world.runFrames(3);
  EXPECT_EQ(light->currentStateName(), "Off");
  EXPECT_FALSE(light->getBool("characterTapped"));

  tapObject("bush");
  EXPECT_TRUE(light->getBool("characterTapped"));
  world.runFrames(3);
  EXPECT_EQ(light->currentStateName(), "Glow");
  world.runSeconds(2.5);
  EXPECT_EQ(light->currentStateName(), "Off");
  EXPECT_TRUE(light->getBool("characterAnimFinished"));
  EXPECT_FALSE(light->getBool("characterTapped"));
}

TEST_F(ItsRaining, TheOldManSnoresBumpsHisHeadAndSleepsOn) {
  auto* story = obj("Story")->getComponent<rhymes::StoryCue>();
  auto* night = obj("oldManStory")->getComponent<Animator>();
  auto* rain = obj("rain")->getComponent<Animator>();
  ASSERT_TRUE(story && night && rain);
  obj("Song")->setActive(false);  // the test cues the lines itself
  story->lineShown(0);  // "It's raining, it's pouring, the old man is snoring."
  world.runFrames(3);
  EXPECT_EQ(night->currentStateName(), "Snore");
  EXPECT_EQ(rain->currentStateName(), "Pour");
  EXPECT_TRUE(obj("Downpour")->activeInHierarchy());
  story->lineShown(1);  // "He went to bed and bumped his head"
  world.runFrames(3);
  EXPECT_EQ(night->currentStateName(), "Bump");
  world.runSeconds(0.6);
  EXPECT_TRUE(obj("Bump")->activeInHierarchy());
  story->lineShown(2);  // "And couldn't get up in the morning."
  world.runSeconds(2.5);
  EXPECT_EQ(night->currentStateName(), "Morning");
  world.runSeconds(3.5);
  EXPECT_EQ(night->currentStateName(), "Snore");  // still in bed
  story->lineShown(-1);
  world.runFrames(3);
  EXPECT_EQ(night->currentStateName(), "Sleep");
  EXPECT_EQ(rain->currentStateName(), "Drizzle");
}

// Every character answers a tap with its reaction and a sound.
TEST_F(ItsRaining, EveryCharacterReactsToATap) {
  for (const char* name : {"oldMan", "umbrella", "star", "lampPost", "bush", "door"}) {
    SCOPED_TRACE(name);
    stage::SceneObject* o = obj(name);
    auto* anim = o->getComponent<Animator>();
    auto* sound = o->getComponent<AudioSource>();
    ASSERT_TRUE(anim && sound);
    const std::string rest = anim->currentStateName();
    tapObject(name);
    world.runFrames(2);
    EXPECT_TRUE(sound->isPlaying());
    EXPECT_NE(anim->currentStateName(), rest);
    world.runSeconds(4);
    EXPECT_EQ(anim->currentStateName(), rest);
  }
  for (const char* name : {"cloud", "stormCloud"}) {
    SCOPED_TRACE(name);
    auto* script = obj(name)->getComponent<rhymes::IR_Cloud_Script>();
    ASSERT_TRUE(script);
    tapObject(name);
    EXPECT_TRUE(script->animatingObject);
    EXPECT_TRUE(obj(name)->getComponent<AudioSource>()->isPlaying());
    world.runSeconds(1);
  }
}

}  // namespace
