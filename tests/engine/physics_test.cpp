// 2D physics on a real headless world stepping real Box2D: gravity and body settings, teleports,
// contacts and triggers handed over after the step, the point query's draw order, springs,
// removal of destroyed things, scaled shapes, scene files and bad input.
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "engine/core/describe.h"
#include "engine/core/input.h"
#include "engine/core/world.h"
#include "engine/physics/collider2d.h"
#include "engine/physics/physics_system.h"
#include "engine/physics/rigidbody2d.h"
#include "engine/physics/spring_joint2d.h"
#include "engine/physics/tap.h"
#include "engine/render/camera.h"
#include "engine/render/renderer.h"
#include "tests/engine/test_components.h"

namespace {

using stage::BoxCollider2D;
using stage::CircleCollider2D;
using stage::Collider2D;
using stage::Collision2D;
using stage::Physics2D;
using stage::PhysicsSystem;
using stage::PolygonCollider2D;
using stage::Rigidbody2D;
using stage::RigidbodyType2D;
using stage::SceneObject;
using stage::SpringJoint2D;
using stage::SpriteRenderer;
using stage::Vec2;
using stage::Vec3;

constexpr float kG = 9.81f;

// Records the contact hooks it receives as "enter:Other", "exit:Other", "trigger+:Other" and
// "trigger-:Other"; an optional action runs on each enter.
class ContactLog : public stage::Component {
 public:
  std::vector<std::string> seen;
  std::vector<Collision2D> collisions;
  std::function<void(SceneObject& other)> onEnter;

  void onCollisionEnter2D(const Collision2D& c) override {
    seen.push_back("enter:" + c.gameObject->name());
    collisions.push_back(c);
    if (onEnter) onEnter(*c.gameObject);
  }
  void onCollisionExit2D(const Collision2D& c) override {
    seen.push_back("exit:" + c.gameObject->name());
    collisions.push_back(c);
  }
  void onTriggerEnter2D(Collider2D* other) override {
    seen.push_back("trigger+:" + other->object().name());
    if (onEnter) onEnter(other->object());
  }
  void onTriggerExit2D(Collider2D* other) override { seen.push_back("trigger-:" + other->object().name()); }
};

class PhysicsTest : public stage_test::WorldTest {
 protected:
  void SetUp() override {
    WorldTest::SetUp();
    stage::registerPhysicsTypes();
    world.setFrameDelta(0.02);  // one fixed step per frame
  }

  SceneObject* object(const std::string& name, Vec2 at, SceneObject* parent = nullptr) {
    SceneObject* o = world.createObject(name, parent);
    o->transform().setPosition({at, 0});
    return o;
  }
  BoxCollider2D* box(SceneObject* o, Vec2 size) {
    auto* c = o->addComponent<BoxCollider2D>();
    c->size = size;
    return c;
  }
  CircleCollider2D* circle(SceneObject* o, float radius) {
    auto* c = o->addComponent<CircleCollider2D>();
    c->radius = radius;
    return c;
  }
  Rigidbody2D* body(SceneObject* o, RigidbodyType2D type = RigidbodyType2D::Dynamic) {
    auto* rb = o->addComponent<Rigidbody2D>();
    rb->setBodyType(type);
    return rb;
  }
  // A static floor whose top is at y = 0.
  SceneObject* ground(float width = 20) {
    SceneObject* g = object("Ground", {0, -0.5f});
    box(g, {width, 1});
    return g;
  }
  PhysicsSystem& physics() { return stage::installPhysics(world); }
};

TEST_F(PhysicsTest, GravityMovesDynamicBodiesAndTheirTransformsFollow) {
  struct Case {
    const char* name;
    RigidbodyType2D type;
    float gravityScale;
    float fallFactor;  // of g t^2 / 2
  };
  const Case cases[] = {
      {"dynamic", RigidbodyType2D::Dynamic, 1, 1},  {"double gravity", RigidbodyType2D::Dynamic, 2, 2},
      {"gravityScale 0", RigidbodyType2D::Dynamic, 0, 0}, {"kinematic", RigidbodyType2D::Kinematic, 1, 0},
      {"static", RigidbodyType2D::Static, 1, 0},
  };
  std::vector<Rigidbody2D*> bodies;
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SceneObject* o = object(cases[i].name, {static_cast<float>(i) * 3, 10});
    o->transform().setPosition({static_cast<float>(i) * 3, 10, 4});
    Rigidbody2D* rb = body(o, cases[i].type);
    rb->setGravityScale(cases[i].gravityScale);
    circle(o, 0.5f);
    bodies.push_back(rb);
  }
  world.runFrames(50);
  const double t = world.time().fixedTime;
  ASSERT_NEAR(t, 1.0, 1e-9);
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    const float expected = c.fallFactor * 0.5f * kG * static_cast<float>(t * t);
    const Vec3 at = bodies[i]->transform().position();
    // The integrator is semi-implicit Euler: within a few percent of the exact fall.
    EXPECT_NEAR(10 - at.y, expected, 0.03f * expected + 1e-5f) << c.name;
    EXPECT_EQ(at.xy(), bodies[i]->position()) << c.name;
    EXPECT_EQ(at.x, static_cast<float>(i) * 3) << c.name;
    EXPECT_EQ(at.z, 4) << c.name << ": z is the transform's own";
  }
}

