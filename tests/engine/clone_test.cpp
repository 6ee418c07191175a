// Cloning object trees on a real headless world: copied values, remapped references,
// lifecycle of the copy, placement, and independence from the template.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/engine/test_components.h"

namespace {

using namespace stage_test;
using stage::SceneObject;
using stage::Vec3;

using Hooks = std::vector<std::string>;

class CloneTest : public WorldTest {
 protected:
  // A root with a probe, a disabled probe and a child with a probe, made in code.
  SceneObject* makeBee() {
    SceneObject* bee = world.createObject("Bee");
    bee->addComponent<Probe>()->label = "bee";
    auto* off = bee->addComponent<Probe>();
    off->label = "bee-off";
    off->setEnabled(false);
    SceneObject* wing = world.createObject("Wing", bee);
    wing->addComponent<Probe>()->label = "wing";
    return bee;
  }
};

void expectNear(Vec3 a, Vec3 b) {
  EXPECT_NEAR(a.x, b.x, 1e-4f);
  EXPECT_NEAR(a.y, b.y, 1e-4f);
  EXPECT_NEAR(a.z, b.z, 1e-4f);
}

TEST_F(CloneTest, CopiesTheTreeAndRemapsReferencesInsideIt) {
  dir.write("texts/kite.txt", "Up in the sky");
  loadNow(R"json({"objects": [
    {"name": "Kite", "tag": "Toy", "position": [1, 2, 0], "rotation": 15, "scale": [2, 2],
     "components": [
       {"type": "TestKinds", "flag": true, "count": 4, "speed": 1.5, "title": "kite",
        "offset": [1, 2], "home": [3, 4, 5], "tint": "#336699", "shade": [0.1, 0.2, 0.3, 0.4], "mood": "Happy",
        "lyrics": "texts/kite.txt", "counts": [9, 8], "words": ["go", "fly"], "palette": ["#ffffff", [0, 0, 1]],
        "target": "Kite/Tail", "bell": "Kite/Tail/Knot",
        "targets": ["Kite/Tail", "Sun", "Kite", "Kite/Ribbon", null], "bells": ["Kite/Tail/Knot", "Sun"],
        "onTap": {"target": "Kite/Tail/Knot", "component": "TestBell", "op": "ring", "arg": 2},
        "onDone": [{"target": "Sun", "op": "say", "arg": "hi"}, {"target": "Kite/Tail/Knot", "op": "ring", "arg": 7}]},
       {"type": "TestProbe", "label": "kite", "enabled": false}],
     "children": [
       {"name": "Tail", "position": [0, -1], "rotation": 5, "scale": [1, 3],
        "children": [{"name": "Knot", "tag": "Knotty", "components": [{"type": "TestBell"}]}]},
       {"name": "Ribbon", "tag": "Bow", "active": false}]},
    {"name": "Sun", "components": [{"type": "TestBell"}]}
  ]})json");
  ASSERT_EQ(errorLines(), 0) << log.dump();
  SceneObject* kite = world.find("Kite");
  SceneObject* sun = world.find("Sun");
  ASSERT_TRUE(kite && sun);
  auto* k = kite->getComponent<Kinds>();
  Bell* sunBell = sun->getComponent<Bell>();
  Bell* knotBell = componentOf<Bell>(world.find("Kite/Tail/Knot"));
  ASSERT_TRUE(k && sunBell && knotBell);

  SceneObject* copy = world.instantiate(*kite);
  ASSERT_NE(copy, nullptr);
  ASSERT_NE(copy, kite);
  EXPECT_EQ(copy->parent(), nullptr);

  // The tree: names, tags, active flags, local transforms.
  EXPECT_EQ(copy->name(), "Kite");
  EXPECT_EQ(copy->tag(), "Toy");
  EXPECT_TRUE(copy->activeInHierarchy());
  EXPECT_EQ(copy->transform().localPosition(), Vec3(1, 2, 0));
  EXPECT_FLOAT_EQ(copy->transform().localRotation(), 15);
  EXPECT_EQ(copy->transform().localScale(), Vec3(2, 2, 1));
  ASSERT_EQ(copy->children().size(), 2u);
  SceneObject* tail = copy->children()[0];
  SceneObject* ribbon = copy->children()[1];
  EXPECT_EQ(tail->name(), "Tail");
  EXPECT_EQ(tail->transform().localPosition(), Vec3(0, -1, 0));
  EXPECT_FLOAT_EQ(tail->transform().localRotation(), 5);
  EXPECT_EQ(tail->transform().localScale(), Vec3(1, 3, 1));
  EXPECT_EQ(ribbon->name(), "Ribbon");
  EXPECT_EQ(ribbon->tag(), "Bow");
  EXPECT_FALSE(ribbon->activeSelf());
  SceneObject* knot = copy->child("Tail/Knot");
  ASSERT_NE(knot, nullptr);
  EXPECT_EQ(knot->tag(), "Knotty");
  Bell* copyBell = knot->getComponent<Bell>();
  ASSERT_NE(copyBell, nullptr);
  ASSERT_NE(copyBell, knotBell);

  // Components: enabled flags and plain field values.
  auto* probe = copy->getComponent<Probe>();
  ASSERT_NE(probe, nullptr);
  EXPECT_FALSE(probe->enabled());
  EXPECT_EQ(probe->label, "kite");
  auto* c = copy->getComponent<Kinds>();
  ASSERT_NE(c, nullptr);
  ASSERT_NE(c, k);
  EXPECT_TRUE(c->flag);
  EXPECT_EQ(c->count, 4);
  EXPECT_FLOAT_EQ(c->speed, 1.5f);
  EXPECT_EQ(c->title, "kite");
  EXPECT_EQ(c->offset, k->offset);
  EXPECT_EQ(c->home, Vec3(3, 4, 5));
  EXPECT_EQ(c->tint, stage::Color(0x33 / 255.0f, 0x66 / 255.0f, 0x99 / 255.0f, 1));
  EXPECT_EQ(c->shade, k->shade);
  EXPECT_EQ(c->mood, Mood::Happy);
  EXPECT_EQ(c->counts, (std::vector<int>{9, 8}));
  EXPECT_EQ(c->words, k->words);
  EXPECT_EQ(c->palette, k->palette);
  ASSERT_TRUE(c->lyrics);
  EXPECT_EQ(c->lyrics.get(), k->lyrics.get());
  EXPECT_EQ(c->lyrics.path, "texts/kite.txt");

  // References inside the tree point into the copy; those outside keep their target.
  EXPECT_EQ(c->target.get(), tail);
  EXPECT_EQ(c->bell.get(), copyBell);
  ASSERT_EQ(c->targets.size(), 5u);
  EXPECT_EQ(c->targets[0].get(), tail);
  EXPECT_EQ(c->targets[1].get(), sun);
  EXPECT_EQ(c->targets[2].get(), copy);
  EXPECT_EQ(c->targets[3].get(), ribbon);
  EXPECT_EQ(c->targets[4].get(), nullptr);
  ASSERT_EQ(c->bells.size(), 2u);
  EXPECT_EQ(c->bells[0].get(), copyBell);
  EXPECT_EQ(c->bells[1].get(), sunBell);
  EXPECT_EQ(c->onTap.target.get(), knot);
  ASSERT_EQ(c->onDone.size(), 2u);
  EXPECT_EQ(c->onDone[0].target.get(), sun);
  EXPECT_EQ(c->onDone[1].target.get(), knot);
  // The copy's awake already saw them.
  EXPECT_EQ(c->targetAtAwake, tail);
  EXPECT_EQ(c->bellAtAwake, copyBell);

  // The template is untouched.
  EXPECT_EQ(k->target.get(), world.find("Kite/Tail"));
  EXPECT_EQ(k->bell.get(), knotBell);
  EXPECT_EQ(k->onTap.target.get(), &knotBell->object());

  // The copied bindings call the copy's operations, or the outside target's.
  EXPECT_TRUE(c->onTap.invoke());
  EXPECT_TRUE(c->onDone[0].invoke());
  EXPECT_TRUE(c->onDone[1].invoke());
  EXPECT_EQ(copyBell->rings, (std::vector<int>{2, 7}));
  EXPECT_TRUE(knotBell->rings.empty());
  EXPECT_EQ(sunBell->words, (std::vector<std::string>{"hi"}));
  EXPECT_EQ(errorLines(), 0) << log.dump();
}

