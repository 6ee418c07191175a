// Camera panning, the spring drag, the lift-and-slide drag and the touch effects.
#include "engine/physics/spring_joint2d.h"
#include "engine/render/particles.h"
#include "engine/render/trail.h"
#include "rhyme/DragRigidBody2D.h"
#include "rhyme/Dragable.h"
#include "rhyme/GameScript.h"
#include "rhyme/SpecialEffectsScript.h"
#include "rhyme/cameraScript.h"
#include "rhyme_fixture.h"

using namespace rhyme_test;

namespace {

struct Panning : RhymeWorld {
  // Markers at left and right; the view is 19.2 units wide (half 9.6).
  rhymes::cameraScript* pan(float left, float right, float camX) {
    auto* l = world.createObject("Left");
    l->transform().setLocalPosition({left, 0, 0});
    auto* r = world.createObject("Right");
    r->transform().setLocalPosition({right, 0, 0});
    camera->transform().setLocalPosition({camX, 0, -10});
    camera->gameObject()->setActive(false);
    auto* p = camera->gameObject()->addComponent<rhymes::cameraScript>();
    p->leftObj = l;
    p->rightobj = r;
    camera->gameObject()->setActive(true);
    return p;
  }
  float camX() const { return camera->transform().position().x; }
};

}  // namespace

TEST_F(Panning, LimitsClampAtTheFirstStepUnlessPanningIsSuspended) {
  auto* p = pan(-9.6f, 19.2f + 9.6f, 40);
  world.stepFrame();  // start
  EXPECT_NEAR(p->maxAllowedDistLeft, 0, 1e-4);
  EXPECT_NEAR(p->maxAllowedDistRight, 19.2f, 1e-4);
  p->MoveCamera = false;
  world.runFrames(5);
  EXPECT_NEAR(camX(), 40, 1e-4) << "frozen while MoveCamera is false";
  p->MoveCamera = true;
  world.runFrames(5);
  EXPECT_NEAR(camX(), 19.2f, 1e-4);
}

TEST_F(Panning, AHundredPixelDragLeftMovesOneUnitRight) {
  pan(-9.6f, 40, 5);
  world.stepFrame();
  world.setFrameDelta(0.02);  // one physics step per frame
  world.drag({1000, 500}, {900, 500}, 10);
  EXPECT_NEAR(camX(), 6, 1e-3);
}

TEST_F(Panning, CrossedLimitsEndEveryStepAtTheLeftLimit) {
  auto* p = pan(0, 5, 3);  // markers closer than the view is wide
  world.runFrames(3);
  EXPECT_GT(p->maxAllowedDistLeft, p->maxAllowedDistRight);
  EXPECT_NEAR(camX(), p->maxAllowedDistLeft, 1e-4);
}

TEST_F(Panning, LimitsFollowAWindowResizeAndAMovedMarker) {
  auto* p = pan(-9.6f, 19.2f + 9.6f, 40);
  world.runFrames(3);
  ASSERT_NEAR(camX(), 19.2f, 1e-4);
  struct Case {
    const char* what;
    stage::Vec2 screen;
    float rightMarker;
    float right;  // half view = 5.4 x aspect
  };
  for (const Case& c : {Case{"a square window", {1080, 1080}, 28.8f, 28.8f - 5.4f},
                        Case{"the right marker moved", {1080, 1080}, 30, 30 - 5.4f},
                        Case{"a wide window again", {1920, 1080}, 30, 30 - 9.6f}}) {
    world.setScreenSize(c.screen);
    p->rightobj->transform().setLocalPosition({c.rightMarker, 0, 0});
    camera->transform().setLocalPosition({40, 0, -10});
    world.runFrames(3);
    EXPECT_NEAR(p->maxAllowedDistRight, c.right, 1e-4) << c.what;
    EXPECT_NEAR(camX(), c.right, 1e-4) << c.what;
  }
}

// ---- the spring drag ----

