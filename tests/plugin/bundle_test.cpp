// Content bundles through the plug-in: downloaded with progress into the persistent folder,
// opened from there on the next run without a request, broken files refused and deleted.
// The shipped bonus-rhyme bundle, served over loopback HTTP from a folder.
#include <gtest/gtest.h>
#include <zip.h>

#include <fstream>
#include <iterator>

#include "../engine/test_components.h"
#include "tests/plugin/folder_server.h"
#include "engine/audio/audio_source.h"
#include "engine/audio/audio_system.h"
#include "engine/engine.h"
#include "engine/net/web_request.h"
#include "engine/platform/device.h"
#include "engine/ui/text.h"
#include "plugin/AssetManager.h"
#include "plugin/PluginManager.h"
#include "plugin/register.h"
#include "promo/register.h"
#include "rhyme/register.h"
#include "shell/register.h"

using TorvaPlugin::AssetManager;
using TorvaPlugin::PluginManager;
namespace fs = std::filesystem;

namespace {

const fs::path kShipped = fs::path(STAGE_SOURCE_DIR) / "server" / "content" / "bundles" / "TwinkleTwinkle.bundle";

std::string readAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

struct Bundles : ::testing::Test {
  void SetUp() override {
    stage::registerEngineTypes();
    rhymes::registerPluginTypes();
    rhymes::registerPromoTypes();
    stage::Paths::setPersistentDataPath(data.path());
    stage::resetDevice();
    stage::installNet(world);
    stage::SceneObject* o = world.createObject("TorvaPlugin");
    o->addComponent<TorvaPlugin::PluginResources>();
    o->addComponent<PluginManager>();
    fs::create_directories(served.path() / "bundles");
    fs::copy_file(kShipped, served.path() / "bundles" / "TwinkleTwinkle.bundle");
  }
  void TearDown() override {
    stage::Assets::clear();
    stage::Paths::reset();
    stage::resetDevice();
  }
  // A new manager's task for the bundle, run to its end; the progress it reported.
  std::vector<int> open(std::shared_ptr<AssetManager>& manager, const std::string& name) {
    manager = PluginManager::Instance->GetAssetManager(server.url("/bundles/"));
    std::vector<int> progress;
    manager->downloadProgress.subscribe([&](int p) { progress.push_back(p); });
    stage::TaskHandle h = PluginManager::Instance->startTask(manager->DownloadOrLoadAssetBundle(name));
    EXPECT_TRUE(world.runUntil([&] { return !world.isTaskRunning(h); }, 20000));
    return progress;
  }
  fs::path stored(const std::string& name) const { return data.path() / "DownloadedAssetBundles" / name; }

  stage_test::TempFolder data, served;
  plugin_test::FolderServer server{served.path()};
  stage::LogCapture log;
  stage::HeadlessWorld world;
};

}  // namespace

TEST_F(Bundles, TheFirstRunDownloadsWithProgressTheNextOpensTheStoredFile) {
  std::shared_ptr<AssetManager> manager;
  EXPECT_FALSE(PluginManager::Instance->GetAssetManager("x")->GetAssetNames()) << "nothing open yet";
  const std::vector<int> progress = open(manager, "TwinkleTwinkle.bundle");
  ASSERT_NE(manager->assetBundle, nullptr) << log.dump();
  EXPECT_EQ(server.hits(), 1);
  ASSERT_FALSE(progress.empty());
  EXPECT_EQ(progress.front(), 0) << "the first report comes before the first wait";
  EXPECT_EQ(progress.back(), 100);
  EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
  EXPECT_EQ(readAll(stored("TwinkleTwinkle.bundle")), readAll(kShipped));
  auto names = manager->GetAssetNames();
  ASSERT_TRUE(names);
  EXPECT_NE(std::find(names->begin(), names->end(), "Lyrics/TwinkleTwinkle.txt"), names->end());
  auto lyrics = manager->LoadAsset<stage::TextAsset>("Lyrics/TwinkleTwinkle.txt");
  ASSERT_NE(lyrics, nullptr);
  EXPECT_NE(lyrics->text.find("Twinkle, twinkle, little star,"), std::string::npos);
  EXPECT_EQ(manager->LoadAsset<stage::TextAsset>("Lyrics/None.txt"), nullptr);

  std::shared_ptr<AssetManager> next;  // a later run: a new manager
  const std::vector<int> none = open(next, "TwinkleTwinkle.bundle");
  ASSERT_NE(next->assetBundle, nullptr);
  EXPECT_EQ(server.hits(), 1) << "opened from the folder without a request";
  EXPECT_TRUE(none.empty());
  EXPECT_EQ(next->assetBundle->description(), manager->assetBundle->description());
}

