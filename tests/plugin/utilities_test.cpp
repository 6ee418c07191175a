// Cache, network and packaged copies; connectivity probes; saves into the persistent folder.
// Against the loopback fault server, with real temporary folders.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "../engine/test_components.h"
#include "engine/core/config.h"
#include "engine/engine.h"
#include "engine/net/web_request.h"
#include "engine/platform/device.h"
#include "plugin/PluginManager.h"
#include "plugin/Utilities.h"
#include "plugin/register.h"
#include "promo/register.h"
#include "tests/net/fault_server.h"

using TorvaPlugin::Utilities;
namespace fs = std::filesystem;

namespace {

std::string readAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Every file under the folder, as relative paths (but the device's identifier and the settings).
std::vector<std::string> filesUnder(const fs::path& root) {
  std::vector<std::string> out;
  for (auto& e : fs::recursive_directory_iterator(root)) {
    const std::string name = e.path().filename().string();
    if (e.is_regular_file() && name != "device-id" && name != "settings.json")
      out.push_back(fs::relative(e.path(), root).string());
  }
  std::sort(out.begin(), out.end());
  return out;
}

struct Fetch : ::testing::Test {
  void SetUp() override {
    stage::registerEngineTypes();
    rhymes::registerPluginTypes();
    rhymes::registerPromoTypes();
    stage::Paths::setPersistentDataPath(data.path());
    stage::Paths::setStreamingAssetsPath(assets.path().string());
    stage::resetDevice();
    saved = stage::WebRequest::limits();
    stage::WebRequest::limits().lowSpeedSeconds = 1;
    stage::installNet(world);
    stage::SceneObject* o = world.createObject("TorvaPlugin");
    o->addComponent<TorvaPlugin::PluginResources>();
    o->addComponent<TorvaPlugin::PluginManager>();
    ASSERT_TRUE(TorvaPlugin::PluginManager::IsReady());
  }
  void TearDown() override {
    stage::WebRequest::limits() = saved;
    stage::buildConfig().clear();
    stage::Paths::reset();
    stage::resetDevice();
  }

  // Fetches and runs frames until the callback ran, then a few more; returns every response.
  std::vector<Utilities::Response> fetch(const std::string& path) {
    std::vector<Utilities::Response> got;
    bool called = false;
    Utilities::GetDataFromCacheOrInternetOrAssets(server.url(""), path, [&](Utilities::Response r) {
      called = true;
      got.push_back(std::move(r));
    });
    EXPECT_TRUE(world.runUntil([&] { return called; }, 20000)) << path;
    world.runFrames(5);  // a second call would show here
    return got;
  }

  stagetest::FaultServer server;
  stage_test::TempFolder data, assets;
  stage::LogCapture log;
  stage::HeadlessWorld world;
  stage::NetLimits saved;
};

}  // namespace

TEST_F(Fetch, ACachedCopyIsServedWithoutARequest) {
  data.write("text", "cached");
  auto got = fetch("text");
  ASSERT_EQ(got.size(), 1u);
  ASSERT_NE(got[0], nullptr);
  EXPECT_EQ(got[0]->text(), "cached") << "even though the server has another copy";
  EXPECT_EQ(server.hits(), 0);
}

TEST_F(Fetch, AMissIsFetchedWrittenAndThenServedFromTheCache) {
  auto got = fetch("text");
  ASSERT_EQ(got.size(), 1u);
  ASSERT_NE(got[0], nullptr);
  EXPECT_EQ(got[0]->text(), "hello");
  EXPECT_EQ(readAll(data.path() / "text"), "hello");
  EXPECT_EQ(server.hits(), 1);
  got = fetch("text");
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0]->text(), "hello");
  EXPECT_EQ(server.hits(), 1) << "the second fetch came from the cache";
  EXPECT_EQ(filesUnder(data.path()), (std::vector<std::string>{"text"})) << "no temporary file is left";
}

TEST_F(Fetch, WithoutAConnectionThePackagedCopyIsServedAndNothingWritten) {
  assets.write("text", "packaged");
  stage::setInternetReachability(stage::NetworkReachability::NotReachable);
  auto got = fetch("text");
  ASSERT_EQ(got.size(), 1u);
  ASSERT_NE(got[0], nullptr);
  EXPECT_EQ(got[0]->text(), "packaged");
  EXPECT_EQ(server.hits(), 0);
  EXPECT_TRUE(filesUnder(data.path()).empty());
}