struct SpringDrag : RhymeWorld {
  void SetUp() override {
    RhymeWorld::SetUp();
    ball = tappable("Ball", {0, 0});
    ball->setActive(false);
    body = ball->addComponent<stage::Rigidbody2D>();
    body->setGravityScale(0);
    body->setDrag(0.25f);
    body->setAngularDrag(0.75f);
    withSound(ball, 2);
    dragger = ball->addComponent<rhymes::DragRigidBody2D>();
    dragger->distance = 0.2f;
    dragger->damper = 0.5f;
    ball->setActive(true);
    world.stepFrame();
  }
  stage::SceneObject* ball = nullptr;
  stage::Rigidbody2D* body = nullptr;
  rhymes::DragRigidBody2D* dragger = nullptr;
};

TEST_F(SpringDrag, PressOnTheObjectPullsItAndReleaseRestoresItsDrag) {
  world.touchDown(screenOf({0, 0}));
  world.stepFrame();
  stage::SceneObject* anchor = world.find("Rigidbody2D Dragger");
  ASSERT_NE(anchor, nullptr) << "made on the first drag";
  auto* joint = anchor->getComponent<stage::SpringJoint2D>();
  ASSERT_NE(joint, nullptr);
  EXPECT_TRUE(anchor->getComponent<stage::Rigidbody2D>()->isKinematic());
  EXPECT_EQ(joint->connectedBody.get(), body);
  EXPECT_FLOAT_EQ(joint->distance, 0.2f);
  EXPECT_FLOAT_EQ(joint->dampingRatio, 0.5f);
  EXPECT_FLOAT_EQ(body->drag(), 1);
  EXPECT_FLOAT_EQ(body->angularDrag(), 5);
  EXPECT_TRUE(ball->getComponent<stage::AudioSource>()->isPlaying()) << "a touch drag plays the sound";
  for (int i = 1; i <= 60; ++i) {
    world.touchMove(screenOf({3.0f * static_cast<float>(i) / 60, 0}));
    world.stepFrame();
  }
  world.runFrames(60);
  world.touchUp(screenOf({3, 0}));
  world.stepFrame();
  world.stepFrame();
  EXPECT_GT(ball->transform().position().x, 1.5f) << "the spring pulled the ball after the finger";
  EXPECT_FLOAT_EQ(body->drag(), 0.25f);
  EXPECT_FLOAT_EQ(body->angularDrag(), 0.75f);
  EXPECT_EQ(joint->connectedBody.get(), nullptr);
}

TEST_F(SpringDrag, APressThatSlidesOntoTheObjectNeverDragsIt) {
  world.drag(screenOf({4, 4}), screenOf({0, 0}), 6);
  EXPECT_EQ(world.find("Rigidbody2D Dragger"), nullptr);
  EXPECT_FLOAT_EQ(body->drag(), 0.25f);
}

TEST_F(SpringDrag, TheDesignersDistanceIsTheSpringsRestLength) {
  world.touchDown(screenOf({0.4f, 0}));  // grabbed 0.4 from the centre; the rest length is 0.2
  world.runSeconds(4);                    // held still: the damped spring settles
  stage::SceneObject* anchor = world.find("Rigidbody2D Dragger");
  ASSERT_NE(anchor, nullptr);
  auto* joint = anchor->getComponent<stage::SpringJoint2D>();
  EXPECT_TRUE(joint->isConnected());
  EXPECT_FLOAT_EQ(joint->distance, 0.2f);
  EXPECT_NEAR(stage::Vec2::distance(joint->worldAnchor(), joint->worldConnectedAnchor()), 0.2f, 0.03f);
  world.touchUp(screenOf({0.4f, 0}));
  world.stepFrame();
}

TEST_F(SpringDrag, KinematicBodiesAndBodilessCollidersAreNotDragged) {
  body->setKinematic(true);
  world.tap(screenOf({0, 0}));
  EXPECT_EQ(world.find("Rigidbody2D Dragger"), nullptr);
  // A collider with no body, named like the component's object, in front of the ball.
  stage::SceneObject* flat = tappable("Ball", {3, 0});
  flat->addComponent<rhymes::DragRigidBody2D>();
  world.stepFrame();
  world.tap(screenOf({3, 0}));
  EXPECT_EQ(world.find("Rigidbody2D Dragger"), nullptr);
}

// ---- touch effects ----

