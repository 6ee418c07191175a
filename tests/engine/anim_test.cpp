// Animator controllers and clips on a real headless world, from JSON files in a temporary
// assets folder: the tap reaction round trip, event crossings (forwards, backwards, loops,
// long frames), curves, transitions and exit times, broken files, and handlers that destroy
// or deactivate what is animating.
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/anim/animation_clip.h"
#include "engine/anim/animator.h"
#include "engine/anim/animator_controller.h"
#include "engine/render/camera.h"
#include "engine/render/renderer.h"
#include "engine/render/texture.h"
#include "tests/engine/test_components.h"

namespace {

using stage::AnimationClip;
using stage::Animator;
using stage::AnimatorController;
using stage::Assets;
using stage::SceneObject;

// Receives animation events; records what it heard.
class AnimListener : public stage::Component {
 public:
  std::string label;
  stage::Ref<SceneObject> other;
  std::vector<std::string> heard;
  int finished = 0;

  // The tap reaction's end: the character may be tapped again.
  void characterAnimationFinished() {
    ++finished;
    heard.push_back("finished");
    if (auto* a = getComponent<Animator>()) a->setBool("characterTapped", false);
  }
  void mark(std::string what) {
    heard.push_back(what);
    stage_test::events().push_back(label + ":" + what);
  }
  void destroySelf() {
    heard.push_back("destroySelf");
    stage::destroy(gameObject());
  }
  void deactivateSelf() {
    heard.push_back("deactivateSelf");
    object().setActive(false);
  }
  void destroyOther() {
    heard.push_back("destroyOther");
    if (other) stage::destroy(other.get());
  }

  static void describe(stage::Describe<AnimListener>& d) {
    d.field("label", &AnimListener::label)
        .op("characterAnimationFinished", &AnimListener::characterAnimationFinished)
        .op("mark", &AnimListener::mark)
        .op("destroySelf", &AnimListener::destroySelf)
        .op("deactivateSelf", &AnimListener::deactivateSelf)
        .op("destroyOther", &AnimListener::destroyOther);
  }
};

std::string joined(const std::vector<std::string>& v) {
  std::string s;
  for (auto& x : v) s += (s.empty() ? "" : " ") + x;
  return s;
}

class AnimTest : public stage_test::WorldTest {
 protected:
  void SetUp() override {
    WorldTest::SetUp();
    stage::registerRenderTypes();
    stage::registerAnimTypes();
    stage::Registry::global().add<AnimListener>("TestAnimListener");
    world.setFrameDelta(0.25);  // exact in binary: key times are hit exactly
  }

  std::shared_ptr<AnimatorController> controller(const std::string& path) {
    std::string error;
    auto c = Assets::load<AnimatorController>(path, error);
    EXPECT_TRUE(c) << error;
    return c;
  }

  // An object with a listener and an animator running the controller at path.
  Animator* animated(const std::string& name, const std::string& path, SceneObject* parent = nullptr) {
    SceneObject* o = world.createObject(name, parent);
    o->addComponent<AnimListener>()->label = name;
    auto* a = o->addComponent<Animator>();
    a->setController(controller(path));
    return a;
  }
  static AnimListener& listener(Animator* a) { return *a->getComponent<AnimListener>(); }

