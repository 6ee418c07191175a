// Scene dumps of a small real world: objects, transforms, described fields and engine state.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/dump.h"
#include "engine/core/describe.h"
#include "engine/headless/headless_world.h"
#include "engine/platform/url_opener.h"

namespace {

enum class Mood { Happy, Sleepy };

class dumpTestSinger : public stage::Component {
 public:
  static void describe(stage::Describe<dumpTestSinger>& d) {
    d.field("verses", &dumpTestSinger::verses)
        .field("song", &dumpTestSinger::song)
        .field("offset", &dumpTestSinger::offset)
        .field("partner", &dumpTestSinger::partner)
        .field("mood", &dumpTestSinger::mood, {{"Happy", Mood::Happy}, {"Sleepy", Mood::Sleepy}})
        .state([](const dumpTestSinger& s, nlohmann::json& j) { j["sung"] = s.sung; });
  }
  int verses = 3;
  std::string song = "Twinkle";
  stage::Vec3 offset{1, 2, 3};
  stage::Ref<stage::SceneObject> partner;
  Mood mood = Mood::Sleepy;
  int sung = 0;
  void update() override { ++sung; }
};

// No fields, no state.
class dumpTestMarker : public stage::Component {};

const nlohmann::json* objectAt(const nlohmann::json& dump, const std::string& path) {
  for (const auto& o : dump["objects"])
    if (o["path"] == path) return &o;
  return nullptr;
}

}  // namespace

TEST(Dump, WorldObjectsComponentsAndState) {
  stage::Registry::global().add<dumpTestSinger>("DumpTest.Singer");
  stage::Registry::global().add<dumpTestMarker>("DumpTest.Marker");
  stage::clearOpenedUrls();
  stage::setUrlOpener([](const std::string&) { return true; });
  stage::openURL("https://example.org/songs");
  stage::setUrlOpener(nullptr);

  stage::HeadlessWorld world;
  stage::SceneObject* stageRoot = world.createObject("Stage");
  stageRoot->transform().setPosition({10, 0, 0});
  stageRoot->transform().setLocalScale({2, 2, 1});
  stageRoot->transform().setLocalRotation(90);
  stage::SceneObject* star = world.createObject("Star", stageRoot);
  star->setTag("Collectable");
  star->transform().setLocalPosition({1, 0, 0});
  star->transform().setLocalScale({0.5f, 3, 1});
  auto* singer = star->addComponent<dumpTestSinger>();
  singer->partner = stageRoot;
  star->addComponent<dumpTestMarker>()->setEnabled(false);
  stage::SceneObject* sleeping = world.createObject("Moon", stageRoot);
  sleeping->setActive(false);
  stage::SceneObject* gone = world.createObject("Gone");
  world.stepFrame();
  world.stepFrame();
  world.destroy(gone);  // marked: no longer part of the world a dump shows

  const nlohmann::json d = rhymes::dumpWorld(world);
  EXPECT_EQ(d["time"]["frameCount"], 2);
  EXPECT_DOUBLE_EQ(d["time"]["time"].get<double>(), 2.0 / 60.0);
  EXPECT_EQ(d["screen"], nlohmann::json::array({1920, 1080}));
  EXPECT_EQ(d["openedUrls"], nlohmann::json::array({"https://example.org/songs"}));
  EXPECT_EQ(d["scene"]["index"], world.activeSceneIndex());

  std::vector<std::string> paths;
  for (const auto& o : d["objects"]) paths.push_back(o["path"]);
  EXPECT_EQ(paths, (std::vector<std::string>{"Stage", "Stage/Star", "Stage/Moon"}));

  const nlohmann::json* s = objectAt(d, "Stage/Star");
  ASSERT_TRUE(s);
  EXPECT_EQ((*s)["name"], "Star");
  EXPECT_EQ((*s)["tag"], "Collectable");
  EXPECT_EQ((*s)["activeSelf"], true);
  // Rotated 90 degrees and scaled by 2: the local (1, 0) lands at (10, 2).
  EXPECT_NEAR((*s)["position"][0].get<double>(), 10, 1e-4);
  EXPECT_NEAR((*s)["position"][1].get<double>(), 2, 1e-4);
  EXPECT_NEAR((*s)["scale"][0].get<double>(), 1, 1e-6);
  EXPECT_NEAR((*s)["scale"][1].get<double>(), 6, 1e-6);
  EXPECT_NEAR((*s)["rotation"].get<double>(), 90, 1e-4);
  ASSERT_EQ((*s)["components"].size(), 2u);
  const auto& singerJson = (*s)["components"][0];
  EXPECT_EQ(singerJson["type"], "DumpTest.Singer");
  EXPECT_EQ(singerJson["enabled"], true);
  EXPECT_EQ(singerJson["fields"], nlohmann::json::parse(R"({"verses": 3, "song": "Twinkle", "offset": [1, 2, 3],
                                                            "partner": "Stage", "mood": "Sleepy"})"));
  EXPECT_EQ(singerJson["state"], nlohmann::json::parse(R"({"sung": 2})"));
  const auto& markerJson = (*s)["components"][1];
  EXPECT_EQ(markerJson["type"], "DumpTest.Marker");
  EXPECT_EQ(markerJson["enabled"], false);
  EXPECT_EQ(markerJson["fields"], nlohmann::json::object());
  EXPECT_FALSE(markerJson.contains("state"));

  const nlohmann::json* moon = objectAt(d, "Stage/Moon");
  ASSERT_TRUE(moon);
  EXPECT_EQ((*moon)["activeSelf"], false);
  EXPECT_EQ((*moon)["activeInHierarchy"], false);
  stage::clearOpenedUrls();
}

TEST(Dump, WritesIndentedJsonAndReportsAnUnwritableFile) {
  stage::HeadlessWorld world;
  world.createObject(std::string("Bad\xff name"));  // not UTF-8: replaced, not thrown
  const auto dir = std::filesystem::temp_directory_path() / ("dump-test-" + std::to_string(::getpid()));
  const auto file = dir / "deep" / "world.json";
  std::string error;
  ASSERT_TRUE(rhymes::writeDump(world, file, error)) << error;
  std::ifstream in(file);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_NE(text.str().find("\n  \"objects\": [\n    {\n"), std::string::npos) << text.str();
  const auto back = nlohmann::json::parse(text.str());
  EXPECT_EQ(back["objects"][0]["name"], "Bad\xEF\xBF\xBD name");

  EXPECT_FALSE(rhymes::writeDump(world, dir / "deep", error));  // a folder is in the way
  EXPECT_NE(error.find("cannot write"), std::string::npos);
  std::filesystem::remove_all(dir);
}