TEST_F(PhysicsTest, DragSlowsAndGravityIsTheWorldsSetting) {
  physics().setGravity({0, 0});
  EXPECT_EQ(Physics2D::gravity(), Vec2(0, 0));
  struct Case {
    float drag, angularDrag;
  };
  const Case cases[] = {{0, 0}, {1, 0}, {0, 2}, {3, 1}};
  std::vector<Rigidbody2D*> bodies;
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    Rigidbody2D* rb = body(object("b" + std::to_string(i), {0, static_cast<float>(i) * 5}));
    box(&rb->object(), {1, 1});
    rb->setDrag(cases[i].drag);
    rb->setAngularDrag(cases[i].angularDrag);
    rb->setVelocity({10, 0});
    rb->setAngularVelocity(90);
    bodies.push_back(rb);
  }
  world.runFrames(50);
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    // Box2D damps by 1 / (1 + dt * drag) per step.
    const float linear = std::pow(1.0f / (1.0f + 0.02f * cases[i].drag), 50.0f);
    const float angular = std::pow(1.0f / (1.0f + 0.02f * cases[i].angularDrag), 50.0f);
    EXPECT_NEAR(bodies[i]->velocity().x, 10 * linear, 1e-3f) << "case " << i;
    EXPECT_NEAR(bodies[i]->angularVelocity(), 90 * angular, 1e-2f) << "case " << i;
    // Each step moves by the velocity it damped to, and the transform follows.
    float x = 0;
    for (int k = 1; k <= 50; ++k) x += 10 * std::pow(1.0f / (1.0f + 0.02f * cases[i].drag), static_cast<float>(k)) * 0.02f;
    EXPECT_NEAR(bodies[i]->transform().position().x, x, 1e-3f) << "case " << i;
  }
}

TEST_F(PhysicsTest, FreezeRotationKeepsTheBodyUpright) {
  // Two crates dropped corner-first onto a 30 degree slope.
  SceneObject* slope = object("Slope", {0, 0});
  slope->transform().setRotation(30);
  box(slope, {40, 1});
  std::vector<Rigidbody2D*> crates;
  for (bool freeze : {false, true}) {
    const float x = freeze ? 6.0f : -6.0f;
    Rigidbody2D* rb = body(object(freeze ? "Frozen" : "Free", {x, x * std::tan(0.5236f) + 2}));
    box(&rb->object(), {1, 1});
    rb->setFreezeRotation(freeze);
    crates.push_back(rb);
  }
  world.runFrames(75);
  EXPECT_GT(std::fabs(crates[0]->transform().rotation()), 10.0f);
  EXPECT_EQ(crates[1]->transform().rotation(), 0.0f);
  EXPECT_EQ(crates[1]->angularVelocity(), 0.0f);
  EXPECT_LT(crates[1]->position().x, 6.0f) << "the frozen crate still slides";

  crates[1]->setAngularVelocity(90);
  world.runFrames(5);
  EXPECT_EQ(crates[1]->transform().rotation(), 0.0f) << "a frozen body ignores a spin set from code";
}

TEST_F(PhysicsTest, MovingTheTransformFromCodeTeleportsTheBody) {
  physics().setGravity({0, 0});
  SceneObject* holder = object("Holder", {0, 0});
  SceneObject* ball = object("Ball", {0, 0}, holder);
  Rigidbody2D* rb = body(ball);
  circle(ball, 0.5f);
  rb->setVelocity({1, 0});
  world.stepFrame();
  EXPECT_NEAR(rb->position().x, 0.02f, 1e-5f);

  ball->transform().setPosition({5, 3, 2});
  ball->transform().setRotation(45);
  // Queries see the new place before the next step.
  EXPECT_EQ(Physics2D::overlapPoint({5, 3}), ball->getComponent<Collider2D>());
  EXPECT_EQ(Physics2D::overlapPoint({0, 0}), nullptr);
  world.stepFrame();
  EXPECT_NEAR(rb->position().x, 5.02f, 1e-5f);
  EXPECT_NEAR(rb->position().y, 3, 1e-5f);
  EXPECT_NEAR(rb->rotation(), 45, 1e-3f);
  EXPECT_EQ(rb->velocity(), Vec2(1, 0)) << "a teleport keeps the velocity";
  EXPECT_EQ(ball->transform().position().z, 2);

  // Moving a parent moves the body with it.
  holder->transform().setPosition({-10, 0, 0});
  world.stepFrame();
  EXPECT_NEAR(rb->position().x, -4.96f, 1e-4f);
  EXPECT_NEAR(ball->transform().position().x, -4.96f, 1e-4f);
}

TEST_F(PhysicsTest, MovePositionDrivesAKinematicBodyThatPushesWhatIsInTheWay) {
  physics().setGravity({0, 0});
  Rigidbody2D* pusher = body(object("Pusher", {0, 0}), RigidbodyType2D::Kinematic);
  box(&pusher->object(), {1, 1});
  Rigidbody2D* ball = body(object("Ball", {1.2f, 0}));
  circle(&ball->object(), 0.5f);

  pusher->movePosition({0.1f, 0});
  world.stepFrame();
  EXPECT_NEAR(pusher->position().x, 0.1f, 1e-5f);
  EXPECT_EQ(pusher->velocity(), Vec2(0, 0)) << "its own velocity comes back after the step";
  EXPECT_NEAR(pusher->transform().position().x, 0.1f, 1e-5f);
  world.stepFrame();
  EXPECT_NEAR(pusher->position().x, 0.1f, 1e-5f) << "one step only";

  auto* drive = world.createObject("Drive")->addComponent<stage_test::Driver>();
  drive->onUpdate = [&] { pusher->movePosition(pusher->position() + Vec2(0.1f, 0)); };
  world.runFrames(10);  // each update's move happens in the next frame's step
  EXPECT_NEAR(pusher->position().x, 1.0f, 1e-4f);
  EXPECT_GT(ball->position().x, 1.0f + 0.5f + 0.5f - 0.05f) << "the ball was pushed ahead";
}