TEST_F(CloneTest, ActiveCopyIsAwakenedInsideInstantiateAndStartsNextFrame) {
  SceneObject* bee = makeBee();
  world.stepFrame();
  events().clear();

  SceneObject* copy = world.instantiate(*bee);
  EXPECT_EQ(events(), (Hooks{"awake:bee", "enable:bee", "awake:bee-off", "awake:wing", "enable:wing"}));
  auto probes = copy->getComponents<Probe>();
  ASSERT_EQ(probes.size(), 2u);
  Probe* wing = componentOf<Probe>(copy->child("Wing"));
  ASSERT_NE(wing, nullptr);
  EXPECT_FALSE(probes[1]->enabled());

  world.stepFrame();
  EXPECT_EQ(probes[0]->hooks, (Hooks{"awake", "enable", "start", "update"}));
  EXPECT_EQ(probes[1]->hooks, (Hooks{"awake"}));
  EXPECT_EQ(wing->hooks, (Hooks{"awake", "enable", "start", "update"}));
  // The template was not awakened again.
  EXPECT_EQ(bee->getComponent<Probe>()->hooks, (Hooks{"awake", "enable", "start", "update", "update"}));
}

TEST_F(CloneTest, InactiveCopyWaitsForActivation) {
  // An inactive template, never awakened.
  SceneObject* egg = world.createObject("Egg");
  egg->setActive(false);
  egg->addComponent<Probe>()->label = "egg";
  world.createObject("Chick", egg)->addComponent<Probe>()->label = "chick";
  // An active template with an inactive child.
  SceneObject* nest = world.createObject("Nest");
  SceneObject* sleeper = world.createObject("Sleeper", nest);
  sleeper->setActive(false);
  sleeper->addComponent<Probe>()->label = "sleeper";
  world.stepFrame();
  events().clear();

  SceneObject* eggCopy = world.instantiate(*egg);
  SceneObject* nestCopy = world.instantiate(*nest);
  EXPECT_FALSE(eggCopy->activeSelf());
  EXPECT_FALSE(eggCopy->activeInHierarchy());
  EXPECT_FALSE(nestCopy->child("Sleeper")->activeSelf());
  world.stepFrame();
  EXPECT_TRUE(events().empty()) << ::testing::PrintToString(events());

  eggCopy->setActive(true);
  EXPECT_EQ(events(), (Hooks{"awake:egg", "enable:egg", "awake:chick", "enable:chick"}));
  nestCopy->child("Sleeper")->setActive(true);
  EXPECT_EQ(events().size(), 6u);
  events().clear();
  world.stepFrame();
  EXPECT_EQ(events(), (Hooks{"start:egg", "start:chick", "start:sleeper", "update:egg", "update:chick", "update:sleeper"}));
  // The templates stay as they were.
  EXPECT_TRUE(egg->getComponent<Probe>()->hooks.empty());
  EXPECT_TRUE(sleeper->getComponent<Probe>()->hooks.empty());
}

