// The plug-in root as the home screen places it: one root through every scene of the build
// list, and the shell's gate and exit panel speaking the device's language.
#include <gtest/gtest.h>

#include <filesystem>

#include "demo/demo.h"
#include "engine/core/log.h"
#include "engine/core/settings.h"
#include "engine/core/input.h"
#include "engine/ui/button.h"
#include "engine/ui/text.h"
#include "plugin/BundleThumbScript.h"
#include "plugin/Localization/CSV.h"
#include "plugin/PlayerInfo.h"
#include "plugin/PluginManager.h"
#include "plugin/ui/ParentalGate.h"
#include "promo/ButtonIconScript.h"
#include "tests/plugin/folder_server.h"
#include "tests/scenes/scene_fixture.h"
#include "tests/engine/test_components.h"

using TorvaPlugin::PluginManager;

namespace {

struct Home : scene_test::SceneWorld {
  void SetUp() override {
    rhymes::registerDemoTypes();  // the showcase's own
    SceneWorld::SetUp();
    // Home visits without the house interstitial over them (tests/promo covers it).
    rhymes::ButtonIconScript::interstitialAdsShown = true;
    stage::Paths::setPersistentDataPath(home.path());
    stage::resetSettings();
    PlayerInfo::ResetForTest();
  }
  void TearDown() override {
    PlayerInfo::ResetForTest();
    stage::resetSettings();
    SceneWorld::TearDown();
  }
  stage_test::TempFolder home;
  int rootCount() const {
    int n = 0;
    for (auto* r : world.roots()) n += r->name() == "TorvaPlugin" ? 1 : 0;
    return n;
  }
  std::string textOf(const std::string& path) {
    stage::SceneObject* o = world.find(path);
    EXPECT_NE(o, nullptr) << path;
    return o ? o->getComponent<stage::Text>()->text : "";
  }
};

}  // namespace

TEST_F(Home, TheRootLivesThroughEverySceneChange) {
  stage::LogCapture log;
  stage::setSystemLanguage("English");
  world.loadSceneNow(0);
  world.runFrames(2);
  ASSERT_TRUE(PluginManager::IsReady());
  PluginManager* root = PluginManager::Instance;
  ASSERT_TRUE(root->localization()->isReady());
  auto* localization = root->localization();
  for (const auto& entry : world.buildList()) {
    open(entry.name);
    EXPECT_EQ(PluginManager::Instance.get(), root) << entry.name;
    EXPECT_EQ(rootCount(), 1) << entry.name;
  }
  open("HomeScreenScene");
  EXPECT_EQ(PluginManager::Instance.get(), root);
  EXPECT_EQ(root->localization(), localization);
  EXPECT_EQ(rootCount(), 1);
  EXPECT_FALSE(root->Resources->ParentalGate->object().activeSelf());
  EXPECT_FALSE(log.contains(stage::LogLevel::Error, "")) << log.dump();
}

TEST_F(Home, TheGateAndTheExitPanelSpeakTheDevicesLanguage) {
  struct Case {
    const char* language;
    const char* title;
    const char* question;
    const char* exit;
  };
  const Case cases[] = {
      {"English", "Ask a grown-up", "What is  ", "Leave the rhymes?"},
      {"French", "Demande à un adulte", "Combien font  ", "Quitter les comptines ?"},
      {"Italian", "Chiedi a un adulto", "Quanto fa  ", "Uscire dalle filastrocche?"},
  };
  stage::LogCapture log;
  for (const Case& c : cases) {
    PluginManager::Instance.reset();  // a new run: the next home screen brings a new root
    ASSERT_TRUE(stage::setSystemLanguage(c.language));
    world.loadSceneNow(0);
    world.runFrames(2);
    world.find("Canvas/InfoButton")->getComponent<stage::Button>()->click();
    world.runFrames(2);
    EXPECT_EQ(textOf("Canvas/ParentalGatePanel/Card/Title"), c.title);
    EXPECT_EQ(textOf("Canvas/ParentalGatePanel/Card/Question").rfind(c.question, 0), 0u)
        << textOf("Canvas/ParentalGatePanel/Card/Question");
    world.find("Canvas/ParentalGatePanel/Card/GateBackButton")->getComponent<stage::Button>()->click();
    world.pressKey(stage::KeyCode::Escape);
    world.runFrames(2);
    EXPECT_EQ(textOf("Canvas/ExitPanel/Card/Question"), c.exit) << c.language;
  }
}

namespace {

// The rhyme menu with the bonus rhyme's thumbnail, a content server serving the content folder.
struct Bonus : Home {
  void SetUp() override {
    Home::SetUp();
    stage::Paths::setPersistentDataPath(data.path());
    stage::resetDevice();
    rhymes::BundleThumbScript::opened().reset();
    std::filesystem::copy(std::filesystem::path(STAGE_SOURCE_DIR) / "server" / "content" / "bundles",
                          served.path() / "bundles");
    stage::setSystemLanguage("English");
    world.loadSceneNow(0);
    world.runFrames(2);
  }
  void TearDown() override {
    rhymes::BundleThumbScript::opened().reset();
    stage::buildConfig().clear();
    Home::TearDown();
    stage::Paths::reset();
  }
  rhymes::BundleThumbScript* thumb() { return world.findObjectOfType<rhymes::BundleThumbScript>(); }