TEST_F(PhysicsTest, CollisionsReachBothObjectsAfterTheStep) {
  SceneObject* floor = ground();
  auto* floorLog = floor->addComponent<ContactLog>();
  SceneObject* ball = object("Ball", {0, 1});
  Rigidbody2D* rb = body(ball);
  CircleCollider2D* ballShape = circle(ball, 0.5f);
  auto* ballLog = ball->addComponent<ContactLog>();
  bool poseWritten = false;
  CircleCollider2D* spark = nullptr;
  ballLog->onEnter = [&](SceneObject&) {
    // The step is over: the pose is written back and Box2D is not locked.
    poseWritten = ball->transform().position().xy() == rb->position();
    spark = circle(object("Spark", {50, 50}), 0.1f);
  };

  ASSERT_TRUE(world.runUntil([&] { return !ballLog->seen.empty(); }, 200));
  EXPECT_EQ(ballLog->seen, std::vector<std::string>{"enter:Ground"});
  EXPECT_EQ(floorLog->seen, std::vector<std::string>{"enter:Ball"});
  EXPECT_TRUE(poseWritten);
  ASSERT_NE(spark, nullptr);
  EXPECT_TRUE(spark->isSimulated());

  const Collision2D& fromBall = ballLog->collisions[0];
  EXPECT_EQ(fromBall.collider, floor->getComponent<Collider2D>());
  EXPECT_EQ(fromBall.otherCollider, ballShape);
  EXPECT_EQ(fromBall.rigidbody, nullptr);
  EXPECT_EQ(fromBall.otherRigidbody, rb);
  EXPECT_EQ(fromBall.gameObject, floor);
  EXPECT_GT(fromBall.relativeVelocity.y, 2.0f) << "the floor rises towards the falling ball";
  ASSERT_GE(fromBall.contactCount(), 1);
  EXPECT_NEAR(fromBall.contacts[0].normal.y, 1, 1e-4f) << "from the floor towards the ball";
  EXPECT_NEAR(fromBall.contacts[0].point.y, 0, 0.05f);

  const Collision2D& fromFloor = floorLog->collisions[0];
  EXPECT_EQ(fromFloor.collider, ballShape);
  EXPECT_EQ(fromFloor.rigidbody, rb);
  EXPECT_EQ(fromFloor.otherRigidbody, nullptr);
  EXPECT_EQ(fromFloor.gameObject, ball);
  EXPECT_NEAR(fromFloor.relativeVelocity.y, -fromBall.relativeVelocity.y, 1e-5f);
  ASSERT_GE(fromFloor.contactCount(), 1);
  EXPECT_NEAR(fromFloor.contacts[0].normal.y, -1, 1e-4f);

  world.runFrames(30);
  EXPECT_EQ(ballLog->seen.size(), 1u) << "resting contact begins once";
  EXPECT_NEAR(rb->position().y, 0.5f, 0.02f);

  rb->setVelocity({0, 8});
  ASSERT_TRUE(world.runUntil([&] { return ballLog->seen.size() == 2; }, 50));
  EXPECT_EQ(ballLog->seen.back(), "exit:Ground");
  EXPECT_EQ(floorLog->seen, (std::vector<std::string>{"enter:Ball", "exit:Ball"}));
  EXPECT_EQ(ballLog->collisions.back().contactCount(), 0);
}

TEST_F(PhysicsTest, TriggersReportOverlapsToTheColliderAndItsBodysObject) {
  physics().setGravity({0, 0});
  SceneObject* zone = object("Zone", {5, 0});
  box(zone, {2, 2})->isTrigger = true;
  auto* zoneLog = zone->addComponent<ContactLog>();
  SceneObject* runner = object("Runner", {0, 0});
  Rigidbody2D* rb = body(runner);
  auto* runnerLog = runner->addComponent<ContactLog>();
  SceneObject* hitbox = object("Hitbox", {0, 0}, runner);
  circle(hitbox, 0.25f);
  auto* hitboxLog = hitbox->addComponent<ContactLog>();
  rb->setVelocity({5, 0});

  world.runFrames(100);
  const std::vector<std::string> inAndOut{"trigger+:Zone", "trigger-:Zone"};
  EXPECT_EQ(hitboxLog->seen, inAndOut);
  EXPECT_EQ(runnerLog->seen, inAndOut) << "the body's object hears of its child's contacts";
  EXPECT_EQ(zoneLog->seen, (std::vector<std::string>{"trigger+:Hitbox", "trigger-:Hitbox"}));
  EXPECT_EQ(rb->velocity(), Vec2(5, 0)) << "a trigger pushes nothing";
}