TEST_F(CloneTest, CloneMadeInUpdateStartsAndUpdatesFromTheNextFrame) {
  SceneObject* bee = makeBee();
  Driver* driver = world.createObject("Hive")->addComponent<Driver>();
  world.stepFrame();

  SceneObject* copy = nullptr;
  Hooks inUpdate, inLateUpdate;
  driver->onUpdate = [&] {
    copy = world.instantiate(*bee);
    inUpdate = copy->getComponent<Probe>()->hooks;
    driver->onUpdate = nullptr;
  };
  driver->onLateUpdate = [&] {
    if (copy) inLateUpdate = copy->getComponent<Probe>()->hooks;
  };
  world.stepFrame();
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(inUpdate, (Hooks{"awake", "enable"}));
  EXPECT_EQ(inLateUpdate, (Hooks{"awake", "enable"}));
  EXPECT_EQ(copy->getComponent<Probe>()->hooks, (Hooks{"awake", "enable"}));
  EXPECT_EQ(componentOf<Probe>(copy->child("Wing"))->hooks, (Hooks{"awake", "enable"}));

  world.stepFrame();
  EXPECT_EQ(copy->getComponent<Probe>()->hooks, (Hooks{"awake", "enable", "start", "update"}));
  EXPECT_EQ(componentOf<Probe>(copy->child("Wing"))->hooks, (Hooks{"awake", "enable", "start", "update"}));
}

TEST_F(CloneTest, CopyAwakeSeesItsActiveChildren) {
  SceneObject* parent = world.createObject("Parent");
  parent->addComponent<Kinds>();
  Bell* bell = world.createObject("Child", parent)->addComponent<Bell>();
  ASSERT_NE(bell, nullptr);

  SceneObject* copy = world.instantiate(*parent);
  Bell* copyBell = componentOf<Bell>(copy->child("Child"));
  ASSERT_NE(copyBell, nullptr);
  EXPECT_EQ(copy->getComponent<Kinds>()->bellInChildrenAtAwake, copyBell);
}