  void writePng(const std::string& relative, stage::Color c) {
    stage::Texture t(4, 4, relative);
    t.fill(c);
    std::filesystem::create_directories((dir.path() / relative).parent_path());
    std::string error;
    ASSERT_TRUE(t.savePng(dir.path() / relative, error)) << error;
  }
};

// ---- the tap reaction ----

TEST_F(AnimTest, TapReactionRoundTripFromASceneFile) {
  dir.write("Animations/idle.clip.json", R"({"length": 1, "curves": [
      {"property": "position.y", "keys": [[0, 0], [0.5, 1], [1, 0]]}]})");
  dir.write("Animations/tap.clip.json", R"({"length": 0.5, "curves": [
      {"property": "scale.x", "keys": [[0, 1], [0.5, 2]]}],
      "events": [{"time": 0.5, "function": "characterAnimationFinished"}]})");
  dir.write("Animations/character.controller.json", R"({
      "parameters": [{"name": "characterTapped", "type": "bool", "default": false}],
      "defaultState": "Idle",
      "states": [{"name": "Idle", "clip": "Animations/idle.clip.json", "loop": true},
                 {"name": "Tap", "clip": "Animations/tap.clip.json"}],
      "transitions": [
        {"from": "Idle", "to": "Tap", "conditions": [{"parameter": "characterTapped", "mode": "true"}]},
        {"from": "Tap", "to": "Idle", "exitTime": 1}]})");
  loadNow(R"({"objects": [{"name": "Character", "components": [
      {"type": "Animator", "controller": "Animations/character.controller.json"},
      {"type": "TestAnimListener"}]}]})");
  ASSERT_EQ(errorLines(), 0) << log.dump();
  SceneObject* character = world.find("Character");
  auto* animator = character->getComponent<Animator>();
  auto& heard = *character->getComponent<AnimListener>();

  world.stepFrame();
  EXPECT_EQ(animator->currentStateName(), "Idle");
  EXPECT_FLOAT_EQ(animator->normalizedTime(), 0.25f);
  EXPECT_FLOAT_EQ(character->transform().localPosition().y, 0.5f);

  for (int reaction = 1; reaction <= 2; ++reaction) {
    SCOPED_TRACE(reaction);
    animator->setBool("characterTapped", true);
    world.stepFrame();  // Idle advances, then switches
    EXPECT_EQ(animator->currentStateName(), "Tap");
    EXPECT_FLOAT_EQ(animator->normalizedTime(), 0);
    EXPECT_FLOAT_EQ(character->transform().localScale().x, 1);

    nlohmann::json dump;
    stage::Registry::global().info<Animator>().state(*animator, &dump);
    EXPECT_EQ(dump["state"], "Tap");
    EXPECT_EQ(dump["parameters"]["characterTapped"], true);
    EXPECT_EQ(dump["speed"], 1.0);

    world.stepFrame();
    EXPECT_EQ(animator->currentStateName(), "Tap");
    EXPECT_FLOAT_EQ(character->transform().localScale().x, 1.5f);
    EXPECT_EQ(heard.finished, reaction - 1);
    world.stepFrame();  // the end: the event resets the flag, the exit time returns to Idle
    EXPECT_EQ(heard.finished, reaction);
    EXPECT_FALSE(animator->getBool("characterTapped"));
    EXPECT_EQ(animator->currentStateName(), "Idle");
    EXPECT_FLOAT_EQ(character->transform().localScale().x, 2);  // Idle does not key the scale
    world.runFrames(6);
    EXPECT_EQ(heard.finished, reaction) << "one reaction per tap";
    EXPECT_EQ(animator->currentStateName(), "Idle");
  }
  EXPECT_EQ(log.count("Animat"), 0) << log.dump();
}

// ---- events ----

TEST_F(AnimTest, EventsFireOncePerCrossingInEveryDirection) {
  const char* events = R"("events": [{"time": 0, "function": "mark", "arg": "a"},
      {"time": 0.25, "function": "mark", "arg": "b"}, {"time": 0.5, "function": "mark", "arg": "c"},
      {"time": 1, "function": "mark", "arg": "d"}])";
  dir.write("Animations/marks.clip.json", std::string(R"({"length": 1, )") + events + "}");
  dir.write("Animations/once.controller.json", R"({"states": [{"name": "S", "clip": "Animations/marks.clip.json"}]})");
  dir.write("Animations/loop.controller.json",
            R"({"states": [{"name": "S", "clip": "Animations/marks.clip.json", "loop": true}]})");

  struct Frame {
    double dt;
    float speed;
  };
  struct Case {
    const char* name;
    const char* controller;
    std::vector<Frame> frames;
    const char* expected;
  };
  const Frame q{0.25, 1}, back{0.25, -1}, still{0.25, 0};
  const std::vector<Case> cases = {
      {"forwards, landing exactly on keys", "once", {q, q, q, q, q}, "a b c d"},
      {"forwards, looping: the wrap fires the end and the start", "loop", {q, q, q, q, q}, "a b c d a b"},
      {"backwards from the end", "once", {back, back, back, back, back}, "d c b a"},
      {"backwards, looping", "loop", {back, back, back, back, back, back}, "d c b a d c"},
      {"a long frame spanning two keys", "once", {{0.25, 2}, {0.25, 2}, {0.25, 2}}, "a b c d"},
      {"one frame spanning two and a half loops", "loop", {{0.25, 10}}, "a b c d a b c d a b c"},
      {"reversing on a key does not fire it again", "once", {q, q, back, q}, "a b c b c"},
      {"standing on a key does not fire it again", "once", {q, still, still}, "a b"},
      {"uneven frames", "once", {{0.1, 1}, {0.3, 1}, {0.3, 1}, {0.3, 1}}, "a b c d"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Animator* a = animated(c.name, std::string("Animations/") + c.controller + ".controller.json");
    for (const auto& f : c.frames) {
      a->setSpeed(f.speed);
      world.step(f.dt);
    }
    EXPECT_EQ(joined(listener(a).heard), c.expected);
    world.destroy(&a->object());
  }
  EXPECT_FALSE(log.contains("more than")) << log.dump();
}