TEST_F(Fetch, FailedOrCutDownloadsAreNeverCachedAndAllSourcesFailingGiveNoneOnce) {
  for (const char* path : {"status/404", "cut", "status/500"}) {
    if (std::string(path) != "cut") fs::create_directories(data.path() / "status");  // a write would succeed
    auto got = fetch(path);
    ASSERT_EQ(got.size(), 1u) << path;
    EXPECT_EQ(got[0], nullptr) << path;
  }
  EXPECT_EQ(server.hits(), 3);
  EXPECT_TRUE(filesUnder(data.path()).empty()) << "nothing broken was kept";

  assets.write("cut", "packaged");
  auto got = fetch("cut");
  ASSERT_EQ(got.size(), 1u);
  ASSERT_NE(got[0], nullptr);
  EXPECT_EQ(got[0]->text(), "packaged") << "a cut download falls back to the packaged copy";
}

TEST_F(Fetch, PathsThatLeaveTheirFolderAreRefusedUnread) {
  fs::create_directories(data.path() / "inner");
  assets.write("secret", "outside the cache");
  const std::string nul("a\0b", 3);
  for (const std::string& path : {std::string("../secret"), std::string("inner/../../secret"), std::string("/etc/hostname"),
                                  std::string("C:secret"), std::string("..\\secret"), nul, std::string()}) {
    log.clear();
    auto got = fetch(path);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0], nullptr) << path;
    EXPECT_TRUE(log.contains(stage::LogLevel::Error, "refused the path")) << path << log.dump();
    EXPECT_FALSE(Utilities::SaveTextInPersistantStorage(path, "x")) << path;
  }
  EXPECT_EQ(server.hits(), 0);
  EXPECT_TRUE(filesUnder(data.path()).empty());
}

TEST_F(Fetch, SavesReplaceWholeFilesAndNeedTheirFolder) {
  EXPECT_TRUE(Utilities::SaveTextInPersistantStorage("a.txt", "first"));
  EXPECT_TRUE(Utilities::SaveDataInPersistantStorage("a.txt", {'n', 'e', 'w'}));
  EXPECT_EQ(readAll(data.path() / "a.txt"), "new");
  EXPECT_FALSE(Utilities::SaveTextInPersistantStorage("missing/b.txt", "x"));
  EXPECT_TRUE(log.contains(stage::LogLevel::Error, "missing/b.txt not saved")) << log.dump();
  EXPECT_EQ(filesUnder(data.path()), (std::vector<std::string>{"a.txt"}));
}

TEST_F(Fetch, GetReportsFailuresWithTheirErrorText) {
  std::vector<Utilities::Response> got;
  Utilities::SendGetRequest(server.url("/status/404"), [&](Utilities::Response r) { got.push_back(r); });
  ASSERT_TRUE(world.runUntil([&] { return !got.empty(); }, 20000));
  world.runFrames(3);
  ASSERT_EQ(got.size(), 1u);
  ASSERT_NE(got[0], nullptr);
  EXPECT_NE(got[0]->error().find("404"), std::string::npos) << got[0]->error();
}

TEST_F(Fetch, ProbesStopAtTheFirstSuccess) {
  struct Case {
    std::vector<std::string> probes;
    bool online;
    int requests;
  };
  const Case cases[] = {
      {{"/text", "/text", "/text"}, true, 1},
      {{"/status/500", "/text", "/text"}, true, 2},
      {{"/status/500", "/cut", "/status/404"}, false, 3},
      {{}, false, 0},  // no probes set: offline
  };
  int before = 0;
  for (const Case& c : cases) {
    nlohmann::json list = nlohmann::json::array();
    for (auto& p : c.probes) list.push_back(server.url(p));
    stage::buildConfig().set("net.probes", c.probes.empty() ? "" : list.dump());
    std::vector<bool> answers;
    Utilities::CheckInternetConnection([&](bool ok) { answers.push_back(ok); });
    ASSERT_TRUE(world.runUntil([&] { return !answers.empty(); }, 20000));
    world.runFrames(3);
    EXPECT_EQ(answers, (std::vector<bool>{c.online})) << list.dump();
    EXPECT_EQ(server.hits() - before, c.requests) << list.dump();
    before = server.hits();
  }
}