  stage_test::TempFolder data, served;
  plugin_test::FolderServer server{served.path()};
};

using State = rhymes::BundleThumbScript::State;

// Writes down, late in each frame, what the loading overlay's words say while it is up.
struct WordsProbe : stage::Component {
  static inline std::vector<std::string> seen;
  void lateUpdate() override {
    const std::string& now = getComponent<stage::Text>()->text;
    if (seen.empty() || seen.back() != now) seen.push_back(now);
  }
};

}  // namespace

TEST_F(Bonus, OfflineTheMenuShowsFiveThumbnails) {
  open("RhymeSetScene");
  ASSERT_NE(thumb(), nullptr);
  EXPECT_EQ(thumb()->state(), State::Hidden);
  EXPECT_EQ(world.find("Twinkle Twinkle Little Star"), nullptr);
  EXPECT_FLOAT_EQ(world.find("Itsy Bitsy Spider")->transform().position().x, -2.6f) << "the bottom row stays centred";
  EXPECT_EQ(server.hits(), 0);
}

TEST_F(Bonus, AnOfferedRhymeDownloadsWithProgressAndOpens) {
  stage::buildConfig().set("net.contentServer", server.url(""));
  open("RhymeSetScene");
  ASSERT_TRUE(world.runUntil([&] { return thumb()->state() != State::Hidden; }, 2000));
  EXPECT_EQ(thumb()->state(), State::Downloadable);
  stage::SceneObject* sixth = world.find("Twinkle Twinkle Little Star");
  ASSERT_NE(sixth, nullptr);
  EXPECT_TRUE(sixth->child("Badge")->activeSelf());
  EXPECT_FLOAT_EQ(world.find("Itsy Bitsy Spider")->transform().position().x, -5.2f) << "room made";

  WordsProbe::seen.clear();
  world.find("Canvas")->child("LoadingText/Words")->addComponent<WordsProbe>();
  tapAt({5.2f, -2.7f});
  ASSERT_TRUE(world.runUntil([&] { return world.activeSceneName() == "TwinkleTwinkle"; }, 5000));
  const std::vector<std::string>& shown = WordsProbe::seen;
  ASSERT_FALSE(shown.empty());
  int last = -1;
  for (const std::string& words : shown) {  // "Loading N%", N rising to 100
    ASSERT_EQ(words.rfind("Loading ", 0), 0u) << words;
    const int n = std::stoi(words.substr(8));
    EXPECT_GT(n, last) << words;
    last = n;
  }
  EXPECT_EQ(shown.back(), "Loading 100%");
  EXPECT_TRUE(std::filesystem::exists(data.path() / "DownloadedAssetBundles" / "TwinkleTwinkle.bundle"));
  world.runSeconds(4.0);
  EXPECT_EQ(textOf("Canvas/LyricsBox/LyricsText"), "Twinkle, twinkle, little star,");
  const int hits = server.hits();

  // Back to the menu and in again: no new download.
  open("RhymeSetScene");
  EXPECT_EQ(thumb()->state(), State::Downloaded);
  EXPECT_FALSE(world.find("Twinkle Twinkle Little Star/Badge")) << "no badge once downloaded";
  tapAt({5.2f, -2.7f});
  ASSERT_TRUE(world.runUntil([&] { return world.activeSceneName() == "TwinkleTwinkle"; }, 600));
  EXPECT_EQ(server.hits(), hits);
}

TEST_F(Bonus, ADownloadedRhymeShowsOfflineInTheNextRun) {
  std::filesystem::create_directories(data.path() / "DownloadedAssetBundles");
  std::filesystem::copy_file(served.path() / "bundles" / "TwinkleTwinkle.bundle",
                             data.path() / "DownloadedAssetBundles" / "TwinkleTwinkle.bundle");
  open("RhymeSetScene");
  EXPECT_EQ(thumb()->state(), State::Downloaded);
  tapAt({5.2f, -2.7f});
  ASSERT_TRUE(world.runUntil([&] { return world.activeSceneName() == "TwinkleTwinkle"; }, 600));
  EXPECT_EQ(server.hits(), 0);
}

TEST_F(Bonus, AFailedDownloadLeavesTheMenuAsItWas) {
  std::filesystem::remove(served.path() / "bundles" / "TwinkleTwinkle.bundle");  // listed, but gone
  stage::buildConfig().set("net.contentServer", server.url(""));
  open("RhymeSetScene");
  ASSERT_TRUE(world.runUntil([&] { return thumb()->state() == State::Downloadable; }, 2000));
  stage::LogCapture log;
  tapAt({5.2f, -2.7f});
  ASSERT_TRUE(world.runUntil([&] { return log.contains("could not be opened"); }, 2000)) << log.dump();
  world.runFrames(2);
  EXPECT_EQ(world.activeSceneName(), "RhymeSetScene");
  EXPECT_EQ(thumb()->state(), State::Downloadable) << "a later tap tries again";
  EXPECT_EQ(world.find("Canvas/LoadingText"), nullptr) << "the overlay is down";
  EXPECT_FALSE(std::filesystem::exists(data.path() / "DownloadedAssetBundles" / "TwinkleTwinkle.bundle"));
}