TEST_F(AnimTest, ManyLoopsInOneFrameAreBounded) {
  dir.write("Animations/blink.clip.json",
            R"({"length": 0.001, "events": [{"time": 0.0005, "function": "mark", "arg": "x"}]})");
  dir.write("Animations/blink.controller.json",
            R"({"states": [{"name": "S", "clip": "Animations/blink.clip.json", "loop": true}]})");
  Animator* a = animated("Blinker", "Animations/blink.controller.json");
  world.stepFrame();  // 250 loops
  EXPECT_EQ(listener(a).heard.size(), static_cast<std::size_t>(Animator::kMaxEventsPerFrame));
  world.stepFrame();
  EXPECT_EQ(listener(a).heard.size(), static_cast<std::size_t>(2 * Animator::kMaxEventsPerFrame));
  EXPECT_EQ(log.count("animation events in one frame"), 1) << log.dump();
}

// ---- curves ----

TEST_F(AnimTest, CurvesDriveTransformsColoursSpritesAndChildren) {
  writePng("Sprites/a.png", {1, 0, 0, 1});
  writePng("Sprites/b.png", {0, 0, 1, 1});
  dir.write("Animations/pose.clip.json", R"({"length": 1, "loop": true, "curves": [
      {"property": "position.x", "keys": [[0, 0], [1, 10]]},
      {"property": "position.y", "interpolation": "step", "keys": [[0, 1], [0.5, 2]]},
      {"property": "rotation", "keys": [[0, 0], [1, 90]]},
      {"property": "scale.x", "keys": [[0, 1], [1, 3]]},
      {"property": "scale.y", "keys": [[0.5, 4]]},
      {"property": "color.g", "keys": [[0, 0], [1, 1]]},
      {"property": "opacity", "keys": [[0, 1], [1, 0]]},
      {"property": "sprite", "keys": [[0, "Sprites/a.png"], [0.5, "Sprites/b.png"]]},
      {"path": "Body", "property": "rendererEnabled", "keys": [[0, false], [0.5, true]]},
      {"path": "Body/Hat", "property": "active", "keys": [[0, true], [0.75, false]]},
      {"path": "Body/Hat", "property": "position.z", "keys": [[0, 0], [1, -4]]},
      {"path": "Ghost", "property": "rotation", "keys": [[0, 5]]}]})");
  dir.write("Animations/pose.controller.json", R"({"states": [{"name": "Pose", "clip": "Animations/pose.clip.json"}]})");

  SceneObject* root = world.createObject("Puppet");
  auto* sprite = root->addComponent<stage::SpriteRenderer>();
  SceneObject* body = world.createObject("Body", root);
  auto* bodyRenderer = body->addComponent<stage::SpriteRenderer>();
  SceneObject* hat = world.createObject("Hat", body);
  auto* animator = root->addComponent<Animator>();
  animator->setController(controller("Animations/pose.controller.json"));
  ASSERT_EQ(errorLines(), 0) << log.dump();
  std::string error;
  auto a = Assets::load<stage::Sprite>("Sprites/a.png", error), b = Assets::load<stage::Sprite>("Sprites/b.png", error);

  struct Expect {
    float x, y, rotation, scaleX, green, alpha;
    stage::Sprite* sprite;
    bool bodyShown, hatActive;
    float hatZ;
  };
  const Expect frames[] = {
      {2.5f, 1, 22.5f, 1.5f, 0.25f, 0.75f, a.get(), false, true, -1},  // 0.25
      {5, 2, 45, 2, 0.5f, 0.5f, b.get(), true, true, -2},              // 0.5: the steps land
      {7.5f, 2, 67.5f, 2.5f, 0.75f, 0.25f, b.get(), true, false, -3},  // 0.75: the hat goes
      {10, 2, 90, 3, 1, 0, b.get(), true, false, -4},                  // 1: the loop's end
      {2.5f, 1, 22.5f, 1.5f, 0.25f, 0.75f, a.get(), false, true, -1},  // 1.25: round again
  };
  for (const auto& e : frames) {
    world.stepFrame();
    SCOPED_TRACE(testing::Message() << "t=" << animator->normalizedTime());
    const stage::Transform& t = root->transform();
    EXPECT_FLOAT_EQ(t.localPosition().x, e.x);
    EXPECT_FLOAT_EQ(t.localPosition().y, e.y);
    EXPECT_FLOAT_EQ(t.localRotation(), e.rotation);
    EXPECT_FLOAT_EQ(t.localScale().x, e.scaleX);
    EXPECT_FLOAT_EQ(t.localScale().y, 4) << "a single key holds everywhere";
    EXPECT_FLOAT_EQ(sprite->color.g, e.green);
    EXPECT_FLOAT_EQ(sprite->color.a, e.alpha);
    EXPECT_FLOAT_EQ(sprite->color.r, 1) << "unkeyed channels are left alone";
    EXPECT_EQ(sprite->getSprite(), e.sprite);
    EXPECT_EQ(bodyRenderer->enabled(), e.bodyShown);
    EXPECT_EQ(hat->activeSelf(), e.hatActive);
    EXPECT_FLOAT_EQ(hat->transform().localPosition().z, e.hatZ) << "an inactive child is still posed";
  }
  EXPECT_EQ(log.count("no child 'Ghost'"), 1) << log.dump();

  // Backwards the pose starts at the clip's end and wraps below 0 to the end again.
  SceneObject* mirror = world.createObject("Mirror");
  auto* backwards = mirror->addComponent<Animator>();
  backwards->setController(controller("Animations/pose.controller.json"));
  backwards->setSpeed(-1);
  for (float x : {7.5f, 5.0f, 2.5f, 0.0f, 7.5f}) {
    world.stepFrame();
    EXPECT_FLOAT_EQ(mirror->transform().localPosition().x, x) << "t=" << backwards->normalizedTime();
  }
  EXPECT_FLOAT_EQ(backwards->normalizedTime(), -0.25f);
}

