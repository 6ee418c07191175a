// The house ads through the real scenes in the headless world: the banner on the menu and not
// in a rhyme, the paced interstitial on the back buttons, closed by its button or by Back, and
// taps on the pictures leaving only through the parental gate.
#include <gtest/gtest.h>

#include "../engine/test_components.h"
#include "app/script.h"
#include "engine/audio/audio_system.h"
#include "engine/core/config.h"
#include "engine/core/paths.h"
#include "engine/core/settings.h"
#include "engine/engine.h"
#include "engine/platform/application.h"
#include "engine/platform/device.h"
#include "engine/platform/url_opener.h"
#include "engine/render/camera.h"
#include "engine/ui/button.h"
#include "plugin/PluginManager.h"
#include "plugin/ads/AdManager.h"
#include "plugin/ads/HouseAds.h"
#include "plugin/register.h"
#include "plugin/ui/ParentalGate.h"
#include "promo/XmlDownloaderVellScript.h"
#include "promo/register.h"
#include "rhyme/register.h"
#include "scenes/register.h"
#include "shell/backgroundMusic.h"
#include "shell/register.h"

namespace pg = TorvaPlugin::UI::Parentalgate;
using TorvaPlugin::PluginManager;
using TorvaPlugin::Ads::HouseAdService;
using TorvaPlugin::Ads::HouseAdsView;

namespace {

struct HouseAds : ::testing::Test {
  void SetUp() override {
    stage::Paths::reset();
    stage::Paths::setPersistentDataPath(data.path());
    stage::resetSettings();
    stage::registerEngineTypes();
    rhymes::registerRhymeTypes();
    rhymes::registerSceneTypes();
    rhymes::registerShellTypes();
    rhymes::registerPluginTypes();
    rhymes::registerPromoTypes();
    stage::buildConfig().loadFile(stage::Paths::streamingAssetsDir() / "config.json");
    stage::resetDevice();
    stage::setUrlOpener([](const std::string&) { return true; });
    stage::clearOpenedUrls();
    stage::installAudio(world);
    ASSERT_TRUE(world.loadBuildList(stage::Paths::streamingAssetsDir() / "scenes" / "build.json"));
    world.loadScene(0);
    world.runFrames(3);
    ASSERT_TRUE(PluginManager::IsReady());
  }
  void TearDown() override {
    rhymes::backgroundMusic::instance.reset();
    rhymes::XmlDownloaderVellScript::instance = nullptr;
    stage::setUrlOpener(nullptr);
    stage::resetSettings();
    stage::Paths::reset();
  }

  HouseAdsView& view() {
    auto* s = dynamic_cast<HouseAdService*>(&PluginManager::Instance->adManager()->service());
    EXPECT_NE(s, nullptr) << "the house ads are the build's service";
    return *s->view();
  }
  bool shown(const std::string& path) {
    stage::SceneObject* o = PluginManager::Instance->object().child("HouseAds/" + path);
    return o && o->activeInHierarchy();
  }
  void click(const std::string& path) {
    stage::SceneObject* o = world.find(path);
    ASSERT_NE(o, nullptr) << path;
    o->getComponent<stage::Button>()->click();
    world.runFrames(2);
  }
  // A real touch on the middle of the object as it stands on the screen.
  void touch(stage::SceneObject* o) {
    ASSERT_NE(o, nullptr);
    auto bounds = rhymes::screenBounds(*o);
    ASSERT_TRUE(bounds) << o->path();
    world.tap(bounds->center());
    world.runFrames(2);
  }
  void tapTagged(const std::string& tag) {
    stage::SceneObject* o = world.findWithTag(tag);
    ASSERT_NE(o, nullptr) << tag;
    const stage::Vec3 p = stage::Camera::main()->worldToScreenPoint(o->transform().position());
    world.tap({p.x, p.y});
    world.runFrames(2);
  }
  void holdBack(int frames) {
    world.input().keyDown(stage::KeyCode::Escape);
    world.runFrames(frames);
    world.input().keyUp(stage::KeyCode::Escape);
    world.runFrames(2);
  }
  // From the home screen into Jack and Jill, long enough for the gap to have passed.
  void intoRhyme() {
    click("Canvas/PlayButton");
    world.runFrames(2);
    tapTagged("button1");
    world.runFrames(2);
    ASSERT_EQ(world.activeSceneIndex(), world.sceneIndex("JackAndJill"));
    world.runSeconds(1.5);
  }
  // Back from the rhyme: the interstitial comes up over the menu.
  void backToMenuWithAnAd() {
    intoRhyme();
    click("Canvas/BackButton");
    world.runFrames(2);
    ASSERT_EQ(world.activeSceneIndex(), 1);
    ASSERT_TRUE(view().interstitialShowing());
  }
  pg::ParentalGate* onlyGate() {
    auto gates = world.findObjectsOfType<pg::ParentalGate>();
    return gates.size() == 1 ? gates.front() : nullptr;
  }

  stage_test::TempFolder data;
  stage::LogCapture log;
  stage::HeadlessWorld world;
};

}  // namespace