TEST_F(PhysicsTest, DestroyingInAHandlerSkipsTheDeadObjectsLaterEvents) {
  // Two balls land in the same step; the first to hear of it destroys the floor, so the
  // second's event in the same batch is dropped.
  SceneObject* floor = ground();
  int floorHeard = 0;  // the floor's log goes with the floor
  floor->addComponent<ContactLog>()->onEnter = [&](SceneObject&) { ++floorHeard; };
  std::vector<ContactLog*> balls;
  for (float x : {-2.0f, 2.0f}) {
    SceneObject* b = object(x < 0 ? "Left" : "Right", {x, 1});
    body(b);
    circle(b, 0.5f);
    balls.push_back(b->addComponent<ContactLog>());
    balls.back()->onEnter = [this](SceneObject& other) { world.destroy(&other); };
  }
  ASSERT_EQ(physics().bodyCount(), 3u);
  ASSERT_TRUE(world.runUntil([&] { return !balls[0]->seen.empty() || !balls[1]->seen.empty(); }, 200));
  EXPECT_EQ(balls[0]->seen.size() + balls[1]->seen.size(), 1u);
  EXPECT_EQ(floorHeard, 1) << "the floor heard the first landing only";
  EXPECT_EQ(physics().bodyCount(), 2u) << "the floor left at the end of the frame";
  world.runFrames(50);
  for (ContactLog* b : balls) EXPECT_LT(b->transform().position().y, -1.0f) << "nothing holds them up now";
  EXPECT_EQ(balls[0]->seen.size() + balls[1]->seen.size(), 1u) << "no exit from a deleted floor";
}

TEST_F(PhysicsTest, AnObjectThatDestroysItselfOnATriggerStillReachesTheOther) {
  physics().setGravity({0, 0});
  SceneObject* coin = object("Coin", {2, 0});
  circle(coin, 0.3f)->isTrigger = true;
  auto* coinLog = coin->addComponent<ContactLog>();
  coinLog->onEnter = [this, coin](SceneObject&) { world.destroy(coin); };
  SceneObject* player = object("Player", {0, 0});
  body(player)->setVelocity({4, 0});
  circle(player, 0.5f);
  auto* playerLog = player->addComponent<ContactLog>();

  ASSERT_TRUE(world.runUntil([&] { return !playerLog->seen.empty(); }, 100));
  EXPECT_EQ(playerLog->seen, std::vector<std::string>{"trigger+:Coin"});
  world.runFrames(20);
  EXPECT_EQ(world.find("Coin"), nullptr);
  EXPECT_EQ(playerLog->seen.size(), 1u);
}

TEST_F(PhysicsTest, PointQueryReturnsTheFrontMostColliderInDrawOrder) {
  struct Side {
    bool renderer = true;
    int sortingOrder = 0;
    int queue = 3000;
    float z = 0;
    bool rendererOnParent = false;
    bool trigger = false;
  };
  struct Case {
    const char* name;
    Side a, b;  // a is made first
    char front;
  };
  const Case cases[] = {
      {"later creation wins a tie", {}, {}, 'b'},
      {"higher sorting order", {.sortingOrder = 1}, {}, 'a'},
      {"higher render queue", {.queue = 3100}, {}, 'a'},
      {"smaller z is nearer", {.z = -1}, {}, 'a'},
      {"sorting order beats z", {.sortingOrder = 1, .z = 5}, {.z = -5}, 'a'},
      {"queue beats z", {.queue = 3001, .z = 5}, {.z = -5}, 'a'},
      {"no renderer is order 0", {.renderer = false}, {.sortingOrder = -1}, 'a'},
      {"no renderer is queue 3000", {.renderer = false}, {.queue = 2999}, 'a'},
      {"no renderer uses its own z", {.renderer = false, .z = -2}, {}, 'a'},
      {"a parent's renderer counts", {.sortingOrder = 2, .rendererOnParent = true}, {.sortingOrder = 1}, 'a'},
      {"triggers are hit", {.sortingOrder = 1, .trigger = true}, {}, 'a'},
  };
  std::vector<std::pair<Collider2D*, Collider2D*>> made;
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const Vec2 at{static_cast<float>(i) * 10, 0};
    auto make = [&](const Side& s, const char* name) -> Collider2D* {
      SceneObject* drawn = object(name, at);
      drawn->transform().setPosition({at, s.z});
      SceneObject* shaped = s.rendererOnParent ? object(std::string(name) + "-shape", at, drawn) : drawn;
      if (s.renderer) {
        auto* r = drawn->addComponent<SpriteRenderer>();
        r->sortingOrder = s.sortingOrder;
        r->materials = {stage::Material{"m", s.queue}};
      }
      BoxCollider2D* c = box(shaped, {1, 1});
      c->isTrigger = s.trigger;
      return c;
    };
    Collider2D* a = make(cases[i].a, "a");
    Collider2D* b = make(cases[i].b, "b");
    made.emplace_back(a, b);
  }
  // Before any physics step.
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const Vec2 at{static_cast<float>(i) * 10 + 0.2f, 0.1f};
    Collider2D* want = cases[i].front == 'a' ? made[i].first : made[i].second;
    Collider2D* other = cases[i].front == 'a' ? made[i].second : made[i].first;
    EXPECT_EQ(Physics2D::overlapPoint(at), want) << cases[i].name;
    EXPECT_EQ(Physics2D::overlapPointAll(at), (std::vector<Collider2D*>{want, other})) << cases[i].name;
    const stage::RaycastHit2D hit = Physics2D::raycast(at, {0, 0});
    EXPECT_TRUE(hit) << cases[i].name;
    EXPECT_EQ(hit.collider, want) << cases[i].name;
    EXPECT_EQ(Physics2D::overlapPoint({at.x, 0.6f}), nullptr) << cases[i].name << ": just outside";
  }
}