// ---- transitions ----

TEST_F(AnimTest, ConditionsOnEveryParameterTypeAndAnyFirst) {
  dir.write("Animations/moods.controller.json", R"({
      "parameters": [{"name": "mood", "type": "int"}, {"name": "level", "type": "int", "default": 5},
                     {"name": "energy", "type": "float", "default": 1}, {"name": "asleep", "type": "bool"},
                     {"name": "jump", "type": "trigger"}],
      "states": [{"name": "A"}, {"name": "Greater"}, {"name": "Less"}, {"name": "Equals"}, {"name": "NotEquals"},
                 {"name": "Tired"}, {"name": "Lively"}, {"name": "Jump"}, {"name": "Sleep"}],
      "transitions": [
        {"from": "A", "to": "Greater", "conditions": [{"parameter": "mood", "mode": "greater", "value": 2}]},
        {"from": "A", "to": "Less", "conditions": [{"parameter": "mood", "mode": "less", "value": -2}]},
        {"from": "A", "to": "Equals", "conditions": [{"parameter": "mood", "mode": "equals", "value": 1}]},
        {"from": "A", "to": "NotEquals", "conditions": [{"parameter": "level", "mode": "notEquals", "value": 5}]},
        {"from": "A", "to": "Tired", "conditions": [{"parameter": "energy", "mode": "less", "value": 0.5}]},
        {"from": "A", "to": "Lively", "conditions": [{"parameter": "energy", "mode": "greater", "value": 1.5}]},
        {"from": "A", "to": "Jump", "conditions": [{"parameter": "jump"}]},
        {"from": "any", "to": "Sleep", "conditions": [{"parameter": "asleep", "mode": "true"},
                                                      {"parameter": "energy", "mode": "less", "value": 2}]}]})");
  struct Case {
    int mood = 0, level = 5;
    float energy = 1;
    bool asleep = false, jump = false;
    const char* expected;
  };
  const Case cases[] = {
      {.expected = "A"},
      {.mood = 3, .expected = "Greater"},
      {.mood = 2, .expected = "A"},
      {.mood = -3, .expected = "Less"},
      {.mood = 1, .expected = "Equals"},
      {.level = 4, .expected = "NotEquals"},
      {.energy = 0.4f, .expected = "Tired"},
      {.energy = 0.5f, .expected = "A"},
      {.energy = 1.6f, .expected = "Lively"},
      {.jump = true, .expected = "Jump"},
      {.mood = 3, .asleep = true, .expected = "Sleep"},                 // "any" goes first
      {.mood = 3, .energy = 2, .asleep = true, .expected = "Greater"},  // all conditions must hold
  };
  int i = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "case " << i);
    Animator* a = animated("Case" + std::to_string(i++), "Animations/moods.controller.json");
    world.stepFrame();
    ASSERT_EQ(a->currentStateName(), "A");
    a->setInteger("mood", c.mood);
    a->setInteger("level", c.level);
    a->setFloat("energy", c.energy);
    a->setBool("asleep", c.asleep);
    if (c.jump) a->setTrigger("jump");
    world.stepFrame();
    EXPECT_EQ(a->currentStateName(), c.expected);
    EXPECT_FALSE(a->getBool("jump")) << "a trigger is used up by its transition";
    world.destroy(&a->object());
  }
  EXPECT_EQ(log.lines().size(), 0u) << log.dump();
}

