// Scene files on a real headless world: reading, reference resolution, load order, broken
// input, scene switching and build lists.
#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/engine/test_components.h"

namespace {

using namespace stage_test;
using stage::Color;
using stage::SceneObject;
using stage::Vec2;
using stage::Vec3;

// The single-instance idiom: a second copy destroys its own object in awake().
class Solo : public stage::Component {
 public:
  static inline Solo* instance = nullptr;
  static inline int made = 0;
  int serial = ++made;

  void awake() override {
    if (instance && instance != this) {
      events().push_back("duplicate:solo" + std::to_string(serial));
      world().destroy(gameObject());
      return;
    }
    instance = this;
    world().dontDestroyOnLoad(gameObject());
    events().push_back("awake:solo" + std::to_string(serial));
  }
  void start() override { events().push_back("start:solo" + std::to_string(serial)); }
  void onDestroy() override {
    events().push_back("destroy:solo" + std::to_string(serial));
    if (instance == this) instance = nullptr;
  }
};

class SceneFileTest : public WorldTest {
 protected:
  void SetUp() override {
    WorldTest::SetUp();
    stage::Registry::global().add<Solo>("SceneFileSolo");
    Solo::instance = nullptr;
    Solo::made = 0;
  }
  // Records the scene-loaded notification in events().
  void recordLoads() {
    world.sceneLoaded.subscribe(
        [](const std::string& name, int index) { events().push_back("loaded:" + name + ":" + std::to_string(index)); });
  }
};

// Two scenes with one probe each, for switching tests.
const char* kMeadow = R"json({"objects": [{"name": "Sheep", "components": [{"type": "TestProbe", "label": "sheep"}]}]})json";
const char* kFarm = R"json({"objects": [{"name": "Cow", "components": [{"type": "TestProbe", "label": "cow"}]}]})json";
const char* kPond = R"json({"objects": [{"name": "Duck", "components": [{"type": "TestProbe", "label": "duck"}]}]})json";

TEST_F(SceneFileTest, ReadsObjectsTransformsAndEveryFieldKind) {
  dir.write("texts/twinkle.txt", "Twinkle, twinkle, little star\n");
  loadNow(R"json({"objects": [
    {"name": "Stage", "tag": "Floor", "id": "stage", "position": [1, 2, 3], "rotation": 30, "scale": [2, 3],
     "components": [{"type": "TestKinds",
        "flag": true, "count": 7, "speed": 2.5, "title": "Twinkle",
        "offset": [0.5, -1], "home": [4, 5, 6],
        "tint": [1, 0.5, 0.25, 0.75], "shade": "#ff8000", "mood": "Sleepy",
        "target": "#star", "bell": "Tower/Belfry", "lyrics": "texts/twinkle.txt",
        "counts": [1, 2, 3], "words": ["up", "above"], "palette": ["#00000080", [0, 1, 0]],
        "targets": ["#star", "Hidden", "Tower/Belfry", null], "bells": ["#bell", "Tower/Belfry"],
        "onTap": {"target": "#bell", "component": "TestBell", "op": "ring", "arg": 3},
        "onDone": [{"target": "Tower/Belfry", "op": "say", "arg": "diamond"},
                   {"target": "#bell", "component": "TestBell", "op": "ring", "arg": 5}]}],
     "children": [{"name": "Lamp", "tag": "Light", "active": false, "position": [4, 5]}]},
    {"name": "Hidden", "active": false},
    {"name": "Tower", "children": [{"name": "Belfry", "id": "bell", "components": [{"type": "TestBell"}]}]},
    {"name": "Star", "id": "star", "scale": 0.5, "rotation": [0, 0, 45]}
  ]})json");
  ASSERT_EQ(errorLines(), 0) << log.dump();

  std::vector<std::string> names;
  for (auto* r : world.roots()) names.push_back(r->name());
  EXPECT_EQ(names, (std::vector<std::string>{"Stage", "Hidden", "Tower", "Star"}));

  SceneObject* stageObj = world.find("Stage");
  SceneObject* star = world.find("Star");
  SceneObject* belfry = world.find("Tower/Belfry");
  SceneObject* hidden = rootNamed(world, "Hidden");
  ASSERT_TRUE(stageObj && star && belfry && hidden);
  Bell* bell = belfry->getComponent<Bell>();
  ASSERT_NE(bell, nullptr);

  EXPECT_EQ(stageObj->tag(), "Floor");
  EXPECT_EQ(stageObj->transform().localPosition(), Vec3(1, 2, 3));
  EXPECT_FLOAT_EQ(stageObj->transform().localRotation(), 30);
  EXPECT_EQ(stageObj->transform().localScale(), Vec3(2, 3, 1));
  EXPECT_EQ(star->transform().localScale(), Vec3(0.5f, 0.5f, 0.5f));
  EXPECT_FLOAT_EQ(star->transform().localRotation(), 45);
  EXPECT_EQ(star->tag(), "Untagged");
  EXPECT_FALSE(hidden->activeSelf());
  EXPECT_FALSE(hidden->activeInHierarchy());

  SceneObject* lamp = stageObj->child("Lamp");
  ASSERT_NE(lamp, nullptr);
  EXPECT_EQ(lamp->parent(), stageObj);
  EXPECT_EQ(lamp->tag(), "Light");
  EXPECT_FALSE(lamp->activeSelf());
  EXPECT_EQ(lamp->transform().localPosition(), Vec3(4, 5, 0));

  auto* k = stageObj->getComponent<Kinds>();
  ASSERT_NE(k, nullptr);
  EXPECT_TRUE(k->flag);
  EXPECT_EQ(k->count, 7);
  EXPECT_FLOAT_EQ(k->speed, 2.5f);
  EXPECT_EQ(k->title, "Twinkle");
  EXPECT_EQ(k->offset, Vec2(0.5f, -1));
  EXPECT_EQ(k->home, Vec3(4, 5, 6));
  EXPECT_EQ(k->tint, Color(1, 0.5f, 0.25f, 0.75f));
  EXPECT_EQ(k->shade, Color(1, 128 / 255.0f, 0, 1));
  EXPECT_EQ(k->mood, Mood::Sleepy);
  EXPECT_EQ(k->target.get(), star);
  EXPECT_EQ(k->bell.get(), bell);
  ASSERT_TRUE(k->lyrics);
  EXPECT_EQ(k->lyrics.path, "texts/twinkle.txt");
  EXPECT_EQ(k->lyrics->text, "Twinkle, twinkle, little star\n");
  EXPECT_EQ(k->counts, (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(k->words, (std::vector<std::string>{"up", "above"}));
  EXPECT_EQ(k->palette, (std::vector<Color>{Color(0, 0, 0, 128 / 255.0f), Color(0, 1, 0, 1)}));
  ASSERT_EQ(k->targets.size(), 4u);
  EXPECT_EQ(k->targets[0].get(), star);
  EXPECT_EQ(k->targets[1].get(), hidden);
  EXPECT_EQ(k->targets[2].get(), belfry);
  EXPECT_EQ(k->targets[3].get(), nullptr);
  ASSERT_EQ(k->bells.size(), 2u);
  EXPECT_EQ(k->bells[0].get(), bell);
  EXPECT_EQ(k->bells[1].get(), bell);

  // References to later objects were in place when awake ran.
  EXPECT_EQ(k->targetAtAwake, star);
  EXPECT_EQ(k->bellAtAwake, bell);

  // Bindings reach the operation with their argument.
  EXPECT_TRUE(k->onTap.invoke());
  ASSERT_EQ(k->onDone.size(), 2u);
  EXPECT_TRUE(k->onDone[0].invoke());
  EXPECT_TRUE(k->onDone[1].invoke());
  EXPECT_EQ(bell->rings, (std::vector<int>{3, 5}));
  EXPECT_EQ(bell->words, (std::vector<std::string>{"diamond"}));
  EXPECT_EQ(errorLines(), 0) << log.dump();
}

TEST_F(SceneFileTest, AwakeSeesEveryActiveObjectOfTheScene) {
  loadNow(R"json({"objects": [
    {"name": "Early", "components": [{"type": "TestProbe", "label": "early", "lookFor": "Late"}, {"type": "TestKinds"}],
     "children": [{"name": "Clapper", "components": [{"type": "TestBell"}]}]},
    {"name": "Late"}
  ]})json");
  SceneObject* early = world.find("Early");
  ASSERT_NE(early, nullptr);
  // Objects later in the file, and the object's own children, are active before any awake.
  EXPECT_EQ(early->getComponent<Probe>()->foundAtAwake, world.find("Late"));
  EXPECT_EQ(early->getComponent<Kinds>()->bellInChildrenAtAwake, componentOf<Bell>(world.find("Early/Clapper")));
}