TEST_F(PhysicsTest, PointQuerySeesOnlySimulatedShapes) {
  SceneObject* back = object("Back", {0, 0});
  BoxCollider2D* backShape = box(back, {2, 2});
  SceneObject* front = object("Front", {0, 0});
  BoxCollider2D* frontShape = box(front, {2, 2});
  EXPECT_EQ(Physics2D::overlapPoint({0, 0}), frontShape);

  frontShape->setEnabled(false);
  EXPECT_EQ(Physics2D::overlapPoint({0, 0}), backShape);
  EXPECT_FALSE(frontShape->overlapPoint({0, 0}));
  frontShape->setEnabled(true);
  front->setActive(false);
  EXPECT_EQ(Physics2D::overlapPoint({0, 0}), backShape);
  front->setActive(true);
  EXPECT_EQ(Physics2D::overlapPoint({0, 0}), frontShape);
  world.destroy(front);  // gone from queries at once, deleted at the end of the frame
  EXPECT_EQ(Physics2D::overlapPoint({0, 0}), backShape);
  world.stepFrame();
  EXPECT_EQ(Physics2D::overlapPoint({0, 0}), backShape);
  EXPECT_EQ(Physics2D::overlapPoint({1.5f, 0}), nullptr);
  EXPECT_EQ(physics().bodyCount(), 1u);
}

TEST_F(PhysicsTest, RaycastFindsTheNearestShapeAlongTheRay) {
  BoxCollider2D* near = box(object("Near", {3, 0}), {1, 1});
  box(object("Far", {6, 0}), {1, 1});
  stage::RaycastHit2D hit = Physics2D::raycast({0, 0}, {2, 0});
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit.collider, near);
  EXPECT_EQ(hit.object, &near->object());
  EXPECT_NEAR(hit.point.x, 2.5f, 1e-4f);
  EXPECT_NEAR(hit.distance, 2.5f, 1e-4f);
  EXPECT_NEAR(hit.normal.x, -1, 1e-4f);
  EXPECT_FALSE(Physics2D::raycast({0, 0}, {1, 0}, 2.0f)) << "too short";
  EXPECT_FALSE(Physics2D::raycast({0, 0}, {0, 1}));
  hit = Physics2D::raycast({6, 0}, {-1, 0});
  EXPECT_EQ(hit.object->name(), "Far") << "a shape around the origin is hit first";
  EXPECT_EQ(hit.distance, 0);
}

TEST_F(PhysicsTest, PolygonsKeepTheirNotchesAndBadOutlinesSayWhy) {
  auto* ell = object("Ell", {0, 0})->addComponent<PolygonCollider2D>();
  ell->points = {{0, 0}, {2, 0}, {2, 1}, {1, 1}, {1, 2}, {0, 2}};
  auto* bow = object("Bow", {10, 0})->addComponent<PolygonCollider2D>();
  bow->points = {{0, 0}, {2, 2}, {2, 0}, {0, 2}};  // crosses itself
  BoxCollider2D* flat = box(object("Flat", {20, 0}), {0, 1});
  world.runFrames(3);

  EXPECT_TRUE(ell->overlapPoint({0.5f, 1.5f}));
  EXPECT_TRUE(ell->overlapPoint({1.5f, 0.5f}));
  EXPECT_FALSE(ell->overlapPoint({1.5f, 1.5f})) << "the notch is empty";
  EXPECT_TRUE(bow->overlapPoint({11, 0.2f})) << "its convex hull stands in";
  EXPECT_FALSE(flat->isSimulated());
  EXPECT_EQ(Physics2D::overlapPoint({20, 0}), nullptr);
  EXPECT_EQ(log.count("crosses itself"), 1) << log.dump();
  EXPECT_EQ(log.count("BoxCollider2D on 'Flat': the shape has no area"), 1) << log.dump();

  flat->size = {1, 1};
  EXPECT_TRUE(flat->overlapPoint({20, 0})) << "fixed by code";
  flat->size = {1, 0};
  world.stepFrame();
  EXPECT_EQ(log.count("the shape has no area"), 2) << "broken again: said again";
}

TEST_F(PhysicsTest, ScaleSizesTheShapes) {
  SceneObject* crate = object("Crate", {0, 0});
  crate->transform().setLocalScale({2, 3, 1});
  BoxCollider2D* crateShape = box(crate, {1, 1});
  SceneObject* ball = object("Ball", {10, 0});
  ball->transform().setLocalScale({-2, 1, 1});
  CircleCollider2D* ballShape = circle(ball, 0.5f);
  // A child shape under a scaled, turned body, offset in the child's space.
  SceneObject* cart = object("Cart", {20, 0});
  cart->transform().setLocalScale({2, 2, 1});
  cart->transform().setRotation(90);
  body(cart, RigidbodyType2D::Kinematic);
  BoxCollider2D* wheel = box(object("Wheel", {20, 0}, cart), {1, 0.5f});
  wheel->offset = {1, 0};

  auto near = [](Vec2 a, Vec2 b) { return std::fabs(a.x - b.x) < 1e-4f && std::fabs(a.y - b.y) < 1e-4f; };
  EXPECT_TRUE(near(crateShape->bounds().size(), {2, 3}));
  EXPECT_TRUE(crateShape->overlapPoint({0.9f, 1.4f}));
  EXPECT_TRUE(near(ballShape->bounds().size(), {2, 2})) << "the larger scale, mirrored or not";
  EXPECT_TRUE(near(wheel->bounds().center(), {20, 2}));
  EXPECT_TRUE(near(wheel->bounds().size(), {1, 2}));

  crate->transform().setLocalScale({1, 1, 1});
  world.stepFrame();
  EXPECT_TRUE(near(crateShape->bounds().size(), {1, 1}));
  EXPECT_FALSE(crateShape->overlapPoint({0.9f, 1.4f}));
}