TEST_F(AnimTest, ExitTimesSelfTransitionsAndTriggersThatWait) {
  dir.write("Animations/steps.controller.json", R"({
      "parameters": [{"name": "go", "type": "trigger"}, {"name": "again", "type": "trigger"},
                     {"name": "hold", "type": "bool"}],
      "states": [{"name": "Rest"}, {"name": "Hop"}, {"name": "Spin", "loop": true}],
      "transitions": [
        {"from": "any", "to": "Hop", "canTransitionToSelf": true, "conditions": [{"parameter": "again"}]},
        {"from": "Rest", "to": "Hop", "exitTime": 0.5, "conditions": [{"parameter": "go"}]},
        {"from": "Hop", "to": "Spin", "exitTime": 0.75},
        {"from": "Spin", "to": "Rest", "exitTime": 1.5, "conditions": [{"parameter": "hold", "mode": "false"}]}]})");
  Animator* a = animated("Stepper", "Animations/steps.controller.json");
  a->setTrigger("go");  // waits for Rest's exit time (empty states last a second)
  world.stepFrame();
  EXPECT_EQ(a->currentStateName(), "Rest");
  EXPECT_TRUE(a->getBool("go"));
  world.stepFrame();
  EXPECT_EQ(a->currentStateName(), "Hop");
  EXPECT_FALSE(a->getBool("go"));

  world.runFrames(2);
  EXPECT_FLOAT_EQ(a->normalizedTime(), 0.5f);
  a->setTrigger("again");  // restarts Hop
  world.stepFrame();
  EXPECT_EQ(a->currentStateName(), "Hop");
  EXPECT_FLOAT_EQ(a->normalizedTime(), 0);
  world.runFrames(2);
  EXPECT_EQ(a->currentStateName(), "Hop");
  world.stepFrame();
  EXPECT_EQ(a->currentStateName(), "Spin");

  // A looping state's exit time counts the loops; a condition that fails holds it there.
  a->setBool("hold", true);
  world.runFrames(8);
  EXPECT_EQ(a->currentStateName(), "Spin");
  EXPECT_FLOAT_EQ(a->normalizedTime(), 2);
  a->setBool("hold", false);
  world.stepFrame();
  EXPECT_EQ(a->currentStateName(), "Rest");

  // Backwards, a state starts at its end and its exit time counts from there.
  a->setSpeed(-1);
  a->setTrigger("again");
  world.stepFrame();
  EXPECT_EQ(a->currentStateName(), "Hop");
  EXPECT_FLOAT_EQ(a->normalizedTime(), 1);
  world.runFrames(2);
  EXPECT_FLOAT_EQ(a->normalizedTime(), 0.5f);
  EXPECT_EQ(a->currentStateName(), "Hop");
  world.stepFrame();
  EXPECT_EQ(a->currentStateName(), "Spin");
  EXPECT_EQ(log.lines().size(), 0u) << log.dump();
}

TEST_F(AnimTest, PlayJumpsToAStateAtATime) {
  dir.write("Animations/marks.clip.json", R"({"length": 1, "events": [
      {"time": 0.5, "function": "mark", "arg": "half"}, {"time": 0.75, "function": "mark", "arg": "late"}]})");
  dir.write("Animations/two.controller.json", R"({"states": [{"name": "First"},
      {"name": "Second", "clip": "Animations/marks.clip.json"}]})");
  Animator* a = animated("Player", "Animations/two.controller.json");
  a->play("Second", 0.5f);
  EXPECT_EQ(a->currentStateName(), "Second");
  world.stepFrame();  // enters at 0.5 (its event fires) and plays on
  EXPECT_FLOAT_EQ(a->normalizedTime(), 0.75f);
  EXPECT_EQ(joined(listener(a).heard), "half late");
}

// ---- bad input ----