TEST_F(SceneFileTest, LoadAwakensInSceneOrderThenNotifiesThenStartsNextFrame) {
  useScenes({{"Menu", R"json({"objects": []})json"},
             {"Nursery", R"json({"objects": [
    {"name": "A", "components": [{"type": "TestProbe", "label": "A", "peer": "#c"}],
     "children": [{"name": "A1", "components": [{"type": "TestProbe", "label": "A1"}]}]},
    {"name": "B", "components": [{"type": "TestProbe", "label": "B"},
                                 {"type": "TestProbe", "label": "B-off", "enabled": false}]},
    {"name": "C", "id": "c", "active": false, "components": [{"type": "TestProbe", "label": "C"}]}
  ]})json"}});
  recordLoads();
  world.loadSceneNow("Nursery");
  EXPECT_EQ(events(), (std::vector<std::string>{"awake:A", "enable:A", "awake:A1", "enable:A1", "awake:B", "enable:B",
                                                "awake:B-off", "loaded:Nursery:1"}));
  EXPECT_EQ(world.activeSceneName(), "Nursery");
  EXPECT_EQ(world.activeSceneIndex(), 1);
  // A's peer is the last, inactive object: its fields were set before A's awake.
  EXPECT_EQ(componentOf<Probe>(world.find("A"))->peerLabelAtAwake, "C");

  events().clear();
  world.stepFrame();
  EXPECT_EQ(events(), (std::vector<std::string>{"start:A", "start:A1", "start:B", "update:A", "update:A1", "update:B"}));
  EXPECT_EQ(errorLines(), 0) << log.dump();
}