struct TouchEffects : RhymeWorld {
  void SetUp() override {
    RhymeWorld::SetUp();
    auto make = [&](const char* name) {
      stage::SceneObject* o = world.createObject(name);
      o->setActive(false);
      return o;
    };
    auto* exp = make("Explosion")->addComponent<stage::ParticleSystem>();
    exp->setDuration(1);
    exp->looping = false;
    auto* vortex = make("Vortex")->addComponent<stage::ParticleSystem>();
    stage::SceneObject* trail = make("Trail");
    trail->addComponent<stage::TrailRenderer>()->time = 0.5f;
    auto* f = world.createObject("Effects")->addComponent<rhymes::SpecialEffectsScript>();
    f->explosionEffect = exp;
    f->vortexEffect = vortex;
    f->trailsPrefab = trail;
    game = world.createObject("Game")->addComponent<rhymes::GameScript>();
    // The scene camera pans; the effects hold it still while a finger draws or pinches.
    camera->gameObject()->setActive(false);
    pan = camera->gameObject()->addComponent<rhymes::cameraScript>();
    pan->leftObj = world.createObject("Left");
    pan->rightobj = world.createObject("Right");
    camera->gameObject()->setActive(true);
    world.stepFrame();
  }
  int count(const char* name) {
    int n = 0;
    for (auto* o : world.roots()) n += o->name() == name && o->activeInHierarchy() ? 1 : 0;
    return n;
  }
  rhymes::GameScript* game = nullptr;
  rhymes::cameraScript* pan = nullptr;
};

TEST_F(TouchEffects, PinchGrowsTheVortexAndLiftingAFingerBurstsIt) {
  world.touchDown({800, 540}, 0);
  world.touchDown({1100, 540}, 1);
  world.stepFrame();
  world.touchMove({650, 540}, 0);
  world.touchMove({1250, 540}, 1);  // twice the starting distance
  world.stepFrame();
  ASSERT_TRUE(game->vortex);
  EXPECT_FALSE(pan->MoveCamera) << "the pinch holds the camera still";
  EXPECT_NEAR(game->vortex->transform().localScale().x, 3, 1e-4);
  world.touchUp({1250, 540}, 1);
  world.stepFrame();  // the lifted finger is still counted in its ended frame
  EXPECT_TRUE(game->vortex);
  world.stepFrame();
  EXPECT_FALSE(game->vortex);
  EXPECT_TRUE(pan->MoveCamera) << "the burst lets it pan again";
  EXPECT_EQ(count("Explosion"), 10);
  for (auto* o : world.roots()) {
    if (o->name() == "Explosion" && o->activeInHierarchy()) {
      EXPECT_NEAR(o->transform().localScale().x, 3, 1e-4);
    }
  }
}

TEST_F(TouchEffects, FingersThatDidNotBeginTogetherStillPinchFromWhereTheyWere) {
  world.touchDown({800, 540}, 0);
  world.stepFrame();
  world.touchDown({900, 540}, 1);
  world.stepFrame();
  world.touchMove({700, 540}, 0);  // first seen as a pinch here: distance 200
  world.stepFrame();
  ASSERT_TRUE(game->vortex);
  EXPECT_NEAR(game->vortex->transform().localScale().x, 1.5f, 1e-4);
  world.touchMove({500, 540}, 0);  // 400 apart: twice
  world.stepFrame();
  EXPECT_NEAR(game->vortex->transform().localScale().x, 3, 1e-4);
}

TEST_F(TouchEffects, ASingleTapExplodesAndKeepsItsTrailADoubleTapDropsIt) {
  world.tap({960, 540});
  EXPECT_EQ(count("Explosion"), 1);
  EXPECT_EQ(count("Trail"), 1);
  EXPECT_EQ(game->trails.size(), 1u);
  world.touchDown({400, 300});
  world.stepFrame();
  world.touchMove({500, 300});
  world.stepFrame();
  EXPECT_FALSE(pan->MoveCamera) << "a finger drawing a trail holds the camera still";
  world.touchMove({600, 300});
  world.stepFrame();
  world.touchUp({600, 300});
  world.stepFrame();  // same finger index: the trail is reused, no new one
  EXPECT_EQ(count("Trail"), 1);
  EXPECT_EQ(count("Explosion"), 2) << "it ended with a tap count of 1";
  world.runSeconds(1);
  world.tap({600, 300});
  world.tap({600, 300});  // tap count 2: the trail goes after its trail time
  EXPECT_TRUE(game->trails.empty());
  world.runSeconds(0.6);
  EXPECT_EQ(count("Trail"), 0);
}

