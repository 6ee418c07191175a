// Hooks, frame order, activation, destruction and finds on a real headless world.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/describe.h"
#include "engine/core/log.h"
#include "engine/core/world.h"
#include "engine/headless/headless_world.h"

using namespace stage;

namespace {

std::vector<std::string> events;

class Recorder : public Component {
 public:
  static void describe(Describe<Recorder>& d) { d.field("label", &Recorder::label); }
  std::string label = "r";
  bool destroyInAwake = false;
  void awake() override {
    events.push_back(label + ".awake");
    if (destroyInAwake) world().destroy(gameObject());
  }
  void onEnable() override { events.push_back(label + ".enable"); }
  void onDisable() override { events.push_back(label + ".disable"); }
  void start() override { events.push_back(label + ".start"); }
  void update() override { events.push_back(label + ".update"); }
  void lateUpdate() override { events.push_back(label + ".late"); }
  void onDestroy() override { events.push_back(label + ".destroy"); }
};

// Clones a template in its first update.
class Spawner : public Component {
 public:
  Ref<SceneObject> tmpl;
  SceneObject* made = nullptr;
  void update() override {
    if (!made) made = world().instantiate(*tmpl);
  }
};

Recorder* addRecorder(SceneObject* o, const std::string& label) {
  auto* r = o->addComponent<Recorder>();
  r->label = label;
  return r;
}

struct Lifecycle : ::testing::Test {
  void SetUp() override { events.clear(); }
  HeadlessWorld world;
};

}  // namespace

TEST_F(Lifecycle, FrameOrderAndStartBeforeFirstUpdate) {
  SceneObject* o = world.createObject("a");
  addRecorder(o, "a");  // awake/enable run inside addComponent on an active object
  EXPECT_EQ(events, (std::vector<std::string>{"r.awake", "r.enable"}));  // label set after add
  events.clear();
  world.stepFrame();
  world.stepFrame();
  EXPECT_EQ(events, (std::vector<std::string>{"a.start", "a.update", "a.late", "a.update", "a.late"}));
}

TEST_F(Lifecycle, ObjectsRunInCreationOrder) {
  for (const char* n : {"x", "y", "z"}) addRecorder(world.createObject(n), n);
  events.clear();
  world.stepFrame();
  EXPECT_EQ(events, (std::vector<std::string>{"x.start", "y.start", "z.start", "x.update", "y.update", "z.update",
                                              "x.late", "y.late", "z.late"}));
}

TEST_F(Lifecycle, NeverActiveObjectAwakensOnFirstActivation) {
  SceneObject* parent = world.createObject("parent");
  parent->setActive(false);
  SceneObject* child = world.createObject("child", parent);
  addRecorder(child, "c");
  EXPECT_TRUE(events.empty());
  world.runFrames(3);
  EXPECT_TRUE(events.empty()) << "an inactive tree gets no hooks";
  parent->setActive(true);
  EXPECT_EQ(events, (std::vector<std::string>{"c.awake", "c.enable"}));
  events.clear();
  parent->setActive(false);
  parent->setActive(true);
  world.stepFrame();
  // awake only once; start once, on the first frame after activation
  EXPECT_EQ(events, (std::vector<std::string>{"c.disable", "c.enable", "c.start", "c.update", "c.late"}));
}

TEST_F(Lifecycle, DisablingAComponentStopsOnlyItsFrameHooks) {
  SceneObject* o = world.createObject("o");
  Recorder* r = addRecorder(o, "o");
  world.stepFrame();
  events.clear();
  r->setEnabled(false);
  world.stepFrame();
  r->setEnabled(true);
  world.stepFrame();
  EXPECT_EQ(events, (std::vector<std::string>{"o.disable", "o.enable", "o.update", "o.late"}));
}

TEST_F(Lifecycle, DestroyTakesEffectAtEndOfFrameAndHidesFromFinds) {
  SceneObject* o = world.createObject("victim");
  o->setTag("T");
  SceneObject* kid = world.createObject("kid", o);
  addRecorder(o, "o");
  addRecorder(kid, "k");
  world.stepFrame();
  events.clear();
  Ref<SceneObject> ref(o);
  world.destroy(o);
  EXPECT_TRUE(ref) << "still alive until the end of the frame";
  EXPECT_EQ(world.find("victim"), nullptr);
  EXPECT_EQ(world.findWithTag("T"), nullptr);
  EXPECT_EQ(world.find("victim/kid"), nullptr);
  world.stepFrame();
  EXPECT_FALSE(ref) << "references read as null once deleted";
  EXPECT_EQ(events, (std::vector<std::string>{"o.disable", "o.destroy", "k.disable", "k.destroy"}));
}