TEST_F(CloneTest, CopyIsPlacedBeforeItsAwake) {
  SceneObject* balloon = world.createObject("Balloon");
  balloon->transform().setLocalPosition({1, 1, 0});
  balloon->addComponent<Kinds>();
  SceneObject* cord = world.createObject("String", balloon);
  cord->transform().setLocalPosition({0, -2, 0});
  cord->addComponent<Kinds>();

  SceneObject* copy = world.instantiate(*balloon, Vec3(5, 6, 0));
  expectNear(copy->transform().position(), {5, 6, 0});
  expectNear(copy->getComponent<Kinds>()->positionAtAwake, {5, 6, 0});
  expectNear(componentOf<Kinds>(copy->child("String"))->positionAtAwake, {5, 4, 0});
  expectNear(balloon->transform().position(), {1, 1, 0});

  // Under a moved and turned parent the position is still a world position.
  SceneObject* hand = world.createObject("Hand");
  hand->transform().setLocalPosition({10, 0, 0});
  hand->transform().setLocalRotation(90);
  SceneObject* held = world.instantiate(*balloon, Vec3(5, 6, 0), hand);
  EXPECT_EQ(held->parent(), hand);
  expectNear(held->getComponent<Kinds>()->positionAtAwake, {5, 6, 0});
  expectNear(held->transform().position(), {5, 6, 0});

  // A copy of a nested object without a position keeps its world position as a root.
  SceneObject* loose = world.instantiate(*cord);
  EXPECT_EQ(loose->parent(), nullptr);
  expectNear(loose->getComponent<Kinds>()->positionAtAwake, {1, -1, 0});
}

TEST_F(CloneTest, TemplatedInstantiateReturnsTheMatchingComponentOfTheCopy) {
  SceneObject* pair = world.createObject("Pair");
  pair->addComponent<Kinds>()->title = "a";
  Kinds* b = pair->addComponent<Kinds>();
  b->title = "b";

  Kinds* copyB = stage::instantiate(*b, Vec3(2, 3, 0));
  ASSERT_NE(copyB, nullptr);
  EXPECT_NE(&copyB->object(), pair);
  EXPECT_EQ(copyB->title, "b");
  EXPECT_EQ(copyB->object().getComponents<Kinds>().at(1), copyB);
  expectNear(copyB->positionAtAwake, {2, 3, 0});
}

TEST_F(CloneTest, TemplatedInstantiateSkipsComponentsBeingDestroyed) {
  SceneObject* pair = world.createObject("Pair");
  Bell* doomed = pair->addComponent<Bell>();
  pair->addComponent<Kinds>()->title = "a";
  Kinds* b = pair->addComponent<Kinds>();
  b->title = "b";
  world.destroy(doomed);  // still listed until the end of the frame

  Kinds* copyB = stage::instantiate(*b, Vec3(2, 3, 0));
  ASSERT_NE(copyB, nullptr);
  EXPECT_EQ(copyB->object().getComponent<Bell>(), nullptr);
  EXPECT_EQ(copyB->title, "b");
}

TEST_F(CloneTest, CopiesAreIndependentAndDestroyedOnesAreNotFound) {
  SceneObject* sun = world.createObject("Sun");
  Bell* sunBell = sun->addComponent<Bell>();
  SceneObject* star = world.createObject("Star");
  star->setTag("Sparkle");
  SceneObject* point = world.createObject("Point", star);
  auto* k = star->addComponent<Kinds>();
  k->target = point;
  k->bell = sunBell;
  star->addComponent<Probe>()->label = "star";

  SceneObject* first = world.instantiate(*star);
  SceneObject* second = world.instantiate(*star);
  world.stepFrame();
  events().clear();

  world.destroy(first);
  // Marked objects vanish from finds at once.
  EXPECT_EQ(world.findAllWithTag("Sparkle"), (std::vector<SceneObject*>{star, second}));
  EXPECT_EQ(world.findObjectsOfType<Kinds>(), (std::vector<Kinds*>{k, second->getComponent<Kinds>()}));
  world.stepFrame();
  EXPECT_EQ(events(), (Hooks{"update:star", "update:star", "disable:star", "destroy:star"}));
  EXPECT_EQ(k->target.get(), point);
  EXPECT_EQ(star->child("Point"), point);
  EXPECT_TRUE(star->activeInHierarchy());
  EXPECT_EQ(star->getComponent<Probe>()->hooks, (Hooks{"awake", "enable", "start", "update", "update"}));

  // Destroying the template leaves the other copy whole, outside references included.
  auto* k2 = second->getComponent<Kinds>();
  world.destroy(star);
  world.stepFrame();
  EXPECT_EQ(k2->target.get(), second->child("Point"));
  EXPECT_NE(k2->target.get(), nullptr);
  EXPECT_EQ(k2->bell.get(), sunBell);
  EXPECT_EQ(world.findWithTag("Sparkle"), second);
  EXPECT_EQ(second->getComponent<Probe>()->hooks.back(), "update");

  // The only active object of a name is not found once marked.
  SceneObject* ghost = world.createObject("Ghost");
  ghost->setActive(false);
  SceneObject* ghostCopy = world.instantiate(*ghost);
  ghostCopy->setActive(true);
  ASSERT_EQ(world.find("Ghost"), ghostCopy);
  world.destroy(ghostCopy);
  EXPECT_EQ(world.find("Ghost"), nullptr);
  EXPECT_EQ(errorLines(), 0) << log.dump();
}

}  // namespace
