// The Humpty Dumpty scene as it ships: the carriage's run, the chimney's smoke colours, the
// bird's song, the story and a tap on every character.
#include <gtest/gtest.h>

#include <string>

#include "engine/anim/animator.h"
#include "engine/audio/audio_source.h"
#include "engine/core/log.h"
#include "engine/core/world.h"
#include "engine/render/particles.h"
#include "engine/render/renderer.h"
#include "rhyme/StoryCue.h"
#include "scene_fixture.h"
#include "scenes/humpty_dumpty/HD_Carriage_Script.h"
#include "scenes/humpty_dumpty/HD_Chimney_Script.h"
#include "scenes/humpty_dumpty/HD_Flyingbird_Script.h"

namespace {

using stage::Animator;
using stage::AudioSource;

class HumptyDumpty : public scene_test::SceneWorld {
 protected:
  void SetUp() override {
    SceneWorld::SetUp();
    open("HumptyDumpty");
  }
};

struct Flags {
  bool isFinished, isStarted, isReversed;
  bool operator==(const Flags&) const = default;
};
std::ostream& operator<<(std::ostream& os, const Flags& f) {
  return os << "(" << f.isFinished << ", " << f.isStarted << ", " << f.isReversed << ")";
}
Flags flags(const rhymes::HD_Carriage_Script& c) { return {c.isFinished, c.isStarted, c.isReversed}; }

TEST_F(HumptyDumpty, CarriageDrivesOutTurnsRoundAndComesBack) {
  stage::LogCapture log;
  stage::SceneObject* carriage = obj("carriage");
  auto* script = carriage->getComponent<rhymes::HD_Carriage_Script>();
  auto* anim = carriage->getComponent<Animator>();
  auto* sound = carriage->getComponent<AudioSource>();
  ASSERT_TRUE(script && anim && sound);
  const float homeX = carriage->transform().position().x;
  EXPECT_EQ(flags(*script), (Flags{true, false, false}));

  tapObject("carriage");
  EXPECT_EQ(flags(*script), (Flags{false, true, false}));
  EXPECT_TRUE(sound->isPlaying());
  EXPECT_FALSE(anim->getBool("characterReversed"));

  // Outbound: a tap on the moving carriage changes nothing.
  world.runSeconds(1.0);
  tapObject("carriage");
  EXPECT_EQ(flags(*script), (Flags{false, true, false}));
  ASSERT_TRUE(world.runUntil([&] { return script->isReversed; }, 600));
  EXPECT_EQ(flags(*script), (Flags{false, false, true}));
  EXPECT_FLOAT_EQ(carriage->transform().localScale().x, -1);
  EXPECT_TRUE(log.contains("check point 1"));
  EXPECT_TRUE(log.contains("characterAnimation1Finished 1"));
  EXPECT_TRUE(log.contains("characterAnimation1"));

  // Returning: still no new run.
  world.runSeconds(1.0);
  tapObject("carriage");
  EXPECT_EQ(flags(*script), (Flags{false, false, true}));
  ASSERT_TRUE(world.runUntil([&] { return script->isFinished; }, 600));
  EXPECT_EQ(flags(*script), (Flags{true, true, false}));
  EXPECT_FLOAT_EQ(carriage->transform().localScale().x, 1);
  EXPECT_FALSE(sound->isPlaying());
  EXPECT_TRUE(log.contains("check point 2"));
  EXPECT_EQ(log.count("characterAnimation2Finished"), 1);
  world.runFrames(3);
  EXPECT_NEAR(carriage->transform().position().x, homeX, 0.01f);

  // "characterReversed" stays set after the run until the next tap clears it.
  world.runSeconds(2.0);
  EXPECT_TRUE(anim->getBool("characterReversed"));
  EXPECT_EQ(anim->currentStateName(), "Rest");
  tapObject("carriage");
  EXPECT_FALSE(anim->getBool("characterReversed"));
  EXPECT_EQ(flags(*script), (Flags{false, true, false}));
  world.runFrames(2);
  EXPECT_EQ(anim->currentStateName(), "Out");
}

TEST_F(HumptyDumpty, CarriageLegEndsActByTheirOwnFlags) {
  stage::LogCapture log;
  stage::SceneObject* carriage = obj("carriage");
  auto* script = carriage->getComponent<rhymes::HD_Carriage_Script>();
  ASSERT_TRUE(script);

  // Right after creation isStarted is false: the return leg's end finishes a run.
  carriage->transform().setLocalScale({0.5f, 0.7f, 1});
  script->characterAnimation2Finished();
  EXPECT_EQ(flags(*script), (Flags{true, true, false}));
  EXPECT_EQ(carriage->transform().localScale(), (stage::Vec3{1, 0.7f, 1}));
  EXPECT_EQ(log.count("characterAnimation2Finished"), 1);

  // While isStarted is set it only logs.
  log.clear();
  script->characterAnimation2Finished();
  EXPECT_EQ(log.count("characterAnimation2Finished"), 0);
  EXPECT_EQ(log.count("characterAnimation2"), 1);
  EXPECT_EQ(flags(*script), (Flags{true, true, false}));

  // A designed x scale that is not 1 is drawn at exactly -1 on the way back.
  carriage->transform().setLocalScale({0.5f, 0.7f, 1});
  script->characterAnimation1Started();
  script->characterAnimation1Finished();
  EXPECT_EQ(carriage->transform().localScale(), (stage::Vec3{-1, 0.7f, 1}));
  // A second outbound end while reversed only logs.
  log.clear();
  script->characterAnimation1Finished();
  EXPECT_TRUE(log.contains("characterAnimation1Finished 2"));
  EXPECT_EQ(flags(*script), (Flags{false, false, true}));

  // Finished() lets taps in again only on the outbound leg.
  script->Finished();
  EXPECT_FALSE(script->isFinished);
  script->isReversed = false;
  script->Finished();
  EXPECT_TRUE(script->isFinished);

  log.clear();
  script->backcalled();
  script->backcalled();
  script->backcalled();
  EXPECT_EQ(log.count("check point 1"), 2);
  EXPECT_EQ(log.count("check point 2"), 1);
}

TEST_F(HumptyDumpty, ChimneySmokeTakesTheNextColourOnEachTap) {
  auto* chimney = obj("chimney")->getComponent<rhymes::HD_Chimney_Script>();
  auto* smoke = obj("house_smoke")->getComponent<stage::ParticleSystem>();
  ASSERT_TRUE(chimney && smoke);
  ASSERT_EQ(chimney->colorArray.size(), 5u);  // the scene adds no colours of its own
  const stage::Color blue{0, 0, 1, 1}, red{1, 0, 0, 1}, green{0, 1, 0, 1}, yellow{1, 235.0f / 255, 4.0f / 255, 1},
      cyan{0, 1, 1, 1};
  // The first tap skips blue; the list wraps.
  for (const stage::Color& want : {red, green, yellow, cyan, blue, red}) {
    tapObject("chimney");
    EXPECT_EQ(smoke->startColor, want) << "after counter " << chimney->counter;
    EXPECT_TRUE(chimney->isAnimating);
    // A tap during the puff keeps the colour.
    world.runFrames(5);
    tapObject("chimney");
    EXPECT_EQ(smoke->startColor, want);
    ASSERT_TRUE(world.runUntil([&] { return !chimney->isAnimating; }, 300));
  }
}

TEST_F(HumptyDumpty, BirdSingsForSixSecondsOnce) {
  stage::SceneObject* bird = obj("flyingBird");
  auto* script = bird->getComponent<rhymes::HD_Flyingbird_Script>();
  auto* song = bird->getComponent<AudioSource>();
  ASSERT_TRUE(script && song);
  auto onScreen = [&] {
    const float x = bird->transform().position().x;
    return x > -7 && x < 7;
  };
  ASSERT_TRUE(world.runUntil(onScreen, 1200));
  tapObject("flyingBird");
  const double tapped = world.time().time;
  ASSERT_TRUE(script->isAudioPlaying);
  EXPECT_TRUE(song->isPlaying());
  world.runSeconds(1.0);
  tapObject("flyingBird");  // within the six seconds: the song runs on, not restarted
  EXPECT_GT(song->time(), 0.9f);
  world.runSeconds(4.7);
  EXPECT_TRUE(song->isPlaying());
  // Six seconds from the first tap, not from the second.
  ASSERT_TRUE(world.runUntil([&] { return !script->isAudioPlaying; }, 600));
  EXPECT_NEAR(world.time().time - tapped, 6.0, 0.05);
  EXPECT_FALSE(song->isPlaying());
  ASSERT_TRUE(world.runUntil(onScreen, 1200));
  tapObject("flyingBird");
  EXPECT_TRUE(song->isPlaying());
}

TEST_F(HumptyDumpty, HumptyFallsAtTheGreatFallAndIsBackForTheNextVerse) {
  auto* story = obj("Story")->getComponent<rhymes::StoryCue>();
  stage::SceneObject* humpty = obj("humpty");
  auto* sprite = humpty->getComponent<stage::SpriteRenderer>();
  auto* horses = obj("horseStory")->getComponent<Animator>();
  ASSERT_TRUE(story && sprite && horses);
  const float onWall = humpty->transform().position().y;
  obj("Song")->setActive(false);  // the test cues the lines itself

  story->lineShown(1);  // "Humpty Dumpty had a great fall."
  world.runSeconds(2.5);
  EXPECT_LT(humpty->transform().position().y, onWall - 3);
  EXPECT_NE(sprite->sprite.path.find("hd_humpty_cracked"), std::string::npos);

  story->lineShown(2);  // the king's horses and men come
  world.runSeconds(2.5);
  EXPECT_EQ(horses->currentStateName(), "Help");

  story->lineShown(-1);  // the song starts again
  world.runSeconds(2.5);
  EXPECT_NEAR(humpty->transform().position().y, onWall, 0.01f);
  EXPECT_EQ(sprite->sprite.path.find("hd_humpty_cracked"), std::string::npos);
  EXPECT_EQ(horses->currentStateName(), "Home");
}

// Every character answers a tap with its reaction and a sound.
TEST_F(HumptyDumpty, EveryCharacterReactsToATap) {
  for (const char* name : {"humpty", "horse", "soldier", "crown", "chimney", "carriage", "wall"}) {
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
    world.runSeconds(9);
    EXPECT_EQ(anim->currentStateName(), rest);
  }
}

}  // namespace