TEST_F(Bundles, TheBundlesSceneLoadsAndSingsItsLyrics) {
  rhymes::registerRhymeTypes();
  rhymes::registerShellTypes();
  stage::installAudio(world);
  std::shared_ptr<AssetManager> manager;
  open(manager, "TwinkleTwinkle.bundle");
  ASSERT_NE(manager->assetBundle, nullptr);
  log.clear();
  manager->LoadSceneFromBundle();
  world.runFrames(2);
  EXPECT_EQ(world.activeSceneName(), "TwinkleTwinkle");
  EXPECT_NE(world.find("Little Star"), nullptr);
  world.runSeconds(4.0);  // the song starts after a second, its first line 2.3 s later
  stage::SceneObject* lyrics = world.find("Canvas/LyricsBox/LyricsText");
  ASSERT_NE(lyrics, nullptr);
  EXPECT_EQ(lyrics->getComponent<stage::Text>()->text, "Twinkle, twinkle, little star,");
  auto* song = world.find("Song")->getComponent<stage::AudioSource>();
  ASSERT_NE(song->clip(), nullptr) << "the song came from the bundle";
  EXPECT_TRUE(song->isPlaying());
  EXPECT_FALSE(log.contains(stage::LogLevel::Warning, "")) << log.dump();
}

TEST_F(Bundles, BrokenBundlesAreRefusedAndDeleted) {
  const std::string whole = readAll(kShipped);
  std::ofstream(served.path() / "bundles" / "Cut.bundle", std::ios::binary) << whole.substr(0, whole.size() / 2);
  std::ofstream(served.path() / "bundles" / "Text.bundle", std::ios::binary) << "not a zip at all";
  {
    int err = 0;
    zip_t* z = zip_open((served.path() / "bundles" / "Bare.bundle").c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    ASSERT_TRUE(z);
    static const char kScene[] = "{\"objects\": []}";
    zip_file_add(z, "scenes/Bare.json", zip_source_buffer(z, kScene, sizeof kScene - 1, 0), 0);
    ASSERT_EQ(zip_close(z), 0);
  }
  for (const char* name : {"Cut.bundle", "Text.bundle", "Bare.bundle"}) {
    log.clear();
    std::shared_ptr<AssetManager> manager;
    open(manager, name);
    EXPECT_EQ(manager->assetBundle, nullptr) << name;
    EXPECT_FALSE(fs::exists(stored(name))) << name << " was deleted";
    EXPECT_TRUE(log.contains(stage::LogLevel::Error, "is not a valid bundle")) << name << log.dump();
  }
  // A broken copy already in the folder is deleted and fetched again.
  std::ofstream(stored("TwinkleTwinkle.bundle"), std::ios::binary) << whole.substr(0, 1000);
  const int before = server.hits();
  std::shared_ptr<AssetManager> manager;
  open(manager, "TwinkleTwinkle.bundle");
  EXPECT_NE(manager->assetBundle, nullptr);
  EXPECT_EQ(server.hits(), before + 1);
  EXPECT_EQ(readAll(stored("TwinkleTwinkle.bundle")), whole);
}

TEST_F(Bundles, FailedDownloadsAndUnsafeNamesLeaveNothing) {
  for (const char* name : {"Missing.bundle", "../escape.bundle", "/abs.bundle", "a/b.bundle", "C:x.bundle"}) {
    log.clear();
    std::shared_ptr<AssetManager> manager;
    const int before = server.hits();
    open(manager, name);
    EXPECT_EQ(manager->assetBundle, nullptr) << name;
    if (std::string(name) != "Missing.bundle") {
      EXPECT_EQ(server.hits(), before) << name << " was never requested";
      EXPECT_TRUE(log.contains(stage::LogLevel::Error, "refused the name")) << name << log.dump();
    }
  }
  std::vector<std::string> left;
  for (auto& e : fs::recursive_directory_iterator(data.path()))
    if (e.is_regular_file() && e.path().filename() != "device-id" && e.path().filename() != "settings.json" &&
        e.path().string().find("/MoreApps/") == std::string::npos)  // the more-apps cache
      left.push_back(e.path().string());
  EXPECT_TRUE(left.empty()) << left.front();
}
