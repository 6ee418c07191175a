// The Baa Baa Black Sheep scene as it ships: the barn window's pictures, the wife's seeds, the
// bags' story and a tap on every character.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/anim/animator.h"
#include "engine/audio/audio_source.h"
#include "engine/core/log.h"
#include "engine/core/world.h"
#include "engine/render/particles.h"
#include "engine/render/renderer.h"
#include "rhyme/readTextFile.h"
#include "scene_fixture.h"
#include "scenes/baa_baa_black_sheep/BBS_House1_Script.h"
#include "scenes/baa_baa_black_sheep/BBS_Wife_Script.h"

namespace {

using stage::Animator;
using stage::AudioSource;

class BaaBaa : public scene_test::SceneWorld {
 protected:
  void SetUp() override {
    SceneWorld::SetUp();
    open("BabaBlackSheep");
  }
};

TEST_F(BaaBaa, TheBarnWindowStepsThroughItsPicturesWrappingAtTheEnd) {
  stage::SceneObject* barn = obj("house1");
  auto* script = barn->getComponent<rhymes::BBS_House1_Script>();
  auto* picture = barn->getComponent<stage::SpriteRenderer>();
  auto* creak = barn->getComponent<AudioSource>();
  ASSERT_TRUE(script && picture && creak);
  ASSERT_EQ(script->windowSprites.size(), 4u);
  ASSERT_EQ(picture->sprite, script->windowSprites[0]);

  struct Case {
    int windows;          // pictures kept in the list
    int startCounter;
    std::vector<int> shown;  // the index shown after each tap
  };
  const Case cases[] = {
      {3, 0, {1, 2, 0, 1}},  // the first tap skips the first picture
      {1, 0, {0, 0}},        // one picture: shown again each time
      {4, -3, {0, 1}},       // a designer counter below zero starts again at the first
  };
  const auto all = script->windowSprites;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.windows);
    script->windowSprites.assign(all.begin(), all.begin() + c.windows);
    script->counter = c.startCounter;
    for (int index : c.shown) {
      tapObject("house1");
      EXPECT_EQ(script->counter, index);
      EXPECT_EQ(picture->sprite, script->windowSprites[static_cast<size_t>(index)]);
      EXPECT_TRUE(creak->isPlaying());
      world.runSeconds(0.3);  // a tap while the creak plays changes the picture, not the sound
    }
    world.runSeconds(2.0);
  }
}

TEST_F(BaaBaa, AnEmptyWindowListPlaysTheSoundAndKeepsThePicture) {
  stage::SceneObject* barn = obj("house1");
  auto* script = barn->getComponent<rhymes::BBS_House1_Script>();
  auto* picture = barn->getComponent<stage::SpriteRenderer>();
  const auto before = picture->sprite;
  script->windowSprites.clear();
  stage::LogCapture log;
  tapObject("house1");
  EXPECT_EQ(picture->sprite, before);
  EXPECT_TRUE(barn->getComponent<AudioSource>()->isPlaying());
  EXPECT_EQ(script->counter, 0);
  EXPECT_TRUE(log.contains("counter 0"));
}

TEST_F(BaaBaa, SeedsFallOnlyWhileHerClipSaysSo) {
  stage::SceneObject* wife = obj("wife");
  auto* seeds = obj("seeds")->getComponent<stage::ParticleSystem>();
  auto* anim = wife->getComponent<Animator>();
  ASSERT_TRUE(seeds && anim);
  world.runSeconds(1.0);
  EXPECT_FALSE(seeds->isPlaying()) << "no seeds before a tap";

  // The tap alone only starts her reaction: the effect waits for the clip's call.
  wife->getComponent<rhymes::BBS_Wife_Script>()->characterAnimationStarted();
  EXPECT_TRUE(anim->getBool("characterTapped"));
  EXPECT_FALSE(seeds->isPlaying());

  tapObject("wife");
  world.runSeconds(0.6);
  EXPECT_TRUE(seeds->isPlaying());
  EXPECT_TRUE(wife->getComponent<AudioSource>()->isPlaying());
  world.runSeconds(2.2);  // past the end callback
  EXPECT_FALSE(anim->getBool("characterTapped"));
  EXPECT_TRUE(anim->getBool("characterAnimFinished"));
  world.runSeconds(1.5);  // the last grains land
  EXPECT_FALSE(seeds->isPlaying());
}

TEST_F(BaaBaa, EveryCharacterAnswersATapWithAReactionAndASound) {
  for (const char* name : {"sun", "house1", "wife", "master", "sheep", "dame", "boy", "Bag", "Bag 2", "Bag 3"}) {
    SCOPED_TRACE(name);
    stage::SceneObject* o = obj(name);
    auto* anim = o->getComponent<Animator>();
    auto* sound = o->getComponent<AudioSource>();
    ASSERT_TRUE(anim && sound);
    tapObject(name);
    world.runFrames(2);
    EXPECT_TRUE(anim->getBool("characterTapped"));
    EXPECT_TRUE(sound->isPlaying());
    world.runSeconds(3.0);
    EXPECT_FALSE(anim->getBool("characterTapped")) << "the reaction ends by itself";
  }
}

TEST_F(BaaBaa, TheBagsGoToTheMasterTheDameAndTheBoyAndComeBackFull) {
  // Driven by the song itself: its lines (Lyrics/BabaBlackSheep.txt) start a second after the
  // scene: "three bags full" 7.7 s, "one for the master ... dame" 12.1 s, "the little boy"
  // 16.6 s, "Baa, baa" again 21.0 s.
  auto where = [&](int bag) { return obj("bag" + std::to_string(bag))->transform().position().xy(); };
  auto near = [](stage::Vec2 a, stage::Vec2 b) { return std::abs(a.x - b.x) < 0.6f && std::abs(a.y - b.y) < 0.6f; };
  auto runTo = [&](double t) { world.runSeconds(t - world.time().time); };
  const stage::Vec2 home[] = {where(1), where(2), where(3)};
  const float master = obj("master")->transform().position().x, dame = obj("dame")->transform().position().x,
              boy = obj("boy")->transform().position().x;

  runTo(10.0);  // counted: they hop and stay at the pile
  for (int i = 1; i <= 3; ++i) EXPECT_TRUE(near(where(i), home[i - 1])) << i;
  runTo(16.2);  // one for the master and one for the dame
  EXPECT_LT(std::abs(where(1).x - master), 1.2f);
  EXPECT_LT(std::abs(where(2).x - dame), 1.5f);
  EXPECT_TRUE(near(where(3), home[2]));
  runTo(19.0);  // and one for the little boy
  EXPECT_LT(std::abs(where(3).x - boy), 1.5f);
  // A new play-through starts with the bags at the pile, wherever they are.
  rhymes::readTextFile::lineShown.raise(-1);
  runTo(20.6);
  for (int i = 1; i <= 3; ++i) EXPECT_TRUE(near(where(i), home[i - 1])) << i;
  runTo(41.0 + 3.5);  // the second half gives them out again
  EXPECT_LT(std::abs(where(1).x - master), 1.2f);
  runTo(55.0 + 2.0);  // and "Baa, baa" brings them back before the song ends
  for (int i = 1; i <= 3; ++i) EXPECT_TRUE(near(where(i), home[i - 1])) << i;
}

}  // namespace
