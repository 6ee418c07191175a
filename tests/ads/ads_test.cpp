// The ad manager over the scripted service, on a root of its own, and the interstitial pacing.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "../engine/test_components.h"
#include "engine/core/config.h"
#include "engine/core/paths.h"
#include "engine/core/settings.h"
#include "engine/engine.h"
#include "engine/platform/device.h"
#include "plugin/PluginManager.h"
#include "plugin/ads/AdManager.h"
#include "plugin/ads/InterstitialTime.h"
#include "plugin/ads/ScriptedAds.h"
#include "plugin/register.h"
#include "plugin/ui/ParentalGate.h"

namespace pg = TorvaPlugin::UI::Parentalgate;
using TorvaPlugin::PluginManager;
using TorvaPlugin::Ads::AdManager;
using TorvaPlugin::Ads::ScriptedAdService;
using Calls = std::vector<std::string>;

namespace {

const char* kRoot = R"({"objects": [
  {"name": "TorvaPlugin", "components": [
     {"type": "TorvaPlugin.PluginManager"},
     {"type": "TorvaPlugin.PluginResources", "ParentalGate": "TorvaPlugin/Gate"}],
   "children": [{"name": "Gate", "components": [{"type": "TorvaPlugin.UI.Parentalgate.ParentalGate"}]}]}
]})";

struct Ads : stage_test::WorldTest {
  void SetUp() override {
    WorldTest::SetUp();
    stage::registerEngineTypes();
    rhymes::registerPluginTypes();
    stage::resetDevice();
    stage::Paths::setPersistentDataPath(dir.path() / "data");
    stage::resetSettings();
    stage::buildConfig().set("ads.service", "scripted");
  }
  void TearDown() override {
    stage::buildConfig().clear();
    stage::resetSettings();
    stage::resetDevice();
    WorldTest::TearDown();
  }
  AdManager& ads() { return *PluginManager::Instance->adManager(); }
  ScriptedAdService& service() { return dynamic_cast<ScriptedAdService&>(ads().service()); }
  // A handler that records what it hears.
  AdManager::Handler record(std::vector<bool>& heard) {
    return [&heard](bool b) { heard.push_back(b); };
  }
};

}  // namespace

TEST_F(Ads, CreationAttachesToTheRootAndShowsTheBannerAtOnce) {
  loadNow(kRoot);
  ASSERT_TRUE(PluginManager::IsReady());
  EXPECT_EQ(service().calls, (Calls{"initialize", "attach TorvaPlugin", "banner bottom"}));
  ads().HideBannerAd();
  EXPECT_FALSE(service().bannerShown);
  ads().ShowBannerAd();
  ads().DestroyBannerAd();
  EXPECT_EQ(service().calls.back(), "destroy banner");
}

TEST_F(Ads, AnInterstitialRequestWithoutAReadyAdKeepsItsHandlerAndShowsNothing) {
  loadNow(kRoot);
  std::vector<bool> first, second;
  EXPECT_TRUE(ads().ShowInterstitialAd(record(first)));
  EXPECT_EQ(service().interstitialsShown, 1);

  service().interstitialReady = false;
  EXPECT_FALSE(ads().ShowInterstitialAd(record(second)));
  EXPECT_EQ(service().interstitialsShown, 1) << "nothing shown";

  // The late completion of the first ad reaches the handler of the latest request, from the
  // frame loop, never from inside the report.
  service().completeInterstitial();
  EXPECT_TRUE(log.contains("Interstitial ad has completed."));
  EXPECT_TRUE(second.empty());
  world.stepFrame();
  EXPECT_TRUE(first.empty());
  EXPECT_EQ(second, std::vector<bool>{true});

  // Handlers stay stored: a later completion reaches the same one again.
  service().completeInterstitial();
  world.stepFrame();
  EXPECT_EQ(second, (std::vector<bool>{true, true}));

  // A request without a handler: the completion calls nothing.
  service().interstitialReady = true;
  EXPECT_TRUE(ads().ShowInterstitialAd(nullptr));
  service().completeInterstitial();
  world.runFrames(2);
  EXPECT_EQ(second.size(), 2u);
}

TEST_F(Ads, RewardedAdsSkippedOrCompletedReachTheHandlerAfterThePopupDelay) {
  loadNow(kRoot);
  std::vector<bool> heard;
  EXPECT_TRUE(ads().ShowRewardAd(record(heard), false));
  EXPECT_EQ(service().rewardedShown, 1);

  service().skipRewarded();
  EXPECT_TRUE(log.contains("Rewarded ad was skipped. The user should NOT be rewarded."));
  EXPECT_TRUE(heard.empty());
  world.stepFrame();
  EXPECT_EQ(heard, std::vector<bool>{false});

  service().completeRewarded();
  EXPECT_TRUE(log.contains("Rewarded ad has completed. The user should be rewarded now."));
  world.stepFrame();
  EXPECT_EQ(heard, (std::vector<bool>{false, true}));

  // On the other store's platform the network named by the build waits half a second.
  stage::buildConfig().set("ads.popupDelay.network", "SlowNet");
  stage::setPlatform(stage::RuntimePlatform::IPhonePlayer);
  world.setFrameDelta(0.125);
  service().completeRewarded("SlowNet");
  world.runFrames(3);
  EXPECT_EQ(heard.size(), 2u) << "0.375 s: still waiting";
  world.runFrames(2);
  EXPECT_EQ(heard, (std::vector<bool>{false, true, true}));

  // No rewarded ad ready: refused, nothing shown, and the new handler replaces the old.
  std::vector<bool> later;
  service().rewardedReady = false;
  EXPECT_FALSE(ads().ShowRewardAd(record(later), false));
  EXPECT_EQ(service().rewardedShown, 1);
  service().skipRewarded("other");
  world.stepFrame();
  EXPECT_EQ(later, std::vector<bool>{false});
  EXPECT_EQ(heard.size(), 3u);
}