TEST_F(PhysicsTest, SpringsSettleAtTheirDistance) {
  physics().setGravity({0, 0});
  struct Case {
    const char* name;
    bool autoConfigure;
    bool toBody;  // else to a world point
    float expected;
  };
  const Case cases[] = {
      {"fixed distance to a body", false, true, 2},
      {"distance taken on connection", true, true, 5},
      {"fixed distance to a world point", false, false, 2},
  };
  std::vector<Rigidbody2D*> anchors;
  std::vector<SpringJoint2D*> springs;
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const float y = static_cast<float>(i) * 20;
    Rigidbody2D* anchor = body(object("Anchor", {0, y}), RigidbodyType2D::Kinematic);
    SceneObject* weight = object("Weight", {5, y});
    Rigidbody2D* rb = body(weight);
    rb->setVelocity({3, 0});  // a shove along the spring, so even the auto-configured one has work
    auto* spring = weight->addComponent<SpringJoint2D>();
    spring->autoConfigureDistance = cases[i].autoConfigure;
    spring->distance = 2;
    spring->frequency = 1;
    spring->dampingRatio = 1;
    if (cases[i].toBody)
      spring->connectedBody = anchor;
    else
      spring->connectedAnchor = {0, y};
    anchors.push_back(anchor);
    springs.push_back(spring);
  }
  world.runFrames(1);
  for (std::size_t i = 0; i < std::size(cases); ++i) EXPECT_TRUE(springs[i]->isConnected()) << cases[i].name;
  EXPECT_EQ(springs[1]->distance, 5) << "taken from the anchors at connection";
  world.runFrames(400);
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const float d = Vec2::distance(springs[i]->attachedRigidbody()->position(), anchors[i]->position());
    EXPECT_NEAR(d, cases[i].expected, 0.05f) << cases[i].name;
  }

  // The weight follows a kinematic anchor that moves.
  anchors[0]->setVelocity({2, 0});
  world.runFrames(50);
  anchors[0]->setVelocity({0, 0});
  world.runFrames(400);
  Rigidbody2D* weight = springs[0]->attachedRigidbody();
  EXPECT_NEAR(anchors[0]->position().x, 2, 1e-3f);
  EXPECT_NEAR(Vec2::distance(weight->position(), anchors[0]->position()), 2, 0.05f);
  EXPECT_GT(weight->position().x, 2.5f);
}

TEST_F(PhysicsTest, SpringFollowsConnectedBodyChangesAndOutlivesIt) {
  physics().setGravity({0, 0});
  Rigidbody2D* first = body(object("First", {0, 0}), RigidbodyType2D::Kinematic);
  Rigidbody2D* second = body(object("Second", {10, 0}), RigidbodyType2D::Kinematic);
  SceneObject* weight = object("Weight", {1, 0});
  Rigidbody2D* rb = body(weight);
  auto* spring = weight->addComponent<SpringJoint2D>();
  spring->autoConfigureDistance = false;
  spring->distance = 1;
  spring->dampingRatio = 1;
  spring->connectedBody = first;
  world.runFrames(5);
  EXPECT_EQ(physics().jointCount(), 1u);

  spring->connectedBody = second;
  world.runFrames(300);
  EXPECT_EQ(physics().jointCount(), 1u) << "re-made, not added";
  EXPECT_NEAR(Vec2::distance(rb->position(), second->position()), 1, 0.05f);

  rb->setVelocity({0, 2});
  world.destroy(&second->object());
  world.stepFrame();
  EXPECT_FALSE(spring->isConnected());
  EXPECT_EQ(physics().jointCount(), 0u);
  EXPECT_EQ(spring->connectedBody.get(), nullptr);
  const Vec2 before = rb->position();
  world.runFrames(10);
  EXPECT_NEAR(rb->position().y - before.y, 10 * 0.02f * 2, 1e-3f) << "nothing pulls any more";

  spring->connectedBody = first;
  world.stepFrame();
  EXPECT_TRUE(spring->isConnected()) << "a new connection is made";
  world.destroy(weight);
  world.runFrames(2);
  EXPECT_EQ(physics().jointCount(), 0u);
  EXPECT_EQ(physics().bodyCount(), 1u);
}

TEST_F(PhysicsTest, SpringWithoutABodyOrToItselfSaysSoOnce) {
  SceneObject* lone = object("Lone", {0, 0});
  auto* spring = lone->addComponent<SpringJoint2D>();
  world.runFrames(5);
  EXPECT_FALSE(spring->isConnected());
  EXPECT_EQ(log.count("SpringJoint2D on 'Lone' needs a Rigidbody2D"), 1) << log.dump();
  Rigidbody2D* rb = body(lone);
  world.stepFrame();
  EXPECT_TRUE(spring->isConnected()) << "a world-point spring once the body is there";

  spring->connectedBody = rb;
  world.runFrames(5);
  EXPECT_FALSE(spring->isConnected());
  EXPECT_EQ(log.count("SpringJoint2D on 'Lone': connectedBody is this object's own body"), 1) << log.dump();
}