TEST_F(Lifecycle, DestroyInAwakeStopsFurtherCallbacks) {
  SceneObject* o = world.createObject("dup");
  auto* first = addRecorder(o, "first");
  (void)first;
  events.clear();
  SceneObject* o2 = world.createObject("dup2");
  o2->setActive(false);
  auto* a = o2->addComponent<Recorder>();
  a->label = "a";
  a->destroyInAwake = true;
  addRecorder(o2, "b");
  o2->setActive(true);
  world.runFrames(2);
  // b never hears of anything; a had awake so it gets onDestroy, never onEnable/start/update
  EXPECT_EQ(events, (std::vector<std::string>{"a.awake", "first.start", "first.update", "first.late", "a.destroy",
                                              "first.update", "first.late"}));
}

TEST_F(Lifecycle, DelayedDestroy) {
  world.createObject("later");
  world.destroy(world.find("later"), 0.5);
  world.runSeconds(0.45);
  EXPECT_NE(world.find("later"), nullptr);
  world.runSeconds(0.1);
  EXPECT_EQ(world.find("later"), nullptr);
}

TEST_F(Lifecycle, CloneDuringAFrameAwakensAtOnceAndStartsNextFrame) {
  SceneObject* tmpl = world.createObject("tmpl");
  tmpl->setActive(false);
  addRecorder(tmpl, "t");
  auto* sp = world.createObject("spawner")->addComponent<Spawner>();
  sp->tmpl = tmpl;
  events.clear();
  world.stepFrame();
  EXPECT_EQ(events, (std::vector<std::string>{})) << "a clone of an inactive template stays inactive";
  sp->made->setActive(true);
  EXPECT_EQ(events, (std::vector<std::string>{"t.awake", "t.enable"}));
  events.clear();
  world.stepFrame();
  EXPECT_EQ(events, (std::vector<std::string>{"t.start", "t.update", "t.late"}));
}

TEST_F(Lifecycle, FindsByNamePathTagAndType) {
  SceneObject* a = world.createObject("A");
  SceneObject* b = world.createObject("B", a);
  SceneObject* c = world.createObject("C", b);
  SceneObject* hidden = world.createObject("Hidden", a);
  hidden->setActive(false);
  c->setTag("MainCamera");
  addRecorder(b, "b");
  EXPECT_EQ(world.find("C"), c);
  EXPECT_EQ(world.find("B/C"), c);
  EXPECT_EQ(world.find("A/B/C"), c);
  EXPECT_EQ(world.find("/A/B/C"), c);
  EXPECT_EQ(world.find("/B/C"), nullptr) << "a leading slash anchors at a root";
  EXPECT_EQ(world.find("X/C"), nullptr);
  EXPECT_EQ(world.find("Hidden"), nullptr) << "find skips inactive objects";
  EXPECT_EQ(a->child("Hidden"), hidden) << "child() finds inactive children";
  EXPECT_EQ(a->child("B/C"), c);
  EXPECT_EQ(a->transform().find("B/C"), &c->transform());
  EXPECT_EQ(world.findWithTag("MainCamera"), c);
  EXPECT_EQ(world.findObjectOfType<Recorder>()->gameObject(), b);
  EXPECT_EQ(c->getComponentInParent<Recorder>()->gameObject(), b);
  EXPECT_EQ(a->getComponentInChildren<Recorder>()->gameObject(), b);
}

TEST_F(Lifecycle, TransformHierarchy) {
  SceneObject* p = world.createObject("p");
  p->transform().setLocalPosition({10, 0, 1});
  p->transform().setLocalRotation(90);
  p->transform().setLocalScale({2, 2, 1});
  SceneObject* c = world.createObject("c", p);
  c->transform().setLocalPosition({1, 0, 2});
  Vec3 w = c->transform().position();
  EXPECT_NEAR(w.x, 10, 1e-4);
  EXPECT_NEAR(w.y, 2, 1e-4);
  EXPECT_NEAR(w.z, 3, 1e-4);
  c->transform().setPosition({10, 4, 0});
  EXPECT_NEAR(c->transform().localPosition().x, 2, 1e-4);
  EXPECT_NEAR(c->transform().localPosition().y, 0, 1e-4);
  EXPECT_NEAR(c->transform().rotation(), 90, 1e-4);
  // Reparenting keeps the world position.
  c->setParent(nullptr);
  EXPECT_NEAR(c->transform().position().x, 10, 1e-4);
  EXPECT_NEAR(c->transform().position().y, 4, 1e-4);
  EXPECT_NEAR(c->transform().lossyScale().x, 2, 1e-4);
}

TEST_F(Lifecycle, ExceptionInAHookIsLoggedAndTheFrameGoesOn) {
  struct Thrower : Component {
    void update() override { throw std::runtime_error("boom"); }
  };
  LogCapture log;
  world.createObject("t")->addComponent<Thrower>();
  addRecorder(world.createObject("after"), "after");
  events.clear();
  world.stepFrame();
  EXPECT_TRUE(log.contains(LogLevel::Exception, "boom"));
  EXPECT_NE(std::find(events.begin(), events.end(), "after.update"), events.end());
}