TEST_F(AnimTest, BrokenEntriesAreOneLineEachAndTheRestLoads) {
  dir.write("Animations/ok.clip.json", R"({"length": 1})");
  struct Case {
    const char* name;
    const char* file;
    std::string text;
    const char* line;
    std::size_t parts;  // controller: states + transitions + parameters; clip: curves + events
  };
  const std::string states = R"("states": [{"name": "Idle", "clip": "Animations/ok.clip.json"}, {"name": "Tap"}])";
  const Case cases[] = {
      {"unknown state in a transition", "Animations/c1.controller.json",
       "{" + states + R"(, "transitions": [{"from": "Idle", "to": "Tap"}, {"from": "Idle", "to": "Tap"},
           {"from": "Tap", "to": "Nowhere"}]})",
       "Animator controller 'Animations/c1.controller.json': transitions[2]: 'to': unknown state 'Nowhere'", 4},
      {"unknown parameter in a condition", "Animations/c2.controller.json",
       "{" + states + R"(, "transitions": [{"from": "any", "to": "Tap",
           "conditions": [{"parameter": "characterTaped", "mode": "true"}]}]})",
       "Animator controller 'Animations/c2.controller.json': transitions[0]: conditions[0]: no parameter 'characterTaped'",
       2},
      {"missing clip file", "Animations/c3.controller.json",
       R"({"states": [{"name": "Idle"}, {"name": "Tap", "clip": "Animations/gone.clip.json"}]})",
       "Animator controller 'Animations/c3.controller.json': states[1] 'Tap': clip 'Animations/gone.clip.json' did not load",
       2},
      {"a parameter of no known type", "Animations/c4.controller.json",
       "{" + states + R"(, "parameters": [{"name": "n", "type": "integer"}, {"name": "b", "type": "bool"}]})",
       "Animator controller 'Animations/c4.controller.json': parameters[0]: 'n': 'type' is", 3},
      {"a mode that does not fit the parameter", "Animations/c5.controller.json",
       "{" + states + R"(, "parameters": [{"name": "f", "type": "float"}], "transitions": [{"from": "Idle", "to": "Tap",
           "conditions": [{"parameter": "f", "mode": "equals", "value": 1}]}]})",
       "Animator controller 'Animations/c5.controller.json': transitions[0]: conditions[0]: mode 'equals' does not fit",
       3},
      {"a second state of the same name", "Animations/c6.controller.json",
       R"({"states": [{"name": "Idle"}, {"name": "Idle"}], "defaultState": "Idle"})",
       "Animator controller 'Animations/c6.controller.json': states[1]: a second state named 'Idle'", 1},
      {"a bad property", "Animations/k1.clip.json",
       R"({"curves": [{"property": "rotation", "keys": [[0, 1]]}, {"property": "colour.r", "keys": [[0, 1]]}]})",
       "Animation clip 'Animations/k1.clip.json': curves[1]: unknown property 'colour.r'", 1},
      {"keys out of order", "Animations/k2.clip.json",
       R"({"curves": [{"property": "scale.x", "keys": [[0, 1], [0.5, 2], [0.25, 3]]}],
           "events": [{"time": 0.5, "function": "mark"}]})",
       "Animation clip 'Animations/k2.clip.json': curves[0]: keys[2]: out of order: time 0.25 comes after 0.5", 1},
      {"a key value of the wrong kind", "Animations/k3.clip.json",
       R"({"curves": [{"property": "active", "keys": [[0, "yes"]]}, {"property": "opacity", "keys": [[0, 1]]}]})",
       "Animation clip 'Animations/k3.clip.json': curves[0]: keys[0]: a 'active' key's value is true or false", 1},
      {"a missing sprite", "Animations/k4.clip.json",
       R"({"curves": [{"property": "sprite", "keys": [[0, "Sprites/none.png"]]}]})",
       "Animation clip 'Animations/k4.clip.json': curves[0]: keys[0]: cannot read the image 'Sprites/none.png'", 0},
      {"an event past the end", "Animations/k5.clip.json",
       R"({"length": 1, "events": [{"time": 0.5, "function": "mark"}, {"time": 2, "function": "mark"}]})",
       "Animation clip 'Animations/k5.clip.json': events[1]: time 2 is past the clip's length 1", 1},
      {"an event without a function", "Animations/k6.clip.json",
       R"({"length": 1, "events": [{"time": 0.5}, {"time": 1, "function": "mark"}]})",
       "Animation clip 'Animations/k6.clip.json': events[0]: 'function' names the operation to call", 1},
      {"an int parameter's default beyond 32 bits", "Animations/c7.controller.json",
       "{" + states + R"(, "parameters": [{"name": "n", "type": "int", "default": 1e300}]})",
       "Animator controller 'Animations/c7.controller.json': parameters[0]: 'n': a int parameter's default cannot be 1e+300",
       2},
      {"a condition's value beyond 32 bits", "Animations/c8.controller.json",
       "{" + states + R"(, "parameters": [{"name": "n", "type": "int"}], "transitions": [{"from": "Idle", "to": "Tap",
           "conditions": [{"parameter": "n", "mode": "greater", "value": 1e300}]}]})",
       "Animator controller 'Animations/c8.controller.json': transitions[0]: conditions[0]: 'value' for int parameter 'n'",
       3},
      {"an event argument beyond a float", "Animations/k7.clip.json",
       R"({"length": 1, "events": [{"time": 0.5, "function": "mark", "arg": 1e300}, {"time": 1, "function": "mark"}]})",
       "Animation clip 'Animations/k7.clip.json': events[0]", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    dir.write(c.file, c.text);
    log.clear();
    std::string error;
    std::size_t parts = 0;
    if (std::string(c.file).ends_with(".controller.json")) {
      auto ctrl = Assets::load<AnimatorController>(c.file, error);
      ASSERT_TRUE(ctrl) << error;
      parts = ctrl->states.size() + ctrl->transitions.size() + ctrl->parameters.size();
    } else {
      auto clip = Assets::load<AnimationClip>(c.file, error);
      ASSERT_TRUE(clip) << error;
      parts = clip->curves.size() + clip->events.size();
    }
    EXPECT_EQ(errorLines(), 1) << log.dump();
    EXPECT_TRUE(log.contains(stage::LogLevel::Error, c.line)) << log.dump();
    EXPECT_EQ(parts, c.parts);
  }
}