TEST_F(PhysicsTest, ClonesGetBodiesOfTheirOwn) {
  physics().setGravity({0, 0});
  SceneObject* balloon = object("Balloon", {0, 0});
  Rigidbody2D* rb = body(balloon, RigidbodyType2D::Kinematic);
  circle(balloon, 0.5f)->isTrigger = true;
  SceneObject* basket = object("Basket", {0, -2}, balloon);
  body(basket)->setMass(3);
  auto* rope = basket->addComponent<SpringJoint2D>();
  rope->connectedBody = rb;

  SceneObject* copy = world.instantiate(*balloon, Vec3{10, 0, 0});
  auto* copyBody = copy->getComponent<Rigidbody2D>();
  auto* copyRope = copy->child("Basket")->getComponent<SpringJoint2D>();
  EXPECT_TRUE(copyBody->isKinematic());
  EXPECT_EQ(copy->child("Basket")->getComponent<Rigidbody2D>()->mass(), 3);
  EXPECT_EQ(copyRope->connectedBody.get(), copyBody) << "the reference points into the copy";
  EXPECT_EQ(copyRope->distance, 2);
  EXPECT_TRUE(copyRope->isConnected());
  EXPECT_EQ(physics().bodyCount(), 4u);
  EXPECT_EQ(physics().jointCount(), 2u);
  EXPECT_TRUE(copy->getComponent<Collider2D>()->isTrigger);
  EXPECT_EQ(Physics2D::overlapPoint({10, 0}), copy->getComponent<Collider2D>());

  copyBody->setVelocity({0, 1});
  world.runFrames(10);
  EXPECT_EQ(rb->position(), Vec2(0, 0));
  EXPECT_NEAR(copyBody->position().y, 0.2f, 1e-4f);
}

TEST_F(PhysicsTest, BodiesLeaveWithTheirObjectsAndComeBackOnActivation) {
  ground();
  SceneObject* ball = object("Ball", {0, 3});
  Rigidbody2D* rb = body(ball);
  circle(ball, 0.5f);
  auto* groundLog = world.find("Ground")->addComponent<ContactLog>();
  world.runFrames(10);
  ASSERT_EQ(physics().bodyCount(), 2u);

  ball->setActive(false);
  EXPECT_EQ(physics().bodyCount(), 1u);
  EXPECT_FALSE(rb->isSimulated());
  const Vec2 at = ball->transform().position().xy();
  const Vec2 speed = rb->velocity();
  world.runFrames(10);
  EXPECT_EQ(ball->transform().position().xy(), at);
  ball->setActive(true);
  EXPECT_EQ(rb->velocity(), speed) << "it carries on as it left";
  EXPECT_EQ(Physics2D::overlapPoint(at), ball->getComponent<Collider2D>());

  // Without its body the collider stays behind as scenery.
  world.destroy(rb);
  world.stepFrame();
  EXPECT_EQ(ball->getComponent<Collider2D>()->attachedRigidbody(), nullptr);
  const Vec2 parked = ball->transform().position().xy();
  world.runFrames(10);
  EXPECT_EQ(ball->transform().position().xy(), parked);

  // A ball resting on the ground is destroyed: the ground hears no exit from a deleted collider.
  SceneObject* second = object("Second", {4, 1});
  body(second);
  circle(second, 0.5f);
  ASSERT_TRUE(world.runUntil([&] { return groundLog->seen.size() == 1; }, 200));
  world.destroy(second);
  world.runFrames(3);
  EXPECT_EQ(groundLog->seen, std::vector<std::string>{"enter:Second"});
  EXPECT_EQ(physics().bodyCount(), 2u);
}

TEST_F(PhysicsTest, SceneFilesSetFieldsByNameAndDumpsShowTheBody) {
  loadNow(R"json({"objects": [
    {"name": "Crate", "position": [0, 2], "components": [
      {"type": "Rigidbody2D", "bodyType": "Kinematic", "mass": 2, "drag": 0.5, "angularDrag": 1,
       "gravityScale": 0.5, "freezeRotation": true},
      {"type": "BoxCollider2D", "size": [2, 1], "offset": [0, 0.5], "isTrigger": true}]},
    {"name": "Ball", "position": [3, 2], "components": [
      {"type": "Rigidbody2D", "isKinematic": true}, {"type": "CircleCollider2D", "radius": 0.25}]},
    {"name": "Wedge", "components": [{"type": "PolygonCollider2D", "points": [[0, 0], [1, 0], [0, 1]]}]},
    {"name": "Weight", "position": [0, 0], "components": [
      {"type": "Rigidbody2D"},
      {"type": "SpringJoint2D", "connectedBody": "Crate", "distance": 1.5, "frequency": 2, "dampingRatio": 0.5,
       "autoConfigureDistance": false, "anchor": [0, 0.5], "connectedAnchor": [0, -1]}]},
    {"name": "Odd", "position": [9, 9], "components": [{"type": "Rigidbody2D", "bodyType": "Floating", "mass": 0}]}
  ]})json");
  auto* crate = world.find("Crate")->getComponent<Rigidbody2D>();
  EXPECT_EQ(crate->bodyType(), RigidbodyType2D::Kinematic);
  EXPECT_EQ(crate->mass(), 2);
  EXPECT_EQ(crate->drag(), 0.5f);
  EXPECT_EQ(crate->angularDrag(), 1);
  EXPECT_EQ(crate->gravityScale(), 0.5f);
  EXPECT_TRUE(crate->freezeRotation());
  auto* crateShape = world.find("Crate")->getComponent<BoxCollider2D>();
  EXPECT_TRUE(crateShape->isTrigger);
  EXPECT_EQ(crateShape->bounds().min, Vec2(-1, 2));
  EXPECT_TRUE(world.find("Ball")->getComponent<Rigidbody2D>()->isKinematic());
  EXPECT_TRUE(world.find("Wedge")->getComponent<Collider2D>()->overlapPoint({0.2f, 0.2f}));
  auto* spring = world.find("Weight")->getComponent<SpringJoint2D>();
  EXPECT_EQ(spring->connectedBody.get(), crate);
  EXPECT_EQ(spring->distance, 1.5f);
  EXPECT_EQ(spring->worldConnectedAnchor(), Vec2(0, 1));
  EXPECT_TRUE(spring->isConnected());

  EXPECT_TRUE(log.contains(stage::LogLevel::Error, "unknown value 'Floating'")) << log.dump();
  EXPECT_EQ(log.count("Rigidbody2D on 'Odd': mass must be above 0"), 1) << log.dump();
  EXPECT_EQ(world.find("Odd")->getComponent<Rigidbody2D>()->mass(), 1);

  crate->setVelocity({1, 0});
  world.stepFrame();
  nlohmann::json state;
  crate->typeInfo().state(*crate, &state);
  EXPECT_EQ(state["bodyType"], "Kinematic");
  EXPECT_NEAR(state["position"][0].get<float>(), 0.02f, 1e-5f);
  EXPECT_EQ(state["velocity"], nlohmann::json::array({1.0f, 0.0f}));
}