// ---- the lift-and-slide drag, on real physics at several frame rates ----

struct LiftDrag : RhymeWorld, ::testing::WithParamInterface<int> {
  void SetUp() override {
    RhymeWorld::SetUp();
    world.setFrameDelta(1.0 / GetParam());
    toy = tappable("Car", {0, 0});
    toy->setTag("car");
    toy->setActive(false);
    body = toy->addComponent<stage::Rigidbody2D>();
    drag = toy->addComponent<rhymes::Dragable>();
    drag->addHeightWhenClicked = 0.5f;
    toy->setActive(true);
    world.stepFrame();
  }
  // Puts the toy back at rest at a point.
  void place(stage::Vec2 at) {
    toy->transform().setPosition({at.x, at.y, 0});
    body->setVelocity({0, 0});
  }
  float y() const { return toy->transform().position().y; }
  stage::SceneObject* toy = nullptr;
  stage::Rigidbody2D* body = nullptr;
  rhymes::Dragable* drag = nullptr;
};

TEST_P(LiftDrag, AQuickTapNeverLeavesTheToyDragging) {
  // Taps that start in every phase of the physics steps, some in frames without a step.
  for (int offset = 0; offset < 8; ++offset) {
    SCOPED_TRACE("tap after " + std::to_string(offset) + " frames");
    place({0, 0});
    world.runFrames(offset);
    world.tap(screenOf({6, 4}));  // empty space: a press there starts a drag
    world.runSeconds(0.05);
    EXPECT_FALSE(drag->canMove);
    EXPECT_FLOAT_EQ(body->gravityScale(), 1);
    const float before = y();
    world.runSeconds(0.2);
    EXPECT_LT(y(), before - 0.05f) << "gravity has it again";
  }
}

TEST_P(LiftDrag, AHeldPressLiftsAndSlidesTheToyAndTheReleaseDropsIt) {
  place({0, 0});
  body->setFreezeRotation(false);
  world.touchDown(screenOf({0, 0}));  // on the toy itself: its tag is "car"
  world.runSeconds(0.1);
  ASSERT_TRUE(drag->canMove);
  EXPECT_FLOAT_EQ(body->gravityScale(), 0);
  EXPECT_TRUE(body->freezeRotation());
  EXPECT_NEAR(drag->yPos, 0.5f, 0.02f) << "lifted by addHeightWhenClicked";
  for (int i = 1; i <= 10; ++i) {
    world.touchMove(screenOf({0.3f * static_cast<float>(i), 0}));
    world.stepFrame();
  }
  world.runSeconds(0.5);
  EXPECT_NEAR(toy->transform().position().x, 3, 0.1f) << "the toy followed the finger";
  EXPECT_TRUE(drag->canMove);
  world.touchUp(screenOf({3, 0}));
  world.runSeconds(0.05);  // the next physics step sees it
  EXPECT_FALSE(drag->canMove);
  EXPECT_FLOAT_EQ(body->gravityScale(), 1);
  EXPECT_FALSE(body->freezeRotation()) << "the saved rotation freeze is back";
  const float before = y();
  world.runSeconds(0.3);
  EXPECT_LT(y(), before - 0.1f);
}

TEST_P(LiftDrag, APressOverAnotherTagsColliderStartsNoDrag) {
  tappable("Tree", {4, 0});  // untagged scenery
  world.stepFrame();
  place({0, 0});
  world.touchDown(screenOf({4, 0}));
  world.runSeconds(0.1);
  EXPECT_FALSE(drag->canMove);
  EXPECT_FLOAT_EQ(body->gravityScale(), 1);
  world.touchUp(screenOf({4, 0}));
  world.stepFrame();
}

INSTANTIATE_TEST_SUITE_P(FrameRates, LiftDrag, ::testing::Values(30, 60, 90, 144),
                         [](const ::testing::TestParamInfo<int>& p) { return std::to_string(p.param) + "fps"; });