TEST_F(AnimTest, UnreadableFilesFailTheLoadWithTheirName) {
  dir.write("Animations/garbage.controller.json", "{\"states\": [");
  dir.write("Animations/list.clip.json", "[1, 2]");
  std::string error;
  EXPECT_FALSE(Assets::load<AnimatorController>("Animations/garbage.controller.json", error));
  EXPECT_TRUE(error.starts_with("Animator controller 'Animations/garbage.controller.json': not valid JSON at byte 13"))
      << error;
  EXPECT_FALSE(Assets::load<AnimationClip>("Animations/list.clip.json", error));
  EXPECT_EQ(error, "Animation clip 'Animations/list.clip.json': expected a JSON object, got a list");
  dir.write("Animations/overflow.clip.json", R"({"length": 1e400})");
  EXPECT_FALSE(Assets::load<AnimationClip>("Animations/overflow.clip.json", error));
  EXPECT_TRUE(error.starts_with("Animation clip 'Animations/overflow.clip.json': not valid JSON")) << error;
  dir.write("Animations/deep.clip.json", R"({"curves": [{"path": )" + std::string(20000, '{') + "}");
  EXPECT_FALSE(Assets::load<AnimationClip>("Animations/deep.clip.json", error));
  EXPECT_EQ(error, "Animation clip 'Animations/deep.clip.json': nested deeper than 100 levels");
  std::filesystem::create_directories(dir.path() / "Animations" / "folder.clip.json");
  EXPECT_FALSE(Assets::load<AnimationClip>("Animations/folder.clip.json", error));
  EXPECT_TRUE(error.ends_with(": is a folder")) << error;
  EXPECT_FALSE(Assets::load<AnimatorController>("Animations/absent.controller.json", error));
  EXPECT_TRUE(error.starts_with("Animator controller 'Animations/absent.controller.json': cannot read")) << error;

  // From a scene: the scene names the field, and the object still gets an idle animator.
  loadNow(R"({"objects": [{"name": "Character", "components": [
      {"type": "Animator", "controller": "Animations/garbage.controller.json"}]}]})");
  EXPECT_EQ(errorLines(), 1) << log.dump();
  EXPECT_TRUE(log.contains("field 'controller'")) << log.dump();
  auto* a = world.find("Character")->getComponent<Animator>();
  ASSERT_NE(a, nullptr);
  world.runFrames(3);
  EXPECT_EQ(a->currentStateName(), "");
}

TEST_F(AnimTest, MisuseFromCodeWarnsOncePerName) {
  dir.write("Animations/quiet.clip.json", R"({"length": 0.5, "loop": true,
      "events": [{"time": 0.25, "function": "nobodyHasThis"}]})");
  dir.write("Animations/one.controller.json", R"({"parameters": [{"name": "flag", "type": "bool"}],
      "states": [{"name": "Only", "clip": "Animations/quiet.clip.json"}]})");
  Animator* a = animated("Lonely", "Animations/one.controller.json");
  Animator* twin = animated("Twin", "Animations/one.controller.json");
  a->setBool("nope", true);
  a->setBool("nope", true);
  a->setInteger("flag", 3);
  a->setTrigger("flag");
  a->play("Nowhere");
  EXPECT_FALSE(a->getBool("nope"));
  EXPECT_FALSE(a->hasParameter("nope"));
  EXPECT_TRUE(a->hasParameter("flag"));
  EXPECT_FALSE(a->getBool("flag")) << "a mismatched setter changes nothing";
  EXPECT_EQ(log.count("no parameter 'nope'"), 1) << log.dump();
  EXPECT_EQ(log.count("parameter 'flag' is bool, not int"), 1) << log.dump();
  EXPECT_EQ(log.count("play('Nowhere')"), 1) << log.dump();
  world.runFrames(8);  // four loops, two animators on the same clip
  EXPECT_EQ(log.count("event 'nobodyHasThis'"), 1) << log.dump();
  EXPECT_EQ(twin->currentStateName(), "Only");
  EXPECT_EQ(errorLines(), 0);
}

// ---- what animating objects do to themselves ----

