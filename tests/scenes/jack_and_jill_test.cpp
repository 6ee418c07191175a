// The Jack and Jill scene as it ships: its toys on the shared dragger with real physics, the
// vehicles' trips, the animals, the well and the houses driven by their real clips, and the
// story acted out with the song.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "engine/anim/animator.h"
#include "engine/audio/audio_source.h"
#include "engine/core/log.h"
#include "engine/core/world.h"
#include "engine/physics/collider2d.h"
#include "engine/physics/rigidbody2d.h"
#include "engine/physics/spring_joint2d.h"
#include "engine/render/particles.h"
#include "engine/render/renderer.h"
#include "rhyme/cameraScript.h"
#include "scenes/jack_and_jill/jaj_animals.h"
#include "scenes/jack_and_jill/jaj_toys.h"
#include "tests/scenes/scene_fixture.h"

namespace {

using stage::Vec2;

struct JackAndJill : scene_test::SceneWorld {
  void SetUp() override {
    SceneWorld::SetUp();
    open("JackAndJill");
  }
  static stage::Animator& anim(const char* name) { return *obj(name)->getComponent<stage::Animator>(); }
  static Vec2 at(const char* name) { return obj(name)->transform().position().xy(); }
  static rhymes::cameraScript& pan() { return *stage::Camera::main()->getComponent<rhymes::cameraScript>(); }
  // Moves the main camera so the point is in view (the camera clamps itself within the scene).
  void look(Vec2 p) {
    stage::Transform& t = stage::Camera::main()->transform();
    t.setPosition({std::clamp(p.x, -9.6f, 9.6f), 0, t.position().z});
    world.runFrames(1);
  }
  void tapOn(const char* name) {
    look(at(name));
    tapAt(at(name));
  }
  bool playing(const char* name) { return obj(name)->getComponent<stage::AudioSource>()->isPlaying(); }
};

// ---- the toys ----------------------------------------------------------------------------

TEST_F(JackAndJill, AHeldTouchReattachesTheCarEveryFrameAndReleaseRestoresItsDrag) {
  look(at("car"));
  stage::SceneObject& car = *obj("car");
  auto* body = car.getComponent<stage::Rigidbody2D>();
  auto* toy = car.getComponent<rhymes::jaj_car>();
  toy->attachToCenterOfMass = true;  // logs once per attach
  const float drag = body->drag(), angular = body->angularDrag();
  const Vec2 start = at("car");

  stage::LogCapture log;
  world.touchDown(screenOf(start));
  world.runFrames(5);  // held still on the car
  EXPECT_EQ(log.count("centerOfMass"), 5) << "one attach, and one more drag task, per frame of the touch";
  for (int i = 0; i < 4; ++i) {
    world.touchMove(screenOf({start.x + 0.5f * (i + 1), start.y + 0.8f * (i + 1)}));
    world.runFrames(1);
  }
  world.runFrames(20);
  EXPECT_FLOAT_EQ(body->drag(), toy->drag);
  EXPECT_FLOAT_EQ(body->angularDrag(), toy->angularDrag);
  EXPECT_FALSE(pan().MoveCamera);
  EXPECT_GT(at("car").y, start.y + 0.5f) << "the spring lifts the car after the finger";
  ASSERT_TRUE(toy->springJoint);
  EXPECT_FALSE(toy->springJoint->autoConfigureDistance);

  world.touchUp(screenOf({start.x + 2, start.y + 3.2f}));
  world.runFrames(2);
  EXPECT_FLOAT_EQ(body->drag(), drag);
  EXPECT_FLOAT_EQ(body->angularDrag(), angular);
  EXPECT_FALSE(toy->springJoint->connectedBody);
  EXPECT_TRUE(pan().MoveCamera);

  world.runSeconds(3);
  const stage::Vec3 left = obj("Rigidbody2D Dragger")->transform().position();
  EXPECT_TRUE(std::isfinite(left.x) && std::isfinite(left.y)) << "the free dragger stays where the drag left it";
  EXPECT_TRUE(log.contains("collision"));
  EXPECT_NEAR(body->position().y, start.y, 0.1f) << "the car comes to rest on the ground again";
}

TEST_F(JackAndJill, TheFirstToyMakesTheDraggerAndTheOtherFindsIt) {
  struct Case {
    const char* first;
    const char* second;
    bool automaticDistanceAfterFirst;  // the car switches it off, the kite leaves it
  };
  for (Case c : {Case{"car", "kite", false}, Case{"kite", "car", true}}) {
    SCOPED_TRACE(c.first);
    open("JackAndJill");
    auto drag = [&](const char* name) {
      look(at(name));
      const Vec2 p = obj(name)->getComponent<stage::Collider2D>()->bounds().center();
      world.touchDown(screenOf(p));
      world.runFrames(3);
      world.touchUp(screenOf(p));
      world.runFrames(2);
    };
    drag(c.first);
    stage::SpringJoint2D* joint = obj(c.first)->getComponent<rhymes::jaj_toy>()->springJoint.get();
    ASSERT_NE(joint, nullptr);
    EXPECT_EQ(joint->autoConfigureDistance, c.automaticDistanceAfterFirst);
    drag(c.second);
    EXPECT_EQ(obj(c.second)->getComponent<rhymes::jaj_toy>()->springJoint.get(), joint);
    int draggers = 0;
    for (stage::SceneObject* o : world.roots()) draggers += o->name() == "Rigidbody2D Dragger";
    EXPECT_EQ(draggers, 1);
  }
}

TEST_F(JackAndJill, EveryTouchEndInTheSceneLetsTheCameraPanAgain) {
  pan().MoveCamera = false;
  tapAt({-12, 4.8f});  // empty sky
  EXPECT_TRUE(pan().MoveCamera);
}

// ---- the vehicles ----------------------------------------------------------------------------

TEST_F(JackAndJill, TheBusDrivesOutHiddenStillTakesTapsAndComesBack) {
  const Vec2 home = at("bus");
  auto* drawn = obj("bus")->getComponent<stage::Renderer>();
  stage::Animator& bus = anim("bus");
  tapOn("bus");
  EXPECT_TRUE(bus.getBool("isBusTapped"));
  EXPECT_FALSE(bus.getBool("isBusAnimFinished"));
  EXPECT_TRUE(playing("bus")) << "the engine starts with the tap";

  world.runSeconds(2.62);  // out past the right edge, about to come in from the left
  EXPECT_FALSE(drawn->enabled());
  EXPECT_GT(std::abs(at("bus").x), 19.2f);
  // a hidden bus keeps its collider: a tap on it still counts
  bus.setBool("isBusTapped", false);
  tapAt(at("bus"));
  EXPECT_TRUE(bus.getBool("isBusTapped"));

  world.runSeconds(3);
  EXPECT_TRUE(drawn->enabled());
  EXPECT_TRUE(bus.getBool("isBusAnimFinished"));
  EXPECT_FALSE(bus.getBool("isBusTapped"));
  EXPECT_EQ(bus.currentStateName(), "Idle");
  EXPECT_NEAR(at("bus").x, home.x, 0.01f);
}

TEST_F(JackAndJill, AnyObjectNamedBusStartsTheBus) {
  stage::SceneObject* other = world.createObject("bus");
  other->transform().setPosition({-12, 4.5f, 0});
  other->addComponent<stage::BoxCollider2D>();
  world.runFrames(1);
  tapAt({-12, 4.5f});
  EXPECT_TRUE(anim("bus").getBool("isBusTapped"));
}

struct Flight {
  const char* object;
  const char* tapped;
  const char* done1;
  const char* done2;
  const char* speed;
};

TEST_F(JackAndJill, ThePlaneAndTheBalloonFlyTwoLegsAndATapInLegTwoResetsLegOne) {
  for (Flight f : {Flight{"plane", "isPlaneTapped", "isPlaneMove1Finished", "isPlaneMove2Finished", "maxSpeed"},
                   Flight{"hotAirBalloon", "isAirBalloonTapped", "isMove1Finished", "isMove2Finished", "moveSpeed"}}) {
    SCOPED_TRACE(f.object);
    stage::Animator& a = anim(f.object);
    auto expect = [&](bool tapped, bool done1, bool done2, float speed) {
      EXPECT_EQ(a.getBool(f.tapped), tapped);
      EXPECT_EQ(a.getBool(f.done1), done1);
      EXPECT_EQ(a.getBool(f.done2), done2);
      EXPECT_FLOAT_EQ(a.getFloat(f.speed), speed);
    };
    const Vec2 home = at(f.object);
    tapOn(f.object);
    expect(true, false, false, 0);
    EXPECT_TRUE(playing(f.object));

    ASSERT_TRUE(world.runUntil([&] { return a.currentStateName() == "Leg2"; }, 600));
    expect(true, true, false, 0.6f);
    EXPECT_TRUE(playing(f.object)) << "leg 2 starts the sound again";

    world.runSeconds(1.6);  // half way home, in view
    tapOn(f.object);
    expect(true, false, false, 0);
    EXPECT_TRUE(playing(f.object));
    EXPECT_EQ(a.currentStateName(), "Leg2") << "the flight goes on";

    ASSERT_TRUE(world.runUntil([&] { return a.currentStateName() == "Idle"; }, 600));
    expect(false, true, true, 0);
    EXPECT_FALSE(playing(f.object));
    EXPECT_NEAR(at(f.object).x, home.x, 0.05f);
  }
}

// ---- animals, the well and the houses ----------------------------------------------------------

TEST_F(JackAndJill, TheGoatsFirstReactionEndsAfterOneCycleLaterOnesAfterFive) {
  stage::Animator& goat = anim("goat");
  auto* script = obj("goat")->getComponent<rhymes::jaj_Goat>();
  EXPECT_EQ(script->count, 4);
  stage::LogCapture log;
  tapOn("goat");
  EXPECT_TRUE(log.contains("goat touched with tag"));
  EXPECT_EQ(goat.currentStateName(), "Hop");
  world.runSeconds(0.7);
  EXPECT_TRUE(log.contains("goat Anim Finished Count : 5"));
  EXPECT_EQ(script->count, 0);
  EXPECT_EQ(goat.currentStateName(), "Idle");

  tapOn("goat");
  world.runSeconds(2.7);  // four and a half cycles
  EXPECT_EQ(goat.currentStateName(), "Hop");
  EXPECT_EQ(script->count, 4);
  world.runSeconds(0.5);
  EXPECT_EQ(goat.currentStateName(), "Idle");
  EXPECT_EQ(script->count, 0);
}

TEST_F(JackAndJill, ACowTapRestartsTheMooEvenWhileItPlays) {
  auto* moo = obj("cow")->getComponent<stage::AudioSource>();
  tapOn("cow");
  EXPECT_EQ(anim("cow").getBool("isCowTapped"), true);
  world.runSeconds(0.5);
  ASSERT_TRUE(moo->isPlaying());
  EXPECT_GT(moo->time(), 0.3f);
  tapOn("cow");
  EXPECT_LT(moo->time(), 0.1f);
  world.runSeconds(2.0);
  EXPECT_TRUE(anim("cow").getBool("isCowAnimFinished"));
  EXPECT_EQ(anim("cow").currentStateName(), "Idle");
}

TEST_F(JackAndJill, TheSheepsHeadMovesWithItsBodyAndWasNoTapTargetOfItsOwn) {
  EXPECT_EQ(obj("sheep2_head")->getComponent<stage::Collider2D>(), nullptr)
      << "a head that answered taps alone would do nothing";
  tapOn("sheep2_head");  // the head's picture lies on the body's collider
  EXPECT_TRUE(anim("sheep2_body").getBool("characterTapped"));
  EXPECT_TRUE(anim("sheep2_head").getBool("characterTapped"));
  world.runSeconds(1.4);
  EXPECT_TRUE(anim("sheep2_head").getBool("characterAnimFinished"));
  EXPECT_EQ(anim("sheep2_head").currentStateName(), "Idle");
  EXPECT_EQ(anim("sheep2_body").currentStateName(), "Idle");
}

TEST_F(JackAndJill, TheWellDrawsWaterAndEndsItsReaction) {
  tapOn("well");
  EXPECT_TRUE(anim("well").getBool("wellTapped"));
  EXPECT_TRUE(playing("well"));
  world.runSeconds(2.8);
  EXPECT_TRUE(anim("well").getBool("wellAnimFinished"));
  EXPECT_FALSE(anim("well").getBool("wellTapped"));
}

TEST_F(JackAndJill, ChimneysSmokeForFourSecondsFromTheEarliestTap) {
  auto smoking = [](const char* name) { return stage::find(name)->getComponent<stage::ParticleSystem>()->isEmitting(); };
  for (const char* s : {"smoke1", "smoke2", "smoke3", "smoke4"}) EXPECT_FALSE(smoking(s)) << s;

  stage::LogCapture log;
  tapOn("house");
  tapOn("house1");
  for (const char* s : {"smoke1", "smoke2", "smoke3", "smoke4"}) EXPECT_TRUE(smoking(s)) << s;
  EXPECT_TRUE(playing("house"));
  EXPECT_EQ(obj("house1")->getComponent<stage::AudioSource>(), nullptr) << "the small house has no sound";
  world.runSeconds(2.0);
  tapOn("house");  // a second task, two seconds later
  world.runSeconds(2.05);
  EXPECT_FALSE(smoking("smoke1"));
  EXPECT_FALSE(smoking("smoke4"));
  EXPECT_FALSE(playing("house"));
  EXPECT_EQ(log.count("stop smoke"), 2);
  world.runSeconds(2.0);
  EXPECT_EQ(log.count("stop smoke"), 3) << "the later task ends too, finding the smoke off";
}

// ---- the story --------------------------------------------------------------------------------

TEST_F(JackAndJill, TheStoryFollowsTheSongAndStartsAgainWithIt) {
  struct Beat {
    double at;  // seconds of game time since the scene opened
    const char* jack;
    const char* jill;
    const char* pail;
  };
  // the song starts a second after the scene; its lines come at 2.1, 10.7, 14.6, 23.6 ... s
  const std::vector<Beat> beats = {
      {2.5, "Home", "Home", "Home"},      {5.0, "Climb", "Climb", "Climb"},   {12.5, "Fall", "Startle", "Fall"},
      {16.5, "Fall", "Tumble", "Fall"},   {25.5, "Trot", "Up", "Fall"},       {30.0, "Trot", "Walk", "Walk"},
      {34.0, "Patched", "Walk", "Walk"},  {38.0, "Cheer", "Walk", "Walk"},    {47.0, "Home", "Home", "Home"},
  };
  double now = world.time().time;
  for (const Beat& b : beats) {
    world.runSeconds(b.at - now);
    now = b.at;
    SCOPED_TRACE(b.at);
    EXPECT_EQ(anim("Jack Story").currentStateName(), b.jack);
    EXPECT_EQ(anim("Jill Story").currentStateName(), b.jill);
    EXPECT_EQ(anim("Pail Story").currentStateName(), b.pail);
  }
}

TEST_F(JackAndJill, TappingTheChildrenReactsOnTopOfTheStory) {
  world.runSeconds(4.5);  // climbing
  ASSERT_EQ(anim("Jack Story").currentStateName(), "Climb");
  const Vec2 before = at("Jack Story");
  tapOn("Jack");
  tapOn("Jill");
  tapOn("Pail");
  EXPECT_EQ(anim("Jack").currentStateName(), "Tap");
  EXPECT_EQ(anim("Jill").currentStateName(), "Spin");
  EXPECT_EQ(anim("Pail").currentStateName(), "Tap");
  EXPECT_TRUE(playing("Jack"));
  world.runSeconds(0.5);
  EXPECT_EQ(anim("Jack Story").currentStateName(), "Climb");
  EXPECT_GT(at("Jack Story").x, before.x) << "the climb goes on under the jump";
  world.runSeconds(1.2);
  for (const char* child : {"Jack", "Jill", "Pail"}) EXPECT_EQ(anim(child).currentStateName(), "Idle") << child;
  EXPECT_FALSE(playing("Jack"));
}

}  // namespace