TEST_F(Ads, PopupDelayByPlatformAndNetwork) {
  struct Case {
    stage::RuntimePlatform platform;
    const char* setting;
    const char* network;
    float delay;
  } cases[] = {
      {stage::RuntimePlatform::IPhonePlayer, "SlowNet", "SlowNet", 0.5f},
      {stage::RuntimePlatform::IPhonePlayer, "SlowNet", "OtherNet", 0.0f},
      {stage::RuntimePlatform::Android, "SlowNet", "SlowNet", 0.0f},
      {stage::RuntimePlatform::IPhonePlayer, "", "", 0.0f},
  };
  for (const Case& c : cases) {
    stage::setPlatform(c.platform);
    stage::buildConfig().set("ads.popupDelay.network", c.setting);
    EXPECT_EQ(AdManager::GetPopupDelayTime(c.network), c.delay) << c.network << " / " << c.setting;
  }
}

TEST_F(Ads, DelayResumableWaitsAFrameEvenForNoDelayAndDropsBadArguments) {
  loadNow(kRoot);
  int calls = 0;
  PluginManager& root = *PluginManager::Instance;
  root.startTask(AdManager::DelayResumable(0, [&] { ++calls; }));
  EXPECT_EQ(calls, 0);
  root.startTask(AdManager::DelayResumable(-1, [&] { calls += 10; }));
  root.startTask(AdManager::DelayResumable(0, nullptr));
  world.runFrames(3);
  EXPECT_EQ(calls, 1);
}

TEST_F(Ads, ARewardedAdBehindTheParentalGateShowsOnlyAfterTheRightAnswer) {
  loadNow(kRoot);
  std::vector<bool> heard;
  for (bool right : {false, true}) {
    SCOPED_TRACE(right ? "right answer" : "wrong answer");
    const int before = service().rewardedShown;
    EXPECT_TRUE(ads().ShowRewardAd(record(heard), true)) << "accepted at once";
    EXPECT_EQ(service().rewardedShown, before) << "not before the gate";
    auto gates = world.findObjectsOfType<pg::ParentalGate>();
    ASSERT_EQ(gates.size(), 1u);
    const int answer = std::stoi(gates.front()->answer);
    EXPECT_GE(answer, 2);
    EXPECT_LE(answer, 16) << "two numbers from 1 to 8";
    gates.front()->ButtonPressed(right ? gates.front()->answer : std::to_string(answer + 1));
    world.runSeconds(1.2);
    EXPECT_EQ(service().rewardedShown, before + (right ? 1 : 0));
    EXPECT_TRUE(world.findObjectsOfType<pg::ParentalGate>().empty());
  }
  EXPECT_TRUE(heard.empty()) << "the gate itself calls no ad handler";
}

TEST_F(Ads, IsRewardedIsFalseOnAFreshInstallAndSurvivesARestart) {
  loadNow(kRoot);
  EXPECT_FALSE(ads().IsRewarded());
  ads().IsRewarded(true);
  // A restart: the store is read again from its file.
  stage::resetSettings();
  EXPECT_TRUE(ads().IsRewarded());
  EXPECT_EQ(stage::settings().getInt("reward_20", -1), 1);
  std::ifstream in(dir.path() / "data" / "settings.json");
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_NE(text.str().find("\"reward_20\""), std::string::npos) << text.str();

  ads().IsRewarded(false);
  stage::resetSettings();
  EXPECT_FALSE(ads().IsRewarded());
  EXPECT_EQ(stage::settings().getInt("reward_20", -1), 0);
}

// ---- pacing ----

struct Pacing : stage_test::WorldTest {
  void SetUp() override {
    WorldTest::SetUp();
    stage::registerEngineTypes();
    rhymes::registerPluginTypes();
    world.setFrameDelta(0.25);  // exact in binary: the gap's edges are met exactly
    world.runFrames(4);
    pacer = world.createObject("Pacer")->addComponent<InterstitialTime>();
    world.stepFrame();  // start
  }
  InterstitialTime* pacer = nullptr;
};

TEST_F(Pacing, TheGapIsStrictAGrantRestartsItAndARefusalChangesNothing) {
  ASSERT_EQ(InterstitialTime::Instance.get(), pacer);
  const double started = pacer->lastTime;
  EXPECT_EQ(started, stage::time().time);
  struct Step {
    int frames;  // 0.25 s each, before asking
    bool granted;
    const char* why;
  } steps[] = {
      {4, false, "exactly minTime after the start"},
      {1, true, "a moment later"},
      {2, false, "a second press 0.5 s after the grant"},
      {2, false, "exactly minTime after the grant: the refusal did not restart the gap"},
      {1, true, "1.25 s after the grant"},
  };
  double lastGrant = started;
  for (const Step& s : steps) {
    world.runFrames(s.frames);
    EXPECT_EQ(pacer->InterstitialReady(), s.granted) << s.why;
    if (s.granted) lastGrant = stage::time().time;
    EXPECT_EQ(pacer->lastTime, lastGrant) << s.why;
  }
}

TEST_F(Pacing, TheInstanceIsTheOneThatStartedLast) {
  auto* second = world.createObject("Pacer2")->addComponent<InterstitialTime>();
  world.stepFrame();
  EXPECT_EQ(InterstitialTime::Instance.get(), second);
  stage::destroy(second->gameObject());
  world.stepFrame();
  EXPECT_FALSE(InterstitialTime::Instance) << "reads null once gone";
}