// An object with children `levels` deep, as scene text; whole: as a file, else as one entry.
std::string deepChildren(int levels, bool whole = true) {
  std::string open, close;
  for (int i = 0; i < levels; ++i) {
    open += R"json({"name": "D", "children": [)json";
    close += "]}";
  }
  const std::string entry = open + close;
  return whole ? R"json({"objects": [)json" + entry + "]}" : entry;
}

TEST_F(SceneFileTest, BrokenInputLogsOneLineAndLoadsTheRest) {
  // A garden whose rose carries the fault; the star and the rose's good fields must survive it.
  auto garden = [](const std::string& kindsFields, const std::string& moreComponents = "",
                   const std::string& moreChildren = "") {
    return R"json({"objects": [
      {"name": "Garden", "children": [
        {"name": "Rose", "components": [{"type": "TestKinds", "title": "kept")json" +
           kindsFields + "}" + moreComponents + R"json(]})json" + moreChildren + R"json(]},
      {"name": "Star", "id": "star"}]})json";
  };
  struct Case {
    const char* what;
    std::string text;
    std::vector<std::string> mentions;
    bool restLoads;
    std::function<void(const Kinds&)> check;
  };
  const std::vector<Case> cases = {
      {"not JSON", R"json({"objects": [{"name": "Star")json", {"JSON"}, false, nullptr},
      {"array at top level", R"json([{"name": "Star"}])json", {"objects"}, false, nullptr},
      {"unknown component type", garden("", R"json(, {"type": "NoSuchThing"})json"),
       {"Garden/Rose", "NoSuchThing", "register the type", "fix the name"},
       true, nullptr},
      {"unknown field", garden(R"json(, "colour": 3)json"), {"Garden/Rose", "TestKinds", "colour"}, true, nullptr},
      {"string for an int", garden(R"json(, "count": "seven")json"), {"Garden/Rose", "count"}, true,
       [](const Kinds& k) { EXPECT_EQ(k.count, 0); }},
      {"reference by id to nothing", garden(R"json(, "target": "#nobody")json"), {"Garden/Rose", "target", "#nobody"},
       true, [](const Kinds& k) { EXPECT_FALSE(k.target); }},
      {"reference by path to nothing", garden(R"json(, "target": "Garden/Tulip")json"),
       {"Garden/Rose", "target", "Garden/Tulip"}, true, [](const Kinds& k) { EXPECT_FALSE(k.target); }},
      {"reference that is a number", garden(R"json(, "target": 5)json"), {"Garden/Rose", "target"}, true,
       [](const Kinds& k) { EXPECT_FALSE(k.target); }},
      {"list item that resolves to nothing", garden(R"json(, "targets": ["#star", "#ghost"])json"),
       {"Garden/Rose", "targets", "#ghost"}, true,
       [](const Kinds& k) {
         ASSERT_EQ(k.targets.size(), 2u);
         EXPECT_NE(k.targets[0].get(), nullptr);
         EXPECT_EQ(k.targets[1].get(), nullptr);
       }},
      {"component reference to an object without it", garden(R"json(, "bell": "#star")json"),
       {"Garden/Rose", "bell", "Star", "TestBell"}, true, [](const Kinds& k) { EXPECT_FALSE(k.bell); }},
      {"bad enum name", garden(R"json(, "mood": "Grumpy")json"), {"Garden/Rose", "mood", "Grumpy"}, true,
       [](const Kinds& k) { EXPECT_EQ(k.mood, Mood::Calm); }},
      {"missing asset", garden(R"json(, "lyrics": "texts/missing.txt")json"),
       {"Garden/Rose", "lyrics", "texts/missing.txt"}, true, [](const Kinds& k) { EXPECT_FALSE(k.lyrics); }},
      {"binding to an unknown component type", garden(R"json(, "onTap": {"op": "ring", "component": "NoBell"})json"),
       {"Garden/Rose", "onTap", "NoBell", "register the type"}, true, nullptr},
      {"object entry that is not an object", garden("", "", ", 42"), {"Garden"}, true, nullptr},
      {"a number beyond a double", garden(R"json(, "speed": 1e400)json"), {"not valid JSON", "1e400"}, false, nullptr},
      {"lists nested 30000 deep", garden(", \"counts\": " + std::string(30000, '[') + std::string(30000, ']')),
       {"nested deeper than"}, false, nullptr},
      {"children nested 30000 deep", deepChildren(30000), {"nested deeper than"}, false, nullptr},
      {"objects nested deeper than 64", garden("", "", ", " + deepChildren(70, false)),
       {"Garden/D/D", "nested deeper than 64 levels; skipped"}, true, nullptr},
      {"an integer beyond 32 bits", garden(R"json(, "count": 1e300)json"), {"count", "an integer from"}, true,
       [](const Kinds& k) { EXPECT_EQ(k.count, 0); }},
      {"an integer list item beyond 32 bits", garden(R"json(, "counts": [1, 4294967296])json"), {"counts", "item 1"},
       true, [](const Kinds& k) { EXPECT_EQ(k.counts, (std::vector<int>{1, 0})); }},
      {"an enum number beyond its type", garden(R"json(, "mood": 1e300)json"), {"mood"}, true,
       [](const Kinds& k) { EXPECT_EQ(k.mood, Mood::Calm); }},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.what);
    const std::string name = "Broken" + std::to_string(i);
    const auto file = useScenes({{name, c.text}}).front();
    log.clear();
    world.loadSceneNow(0);
    EXPECT_EQ(world.activeSceneName(), name);
    EXPECT_EQ(errorLines(), 1) << log.dump();
    EXPECT_EQ(log.count(file.string()), 1) << log.dump();
    for (auto& m : c.mentions) EXPECT_TRUE(log.contains(stage::LogLevel::Error, m)) << m << "\n" << log.dump();
    if (c.restLoads) {
      EXPECT_NE(world.find("Star"), nullptr);
      auto* k = componentOf<Kinds>(world.find("Garden/Rose"));
      ASSERT_NE(k, nullptr);
      EXPECT_EQ(k->title, "kept");
      if (c.check) c.check(*k);
    } else {
      EXPECT_TRUE(world.roots().empty());
    }
    world.stepFrame();
    EXPECT_EQ(errorLines(), 1) << log.dump();
  }
}

TEST_F(SceneFileTest, NumbersBeyondAFloatAreWarnedAboutAndLeftAtTheirDefaults) {
  const auto file = useScenes({{"Huge", R"json({"objects": [
      {"name": "Far", "position": [1e39, 2], "rotation": -1e300, "scale": 3e38, "components": [
        {"type": "TestKinds", "title": "kept", "speed": 1e39, "offset": [1, 1e39], "tint": [1e300, 0, 0], "count": 2}]}]})json"}})
                        .front();
  log.clear();
  world.loadSceneNow(0);
  EXPECT_EQ(errorLines(), 0) << log.dump();
  for (const char* field : {"'position'", "'rotation'", "'speed'", "'offset'", "'tint'"})
    EXPECT_TRUE(log.contains(stage::LogLevel::Warning, field)) << field << "\n" << log.dump();
  EXPECT_EQ(log.count("beyond a float's range; left at its default"), 5) << log.dump();
  SceneObject* far = world.find("Far");
  ASSERT_NE(far, nullptr);
  EXPECT_EQ(far->transform().localPosition(), (Vec3{0, 0, 0}));
  EXPECT_EQ(far->transform().localRotation(), 0);
  EXPECT_EQ(far->transform().localScale().x, 3e38f) << "the largest floats still read";
  auto* k = componentOf<Kinds>(far);
  ASSERT_NE(k, nullptr);
  EXPECT_EQ(k->speed, 0);
  EXPECT_EQ(k->offset, (Vec2{0, 0}));
  EXPECT_EQ(k->count, 2);
  EXPECT_TRUE(std::isfinite(k->tint.r));
  (void)file;
}

TEST_F(SceneFileTest, LoadSceneByNameOrIndexHappensAtTheEndOfTheFrame) {
  useScenes({{"Meadow", kMeadow}, {"Farm", kFarm}});
  world.loadSceneNow(0);
  world.stepFrame();
  recordLoads();
  Driver* driver = makeDriver();

  std::vector<std::string> seen;  // active scene and whether the old object is found, inside the frame
  auto note = [&] { seen.push_back(world.activeSceneName() + (world.find("Sheep") ? "+sheep" : "")); };
  driver->onUpdate = [&] {
    world.loadScene("Farm");
    note();
  };
  driver->onLateUpdate = note;
  events().clear();
  world.stepFrame();
  EXPECT_EQ(seen, (std::vector<std::string>{"Meadow+sheep", "Meadow+sheep"}));
  // The old scene goes first, then the new one awakens, then the notification.
  EXPECT_EQ(events(), (std::vector<std::string>{"update:sheep", "disable:sheep", "destroy:sheep", "awake:cow",
                                                "enable:cow", "loaded:Farm:1"}));
  EXPECT_EQ(world.activeSceneName(), "Farm");
  EXPECT_EQ(world.activeSceneIndex(), 1);
  EXPECT_EQ(world.find("Sheep"), nullptr);
  EXPECT_NE(world.find("Cow"), nullptr);
  EXPECT_FALSE(world.loadPending());

  driver->onUpdate = [&] { world.loadScene(0); };
  driver->onLateUpdate = nullptr;
  events().clear();
  world.stepFrame();
  EXPECT_EQ(events(), (std::vector<std::string>{"start:cow", "update:cow", "disable:cow", "destroy:cow", "awake:sheep",
                                                "enable:sheep", "loaded:Meadow:0"}));
  EXPECT_EQ(world.activeSceneName(), "Meadow");
  EXPECT_EQ(world.activeSceneIndex(), 0);
  EXPECT_EQ(errorLines(), 0) << log.dump();
}

TEST_F(SceneFileTest, LastLoadRequestOfAFrameWins) {
  useScenes({{"Meadow", kMeadow}, {"Farm", kFarm}, {"Pond", kPond}});
  world.loadSceneNow("Meadow");
  Driver* driver = makeDriver();
  driver->onUpdate = [&] {
    world.loadScene("Farm");
    world.loadScene(2);
    world.loadScene("Nowhere");  // refused: does not cancel the request before it
    driver->onUpdate = nullptr;
  };
  events().clear();
  world.stepFrame();
  EXPECT_EQ(world.activeSceneName(), "Pond");
  EXPECT_NE(world.find("Duck"), nullptr);
  EXPECT_EQ(std::count(events().begin(), events().end(), "awake:cow"), 0);
  EXPECT_EQ(std::count(events().begin(), events().end(), "awake:duck"), 1);
  EXPECT_EQ(errorLines(), 1) << log.dump();
  EXPECT_TRUE(log.contains(stage::LogLevel::Error, "Nowhere"));
  world.stepFrame();
  EXPECT_EQ(world.activeSceneName(), "Pond");
  EXPECT_NE(world.find("Duck"), nullptr);
}

TEST_F(SceneFileTest, UnknownSceneIsLoggedAndChangesNothing) {
  useScenes({{"Meadow", kMeadow}, {"Farm", kFarm}});
  world.loadSceneNow("Meadow");
  world.stepFrame();
  SceneObject* sheep = world.find("Sheep");
  ASSERT_NE(sheep, nullptr);
  Driver* driver = makeDriver();

  struct Case {
    const char* what;
    std::function<void()> request;
    std::string mention;
  };
  const std::vector<Case> cases = {
      {"negative index", [&] { world.loadScene(-1); }, "-1"},
      {"index past the end", [&] { world.loadScene(2); }, "2"},
      {"unknown name", [&] { world.loadScene("Nowhere"); }, "Nowhere"},
      {"empty name", [&] { world.loadScene(""); }, "''"},
      {"name that differs in case", [&] { world.loadScene("meadow"); }, "meadow"},
  };
  for (const Case& c : cases) {
    for (bool inFrame : {false, true}) {
      SCOPED_TRACE(std::string(c.what) + (inFrame ? " (in a frame)" : " (outside a frame)"));
      log.clear();
      events().clear();
      if (inFrame) {
        driver->onUpdate = [&] {
          c.request();
          driver->onUpdate = nullptr;
        };
        world.stepFrame();
      } else {
        c.request();
      }
      EXPECT_EQ(errorLines(), 1) << log.dump();
      EXPECT_TRUE(log.contains(stage::LogLevel::Error, c.mention)) << log.dump();
      EXPECT_FALSE(world.loadPending());
      EXPECT_EQ(world.activeSceneName(), "Meadow");
      EXPECT_EQ(world.activeSceneIndex(), 0);
      EXPECT_EQ(world.find("Sheep"), sheep);
      EXPECT_EQ(std::count(events().begin(), events().end(), "destroy:sheep"), 0);
    }
  }
}

TEST_F(SceneFileTest, DontDestroyOnLoadKeepsWholeTreesOthersAreDisabledAndDestroyed) {
  useScenes({{"Meadow", R"json({"objects": [
    {"name": "Keeper", "components": [{"type": "TestProbe", "label": "keeper"}],
     "children": [{"name": "Pup", "components": [{"type": "TestProbe", "label": "pup"}]}]},
    {"name": "Leaf", "components": [{"type": "TestProbe", "label": "leaf"}]},
    {"name": "Nest", "children": [{"name": "Egg", "components": [{"type": "TestProbe", "label": "egg"}]}]}
  ]})json"},
             {"Farm", kFarm}});
  world.loadSceneNow("Meadow");
  world.stepFrame();
  SceneObject* keeper = world.find("Keeper");
  SceneObject* pup = world.find("Keeper/Pup");
  SceneObject* egg = world.find("Nest/Egg");
  ASSERT_TRUE(keeper && pup && egg);
  world.dontDestroyOnLoad(keeper);
  world.dontDestroyOnLoad(egg);  // marks its root
  EXPECT_TRUE(pup->survivesLoads());
  EXPECT_TRUE(egg->survivesLoads());
  EXPECT_FALSE(world.find("Leaf")->survivesLoads());

  Driver* driver = makeDriver();
  driver->onUpdate = [&] {
    world.loadScene("Farm");
    driver->onUpdate = nullptr;
  };
  events().clear();
  world.stepFrame();
  EXPECT_EQ(events(), (std::vector<std::string>{"update:keeper", "update:pup", "update:leaf", "update:egg",
                                                "disable:leaf", "destroy:leaf", "awake:cow", "enable:cow"}));
  EXPECT_EQ(world.find("Keeper"), keeper);
  EXPECT_EQ(world.find("Keeper/Pup"), pup);
  EXPECT_EQ(world.find("Nest/Egg"), egg);
  EXPECT_EQ(world.find("Leaf"), nullptr);
  // Survivors were not awakened again and keep running.
  EXPECT_EQ(componentOf<Probe>(keeper)->hooks,
            (std::vector<std::string>{"awake", "enable", "start", "update", "update"}));
  std::vector<std::string> names;
  for (auto* r : world.roots()) names.push_back(r->name());
  EXPECT_EQ(names, (std::vector<std::string>{"Keeper", "Nest", "TestDriverHost", "Cow"}));
  events().clear();
  world.stepFrame();
  EXPECT_EQ(events(), (std::vector<std::string>{"start:cow", "update:keeper", "update:pup", "update:egg", "update:cow"}));
}

TEST_F(SceneFileTest, SecondSingleInstanceDestroysItselfWhenTheSceneIsLoadedAgain) {
  const char* withMusic =
      R"json({"objects": [{"name": "Music", "components": [{"type": "SceneFileSolo"}]}, {"name": "Sheep"}]})json";
  useScenes({{"Meadow", withMusic}, {"Farm", kFarm}});
  world.loadSceneNow("Meadow");
  world.stepFrame();
  Solo* first = Solo::instance;
  SceneObject* music = world.find("Music");
  ASSERT_NE(first, nullptr);
  ASSERT_EQ(music, &first->object());

  Driver* driver = makeDriver();
  driver->onUpdate = [&] {
    world.loadScene("Meadow");
    driver->onUpdate = nullptr;
  };
  events().clear();
  world.stepFrame();
  EXPECT_EQ(events(), (std::vector<std::string>{"duplicate:solo2"}));
  EXPECT_EQ(Solo::instance, first);
  EXPECT_EQ(world.findObjectsOfType<Solo>(), (std::vector<Solo*>{first}));
  EXPECT_EQ(world.find("Music"), music);
  EXPECT_NE(world.find("Sheep"), nullptr);

  world.stepFrame();  // the copy goes at the end of this frame, without ever starting
  EXPECT_EQ(events(), (std::vector<std::string>{"duplicate:solo2", "destroy:solo2"}));
  int musics = 0;
  for (auto* r : world.roots()) musics += r->name() == "Music" ? 1 : 0;
  EXPECT_EQ(musics, 1);
  EXPECT_EQ(Solo::instance, first);

  world.loadSceneNow("Farm");
  EXPECT_EQ(world.find("Music"), music);
  EXPECT_EQ(Solo::instance, first);
  EXPECT_EQ(errorLines(), 0) << log.dump();
}

TEST_F(SceneFileTest, BuildListTakesNamesAndFileEntries) {
  dir.write("scenes/Meadow.json", kMeadow);
  const auto farm = dir.write("elsewhere/farm-scene.json", kFarm);
  const auto list = dir.write("build.json", R"json({"scenes": ["Meadow", 42, {"name": "Farm", "file": ")json" +
                                                 farm.string() + R"json("}, {"name": "Pond"}]})json");
  ASSERT_TRUE(world.loadBuildList(list));
  // The entry that is neither form is skipped with a line naming the list.
  EXPECT_EQ(errorLines(), 1) << log.dump();
  EXPECT_TRUE(log.contains(stage::LogLevel::Error, list.string()));

  const auto& b = world.buildList();
  ASSERT_EQ(b.size(), 3u);
  EXPECT_EQ(b[0].name, "Meadow");
  EXPECT_EQ(b[0].file, "scenes/Meadow.json");
  EXPECT_EQ(b[1].name, "Farm");
  EXPECT_EQ(b[1].file, farm);
  EXPECT_EQ(b[2].name, "Pond");
  EXPECT_EQ(b[2].file, "scenes/Pond.json");
  EXPECT_EQ(world.sceneIndex("Farm"), 1);
  EXPECT_EQ(world.sceneIndex("Nowhere"), -1);

  log.clear();
  world.loadSceneNow("Meadow");  // relative to the assets folder
  EXPECT_NE(world.find("Sheep"), nullptr);
  world.loadSceneNow("Farm");  // absolute file
  EXPECT_NE(world.find("Cow"), nullptr);
  EXPECT_EQ(world.find("Sheep"), nullptr);
  EXPECT_EQ(errorLines(), 0) << log.dump();

  // A listed scene whose file is missing loads empty, with one line naming it.
  world.loadSceneNow("Pond");
  EXPECT_EQ(world.activeSceneName(), "Pond");
  EXPECT_TRUE(world.roots().empty());
  EXPECT_EQ(errorLines(), 1) << log.dump();
  EXPECT_TRUE(log.contains(stage::LogLevel::Error, "scenes/Pond.json"));
}