TEST_F(HouseAds, TheBannerShowsOnTheMenuAndHidesInARhyme) {
  EXPECT_TRUE(shown("Banner")) << "requested at start";
  EXPECT_TRUE(shown("Banner/AdBadge")) << "marked as an ad";
  world.runSeconds(3);
  EXPECT_FALSE(view().interstitialShowing()) << "no interstitial at the start";
  EXPECT_FALSE(shown("Interstitial"));

  intoRhyme();
  EXPECT_FALSE(shown("Banner")) << "hidden in a rhyme";
  EXPECT_FALSE(shown("")) << "the ads' canvas is off while nothing shows";
  click("Canvas/BackButton");
  world.runFrames(3);
  EXPECT_EQ(world.activeSceneIndex(), 1);
  EXPECT_TRUE(shown("Banner")) << "the rhyme's back button shows it on the menu";
  holdBack(1);  // closes the interstitial that came with it
  ASSERT_FALSE(view().interstitialShowing());

  // The Back key returns to the menu without showing it.
  tapTagged("button2");
  world.runFrames(2);
  EXPECT_FALSE(shown("Banner"));
  holdBack(1);
  EXPECT_EQ(world.activeSceneIndex(), 1);
  EXPECT_FALSE(shown("Banner"));
}

TEST_F(HouseAds, TheInterstitialComesAtTheGapAndItsCloseButtonShowsWithinFiveSeconds) {
  backToMenuWithAnAd();
  EXPECT_TRUE(shown("Interstitial/Card/AdBadge")) << "marked as an ad";
  EXPECT_FALSE(view().closeButtonShowing());
  EXPECT_FALSE(shown("Interstitial/AdClose"));
  world.runSeconds(view().closeButtonDelay);
  EXPECT_LE(view().closeButtonDelay, 5.0);
  ASSERT_TRUE(shown("Interstitial/AdClose"));

  touch(PluginManager::Instance->object().child("HouseAds/Interstitial/AdClose"));
  EXPECT_FALSE(view().interstitialShowing());
  EXPECT_EQ(log.count("Interstitial ad has completed."), 1);
  EXPECT_TRUE(stage::openedUrls().empty()) << "closing opens nothing";
  EXPECT_EQ(world.activeSceneIndex(), 1);
}

TEST_F(HouseAds, BackClosesTheInterstitialAndDoesNothingElse) {
  backToMenuWithAnAd();
  holdBack(4);  // held: the shell would go home on every frame of it
  EXPECT_FALSE(view().interstitialShowing());
  EXPECT_EQ(log.count("Interstitial ad has completed."), 1);
  EXPECT_EQ(world.activeSceneIndex(), 1) << "the press that closed the ad stays with it";

  // The menu's back button half a second after the rhyme's goes home without another ad.
  world.runSeconds(0.3);
  click("Canvas/BackButton");
  world.runFrames(2);
  ASSERT_EQ(world.activeSceneIndex(), 0);
  EXPECT_FALSE(view().interstitialShowing()) << "within the gap";
  world.input().keyDown(stage::KeyCode::Escape);
  world.stepFrame();
  EXPECT_TRUE(world.input().getKey(stage::KeyCode::Escape)) << "the next press is the app's again";
  world.input().keyUp(stage::KeyCode::Escape);
  world.runFrames(2);
}

TEST_F(HouseAds, TapsOnThePicturesLeaveOnlyThroughTheParentalGate) {
  // The banner: a wrong answer opens nothing, a right one opens its address.
  click("TorvaPlugin/HouseAds/Banner/AdPicture");
  pg::ParentalGate* gate = onlyGate();
  ASSERT_NE(gate, nullptr);
  gate->ButtonPressed(gate->answer + "9");
  world.runSeconds(1.2);
  EXPECT_TRUE(stage::openedUrls().empty());
  click("TorvaPlugin/HouseAds/Banner/AdPicture");
  gate = onlyGate();
  ASSERT_NE(gate, nullptr);
  gate->ButtonPressed(gate->answer);
  world.runSeconds(1.2);
  ASSERT_EQ(stage::openedUrls().size(), 1u);
  EXPECT_EQ(stage::openedUrls().back(), view().bannerAddress());

  // The interstitial's picture closes it (a completion) and asks first as well.
  backToMenuWithAnAd();
  const std::string address = view().interstitialAddress();
  ASSERT_FALSE(address.empty());
  // A real touch where a thumbnail lies under the picture: the tap is the ad's, not the menu's.
  tapTagged("button3");
  world.runFrames(2);
  EXPECT_EQ(world.activeSceneIndex(), 1) << "no rhyme opened under the ad";
  EXPECT_FALSE(view().interstitialShowing());
  EXPECT_EQ(log.count("Interstitial ad has completed."), 1);
  EXPECT_EQ(stage::openedUrls().size(), 1u) << "not before the gate";
  gate = onlyGate();
  ASSERT_NE(gate, nullptr);
  gate->ButtonPressed(gate->answer);
  world.runSeconds(1.2);
  ASSERT_EQ(stage::openedUrls().size(), 2u);
  EXPECT_EQ(stage::openedUrls().back(), address);
}