TEST_F(AnimTest, HandlersThatDestroyOrDeactivateStopTheirAnimator) {
  dir.write("Animations/doom.clip.json", R"({"length": 1, "events": [
      {"time": 0.25, "function": "mark", "arg": "before"}, {"time": 0.25, "function": "destroySelf"},
      {"time": 0.28, "function": "mark", "arg": "after"}]})");
  dir.write("Animations/nap.clip.json", R"({"length": 1, "curves": [{"property": "position.x", "keys": [[0, 0], [1, 4]]}],
      "events": [{"time": 0.25, "function": "deactivateSelf"}, {"time": 0.28, "function": "mark", "arg": "after"}]})");
  dir.write("Animations/reach.clip.json", R"({"length": 1, "events": [{"time": 0.25, "function": "destroyOther"}]})");
  dir.write("Animations/tick.clip.json", R"({"length": 1, "loop": true, "events": [
      {"time": 0.1, "function": "mark", "arg": "tick"}]})");
  for (const char* name : {"doom", "nap", "reach", "tick"})
    dir.write(std::string("Animations/") + name + ".controller.json",
              std::string(R"({"states": [{"name": "S", "clip": "Animations/)") + name + R"(.clip.json"}]})");

  Animator* doomed = animated("Doomed", "Animations/doom.controller.json");
  Animator* napper = animated("Napper", "Animations/nap.controller.json");
  Animator* reacher = animated("Reacher", "Animations/reach.controller.json");
  Animator* victim = animated("Victim", "Animations/tick.controller.json");  // created after its killer
  Animator* survivor = animated("Survivor", "Animations/tick.controller.json");
  listener(reacher).other = &victim->object();
  stage::Ref<SceneObject> doomedObject(&doomed->object());
  auto* nap = &listener(napper);

  world.setFrameDelta(0.3);  // one frame crosses every key of the first three clips
  world.stepFrame();
  EXPECT_EQ(joined(stage_test::events()), "Doomed:before Survivor:tick");
  EXPECT_FALSE(doomedObject) << "deleted at the end of the frame";
  EXPECT_EQ(joined(nap->heard), "deactivateSelf");
  EXPECT_FALSE(napper->object().activeSelf());
  EXPECT_FLOAT_EQ(napper->transform().localPosition().x, 1.2f) << "curves ran before the events";

  // An inactive animator stands still; reactivated, it starts over.
  world.runFrames(3);
  EXPECT_FLOAT_EQ(napper->transform().localPosition().x, 1.2f);
  EXPECT_EQ(joined(nap->heard), "deactivateSelf");
  napper->object().setActive(true);
  world.setFrameDelta(0.125);
  world.stepFrame();
  EXPECT_FLOAT_EQ(napper->normalizedTime(), 0.125f);
  EXPECT_FLOAT_EQ(napper->transform().localPosition().x, 0.5f);
  EXPECT_EQ(stage_test::events().back(), "Survivor:tick");
  EXPECT_EQ(listener(survivor).heard.size(), 2u) << "at 0.1 and 1.1";
  EXPECT_EQ(errorLines(), 0) << log.dump();
}

TEST_F(AnimTest, InactiveOrDisabledAnimatorsDoNotAdvance) {
  dir.write("Animations/tick.clip.json", R"({"length": 1, "loop": true, "events": [
      {"time": 0, "function": "mark", "arg": "start"}]})");
  dir.write("Animations/tick.controller.json", R"({"states": [{"name": "S", "clip": "Animations/tick.clip.json"}]})");
  SceneObject* parent = world.createObject("Parent");
  Animator* child = animated("Child", "Animations/tick.controller.json", parent);
  Animator* hidden = animated("Hidden", "Animations/tick.controller.json");
  Animator* disabled = animated("Disabled", "Animations/tick.controller.json");
  parent->setActive(false);
  hidden->object().setActive(false);
  disabled->setEnabled(false);
  world.runFrames(4);
  for (Animator* a : {child, hidden, disabled}) {
    EXPECT_EQ(a->currentStateName(), "");
    EXPECT_EQ(a->normalizedTime(), 0);
    EXPECT_TRUE(listener(a).heard.empty());
  }
  EXPECT_EQ(world.system<stage::AnimationSystem>()->animatorCount(), 0u);

  parent->setActive(true);
  disabled->setEnabled(true);
  world.runFrames(4);  // one loop: the start on entry, then the wrap
  EXPECT_EQ(joined(listener(child).heard), "start start");
  EXPECT_EQ(joined(listener(disabled).heard), "start start");
  EXPECT_FLOAT_EQ(child->normalizedTime(), 1);
  EXPECT_TRUE(listener(hidden).heard.empty());
}

}  // namespace