TEST_F(PhysicsTest, BadValuesFromCodeAreRefused) {
  Rigidbody2D* rb = body(object("Body", {0, 0}));
  rb->setMass(-1);
  rb->setDrag(-2);
  rb->setVelocity({NAN, 0});
  EXPECT_EQ(rb->mass(), 1);
  EXPECT_EQ(rb->drag(), 0);
  EXPECT_EQ(rb->velocity(), Vec2(0, 0));
  EXPECT_TRUE(log.contains("Rigidbody2D on 'Body': mass must be above 0 (got -1"));
  EXPECT_TRUE(log.contains("drag must be 0 or more"));
  EXPECT_TRUE(log.contains("velocity must be finite"));
}

// ---- the tap test ----

// Calls an action in its update (in creation order with the others).
class Act : public stage::Component {
 public:
  std::function<void()> action;
  void update() override {
    if (action) action();
  }
};

// A tap on two overlapping boxes, Front drawn over Back. Between two tap tests of the same
// frame, a component changes Front; the second tap test sees the change.
TEST_F(PhysicsTest, EachTapTestSeesTheWorldAsItIsNow) {
  struct Case {
    const char* change;
    std::function<void(SceneObject& front, BoxCollider2D& box)> apply;
    const char* seen;
  };
  const Case cases[] = {
      {"nothing", [](SceneObject&, BoxCollider2D&) {}, "Front"},
      {"hide", [](SceneObject& f, BoxCollider2D&) { f.setActive(false); }, "Back"},
      {"destroy", [](SceneObject& f, BoxCollider2D&) { stage::destroy(&f); }, "Back"},
      {"disable the collider", [](SceneObject&, BoxCollider2D& b) { b.setEnabled(false); }, "Back"},
      {"move away", [](SceneObject& f, BoxCollider2D&) { f.transform().setPosition({5, 0, -1}); }, "Back"},
      {"shrink", [](SceneObject&, BoxCollider2D& b) { b.size = {0.1f, 0.1f}; }, "Back"},
      {"move over the point", [](SceneObject& f, BoxCollider2D&) { f.transform().setPosition({0.6f, 0, -1}); },
       "Front"},
  };
  SceneObject* cam = object("Main Camera", {0, 0});
  cam->setTag("MainCamera");
  cam->transform().setPosition({0, 0, -10});
  cam->addComponent<stage::Camera>()->orthographicSize = 5.4f;
  world.setScreenSize({1920, 1080});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.change);
    SceneObject* back = object("Back", {0.5f, 0});
    box(back, {3, 3});
    SceneObject* front = object("Front", {0, 0});
    front->transform().setPosition({0, 0, -1});  // nearer the camera: drawn over Back
    BoxCollider2D* frontBox = box(front, {1, 1});
    stage::Ref<SceneObject> frontRef = front;
    if (std::string(c.change) == "move over the point") front->transform().setPosition({5, 0, -1});
    std::string first, second;
    SceneObject* acts = world.createObject("Acts");
    auto seen = [](std::string& out) {
      return [&out] {
        SceneObject* hit = stage::tappedObject();
        if (hit) out = hit->name();
      };
    };
    acts->addComponent<Act>()->action = seen(first);
    acts->addComponent<Act>()->action = [&] {
      stage::Input& in = stage::input();
      if (in.touchCount() > 0 && in.getTouch(0).phase == stage::TouchPhase::Ended) c.apply(*front, *frontBox);
    };
    acts->addComponent<Act>()->action = seen(second);
    world.stepFrame();
    world.tap({1000, 540});  // world point (0.4, 0)
    EXPECT_EQ(second, c.seen);
    EXPECT_EQ(first, std::string(c.change) == "move over the point" ? "Back" : "Front");
    stage::destroy(acts);
    stage::destroy(back);
    if (SceneObject* f = frontRef.get(); f && !f->destroyed()) stage::destroy(f);
    world.stepFrame();
  }
}

}  // namespace