TEST_F(SceneFileTest, BadBuildListIsLoggedAndKeepsTheCurrentList) {
  const auto meadow = dir.write("scenes/Meadow.json", kMeadow);
  world.setBuildList({{"Meadow", meadow}});
  struct Case {
    const char* what;
    const char* text;  // nullptr: the file does not exist
  };
  const std::vector<Case> cases = {
      {"missing file", nullptr},
      {"not JSON", R"json({"scenes": ["Meadow")json"},
      {"array at top level", R"json(["Meadow", "Farm"])json"},
      {"scenes not a list", R"json({"scenes": "Meadow"})json"},
      {"no scenes key", R"json({"levels": ["Meadow"]})json"},
      {"a number beyond a double", R"json({"scenes": ["Meadow"], "version": 1e400})json"},
      {"nested 100000 deep", nullptr},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.what);
    const bool deep = std::string(c.what) == "nested 100000 deep";
    const auto file = c.text ? dir.write("lists/bad" + std::to_string(i) + ".json", c.text)
                      : deep ? dir.write("lists/deep.json", std::string(100000, '[') + std::string(100000, ']'))
                             : dir.path() / "lists" / "absent.json";
    log.clear();
    EXPECT_FALSE(world.loadBuildList(file));
    EXPECT_EQ(errorLines(), 1) << log.dump();
    EXPECT_TRUE(log.contains(stage::LogLevel::Error, file.string())) << log.dump();
    ASSERT_EQ(world.buildList().size(), 1u);
    EXPECT_EQ(world.buildList()[0].name, "Meadow");
  }
  // A folder is no build list.
  log.clear();
  EXPECT_FALSE(world.loadBuildList(dir.path()));
  EXPECT_TRUE(log.contains(stage::LogLevel::Error, "cannot read " + dir.path().string() + ": is a folder")) << log.dump();
  world.loadSceneNow("Meadow");
  EXPECT_NE(world.find("Sheep"), nullptr);
}

}  // namespace
