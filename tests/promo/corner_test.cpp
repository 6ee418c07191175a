// The home screen's promotion corner and house interstitial and the menu's banner, in the real
// scenes, against the content server: rotation, defaults on a slow connection, the Android
// branches, the inline gate and the addresses that leave the app.
#include "engine/core/assets.h"
#include "engine/core/config.h"
#include "engine/core/input.h"
#include "engine/core/paths.h"
#include "engine/core/scene_object.h"
#include "engine/ui/button.h"
#include "engine/ui/graphic.h"
#include "engine/ui/input_field.h"
#include "engine/ui/text.h"
#include "plugin/register.h"
#include "plugin/ui/ParentalGate.h"
#include "promo/BannerAdsScript.h"
#include "promo/ButtonIconScript.h"
#include "rhyme/register.h"
#include "scenes/register.h"
#include "shell/GameManager.h"
#include "shell/backgroundMusic.h"
#include "shell/register.h"
#include "tests/net/fault_server.h"
#include "tests/promo/promo_fixture.h"

using promo_test::entry;
using promo_test::interstitial;
using rhymes::BannerAdsScript;
using rhymes::ButtonIconScript;
using rhymes::XmlDownloaderVellScript;

namespace {

struct Corner : promo_test::Promo {
  void SetUp() override {
    Promo::SetUp();
    stage::Paths::reset();
    stage::Assets::clear();
    rhymes::registerRhymeTypes();
    rhymes::registerShellTypes();
    rhymes::registerPluginTypes();
    rhymes::registerSceneTypes();
    stage::buildConfig().loadFile(stage::Paths::streamingAssetsDir() / "config.json");
    stage::buildConfig().set("net.contentServer", server.url(""));
    stage::resetDevice();
    ButtonIconScript::interstitialAdsShowing = ButtonIconScript::interstitialAdsShown = ButtonIconScript::showview = false;
    ASSERT_TRUE(world.loadBuildList(stage::Paths::streamingAssetsDir() / "scenes" / "build.json"));
    catalogue("<NumberOfApps>2</NumberOfApps><NumberOfBGApps>2</NumberOfBGApps><NumberOfBannerApps>2</NumberOfBannerApps>"
              "<NurseryRhymes><i>bg.png</i><c>200,100,0</c></NurseryRhymes>" +
              entry("app1", "Owl") + entry("app2", "NurseryRhymes") + entry("banner1", "Bee", "banner.png") +
              entry("banner2", "NurseryRhymes") + interstitial(1, "NurseryRhymes") + interstitial(2, "Fox"));
  }
  void TearDown() override {
    rhymes::backgroundMusic::instance.reset();
    stage::buildConfig().loadFile(stage::Paths::streamingAssetsDir() / "config.json");
    Promo::TearDown();
    stage::Assets::clear();
  }
  void open(const std::string& scene, int frames = 3) {
    world.setScreenSize({1920, 1080});
    stage::setScreenSize(1920, 1080);
    world.loadScene(scene);
    world.runFrames(frames);
  }
  // An object of the canvas by path, inactive ones included.
  static stage::SceneObject* node(const std::string& path) {
    stage::SceneObject* canvas = stage::find("Canvas");
    if (!canvas || path.rfind("Canvas/", 0) != 0) return stage::find(path);
    stage::Transform* t = canvas->transform().find(path.substr(7));
    return t ? &t->object() : nullptr;
  }
  template <class T>
  T* at(const std::string& path) {
    stage::SceneObject* o = node(path);
    EXPECT_NE(o, nullptr) << path;
    return o ? o->getComponent<T>() : nullptr;
  }
  ButtonIconScript& corner() { return *at<ButtonIconScript>("Canvas/XmlCanvas"); }
  // Runs simulated seconds, then lets the transfers under way finish.
  void runSeconds(double s) {
    world.runSeconds(s);
    world.runUntil([] { return stage::WebRequest::activeCount() == 0; }, 5000);
    world.runFrames(2);
  }
  bool waitFor(const std::function<bool()>& pred, int frames = 3000) { return world.runUntil(pred, frames); }
  // Home, until its first icon shows, then home again: the interstitial is up.
  void homeTwice() {
    open("HomeScreenScene");
    ASSERT_TRUE(waitFor([&] { return XmlDownloaderVellScript::instance &&
                                     XmlDownloaderVellScript::instance->interstialImgDownloaded(); })) << log.dump();
    open("HomeScreenScene");
    ASSERT_TRUE(ButtonIconScript::interstitialAdsShowing) << log.dump();
  }
};

TEST_F(Corner, TheIconRotatesEveryFiveSecondsWithTheCataloguesTextAndColour) {
  stage::setPlatform(stage::RuntimePlatform::IPhonePlayer);
  open("HomeScreenScene");
  ASSERT_TRUE(waitFor([&] { return log.count("Icon img downloaded") >= 1; })) << log.dump();
  EXPECT_EQ(XmlDownloaderVellScript::instance->catalogueSource(), "server");
  EXPECT_EQ(corner().clickableLink, "https://store.example/Owl?id=1");
  auto* label = at<stage::Text>("Canvas/XmlCanvas/PromoButton/Label");
  EXPECT_EQ(label->text, "Play Owl");
  EXPECT_NEAR(label->color.r, 200 / 255.0f, 1e-4);
  EXPECT_TRUE(node("Canvas/XmlCanvas/PromoButton/Icon")->activeInHierarchy());
  const int first = log.count("Icon Downloaded");
  runSeconds(10.05);
  EXPECT_EQ(log.count("Icon Downloaded") - first, 2) << "one pick every five seconds";
  EXPECT_FALSE(ButtonIconScript::interstitialAdsShowing) << "the first visit never shows the interstitial";
}

TEST_F(Corner, WithoutAContentServerTheCornerShowsThePackagedPromotions) {
  stage::buildConfig().set("net.contentServer", "");
  stage::setPlatform(stage::RuntimePlatform::IPhonePlayer);
  open("HomeScreenScene");
  ASSERT_TRUE(waitFor([&] { return log.contains("Icon img downloaded"); })) << log.dump();
  EXPECT_EQ(XmlDownloaderVellScript::instance->catalogueSource(), "packaged");
  EXPECT_FALSE(log.contains("Showing default img")) << log.dump();
  EXPECT_NE(corner().clickableLink, XmlDownloaderVellScript::defaultStoreAddress());
  EXPECT_NE(at<stage::Text>("Canvas/XmlCanvas/PromoButton/Label")->text, "Rhymes");
}

TEST_F(Corner, ASlowConnectionShowsTheDefaults) {
  stagetest::FaultServer slow;
  stage::WebRequest::limits().lowSpeedSeconds = 2;
  catalogue("<NumberOfApps>1</NumberOfApps><NumberOfBGApps>0</NumberOfBGApps><NumberOfBannerApps>0</NumberOfBannerApps>"
            "<NurseryRhymes><i>bg.png</i><c>1,2,3</c></NurseryRhymes>" + entry("app1", "Owl", slow.url("/trickle")));
  stage::setPlatform(stage::RuntimePlatform::Android);
  open("HomeScreenScene");
  ASSERT_TRUE(waitFor([&] { return log.contains("Showing default img"); }, 100000)) << log.dump();
  stage::WebRequest::limits() = stage::NetLimits{};
  EXPECT_EQ(at<stage::Text>("Canvas/XmlCanvas/PromoButton/Label")->text, "Rhymes");
  EXPECT_EQ(corner().clickableLink, stage::buildConfig().getString("promo.defaultStore.android"));
  EXPECT_EQ(at<stage::Image>("Canvas/XmlCanvas/PromoButton/Icon")->sprite.asset, corner().defaultIcon.asset);
}

TEST_F(Corner, OnAndroidATapOpensNothingAndShowsNoGateTheInterstitialStillCloses) {
  stage::setPlatform(stage::RuntimePlatform::Android);
  homeTwice();
  corner().ButtonClicked();
  EXPECT_FALSE(node("Canvas/XmlCanvas/PromoGate")->activeSelf());
  corner().InterstialAdClickedOrClosed(true);
  EXPECT_FALSE(node("Canvas/XmlCanvas/PromoGate")->activeSelf());
  EXPECT_TRUE(stage::openedUrls().empty());
  EXPECT_FALSE(XmlDownloaderVellScript::instance->isLoadingInterstialAd);
  runSeconds(1.1);
  EXPECT_FALSE(ButtonIconScript::interstitialAdsShowing);
  EXPECT_FALSE(node("Canvas/XmlCanvas/HouseInterstitial")->activeSelf());
  EXPECT_TRUE(node("Canvas/XmlCanvas/PromoButton")->activeSelf());
  open("HomeScreenScene");
  EXPECT_FALSE(ButtonIconScript::interstitialAdsShowing) << "shown once per run";
}

TEST_F(Corner, TheGateIgnoresOneCharacterClearsAWrongAnswerAndOpensTheCampaignAddress) {
  stage::setPlatform(stage::RuntimePlatform::IPhonePlayer);
  homeTwice();
  ButtonIconScript& c = corner();
  // The interstitial's picture: the gate, then its address with the big-banner campaign.
  world.tap({960, 540});
  world.runFrames(1);
  stage::SceneObject* gate = node("Canvas/XmlCanvas/PromoGate");
  ASSERT_TRUE(gate->activeSelf()) << log.dump();
  auto* field = at<stage::InputField>("Canvas/XmlCanvas/PromoGate/Card/Answer");
  const std::string q = at<stage::Text>("Canvas/XmlCanvas/PromoGate/Card/Question")->text;
  const int a = std::stoi(q), b = std::stoi(q.substr(q.find('+') + 1));
  EXPECT_EQ(q, std::to_string(a) + " + " + std::to_string(b) + " =");
  EXPECT_TRUE(a >= 10 && a <= 19 && b >= 0 && b <= 9) << q;
  EXPECT_EQ(c.parental_result, a + b);
  field->setText("1");
  c.parental_Submit();
  EXPECT_TRUE(gate->activeSelf());
  EXPECT_EQ(field->text, "1") << "one character is ignored";
  const std::string wrong = std::to_string(c.parental_result == 99 ? 98 : (c.parental_result + 1) % 90 + 10);
  field->setText(wrong);
  c.parental_Submit();
  EXPECT_TRUE(gate->activeSelf());
  EXPECT_EQ(field->text, "") << "a wrong answer clears the field";
  EXPECT_EQ(at<stage::Text>("Canvas/XmlCanvas/PromoGate/Card/Question")->text, q) << "the same question";
  EXPECT_TRUE(stage::openedUrls().empty());
  field->setText(std::to_string(c.parental_result));
  c.parental_Submit();
  EXPECT_FALSE(gate->activeSelf());
  ASSERT_EQ(stage::openedUrls().size(), 1u);
  EXPECT_EQ(stage::openedUrls()[0], "https://store.example/Fox?id=2&ct=BigBanner-NurseryRhymes&mt=8");

  // The icon after the fade: the small-icon campaign.
  runSeconds(1.5);
  ASSERT_TRUE(waitFor([&] { return c.clickableLink.find("Owl") != std::string::npos; }));
  c.ButtonClicked();
  field->setText(std::to_string(c.parental_result));
  c.parental_Submit();
  ASSERT_EQ(stage::openedUrls().size(), 2u);
  EXPECT_EQ(stage::openedUrls()[1], "https://store.example/Owl?id=1&ct=SmallIcon-NurseryRhymes&mt=8");
}

TEST_F(Corner, TheMenuBannerRotatesEveryTenSecondsAndEachExtraScheduleAddsOne) {
  stage::setPlatform(stage::RuntimePlatform::IPhonePlayer);
  open("HomeScreenScene");
  ASSERT_TRUE(waitFor([&] { return XmlDownloaderVellScript::instance->maDocument != nullptr; }));
  // The corner's first rotation step may have started a second catalogue download; let it end
  // here, or its late notice gives the menu's banner an extra pick.
  ASSERT_TRUE(waitFor([] { return stage::WebRequest::activeCount() == 0; }));
  open("RhymeSetScene");
  BannerAdsScript& b = *at<BannerAdsScript>("Canvas/BannerAds");
  ASSERT_TRUE(waitFor([&] { return b.shownCount() >= 1; })) << log.dump();
  ASSERT_EQ(b.shownCount(), 1) << log.dump();
  EXPECT_EQ(b.bannerLink, "https://store.example/Bee?id=1");
  EXPECT_FALSE(node("Canvas/BannerAds/TopFrame")->activeSelf());
  EXPECT_TRUE(node("Canvas/BannerAds/BottomFrame")->activeSelf());
  EXPECT_EQ(at<stage::Image>("Canvas/BannerAds/TopFrame/Picture")->sprite.asset,
            at<stage::Image>("Canvas/BannerAds/BottomFrame/Picture")->sprite.asset) << "both pictures get each sprite";
  EXPECT_NEAR(at<stage::Image>("Canvas/BannerAds/BottomFrame")->color.a, 0.6f, 1e-6);
  runSeconds(9.0);
  EXPECT_EQ(b.shownCount(), 1);
  runSeconds(1.2);
  EXPECT_EQ(b.shownCount(), 2) << "every ten seconds";
  b.DisplayBannerAds();
  runSeconds(0.5);
  EXPECT_EQ(b.shownCount(), 3) << "the extra schedule's first step after 0.1 s";
  runSeconds(10);
  EXPECT_EQ(b.shownCount(), 5) << "then both every 10 s";
  b.HideBannerAds();
  runSeconds(20);
  EXPECT_EQ(b.shownCount(), 5) << "hidden: both stop";

  b.BannerAdsClicked();
  auto* field = at<stage::InputField>("Canvas/BannerAds/PromoGate/Card/Answer");
  field->setText(std::to_string(b.parental_result));
  b.parental_Submit();
  ASSERT_EQ(stage::openedUrls().size(), 1u);
  EXPECT_EQ(stage::openedUrls()[0], "https://store.example/Bee?id=1&ct=SmallBannerAds-NurseryRhymes&mt=8");
  stage::setPlatform(stage::RuntimePlatform::Android);
  b.BannerAdsClicked();
  EXPECT_FALSE(node("Canvas/BannerAds/PromoGate")->activeSelf());
  EXPECT_EQ(stage::openedUrls().size(), 1u);
}

TEST_F(Corner, TheKeypadTypesErasesAndClearsAndTheGateJudgesWhatItTyped) {
  stage::setPlatform(stage::RuntimePlatform::IPhonePlayer);
  open("HomeScreenScene");
  ASSERT_TRUE(waitFor([&] { return XmlDownloaderVellScript::instance->maDocument != nullptr; }));
  open("RhymeSetScene");
  BannerAdsScript& b = *at<BannerAdsScript>("Canvas/BannerAds");
  ASSERT_TRUE(waitFor([&] { return b.shownCount() >= 1; })) << log.dump();
  const std::string gate = "Canvas/BannerAds/PromoGate";
  auto press = [&](const std::string& key) {
    auto* button = at<stage::Button>(gate + "/Card/" + key);
    ASSERT_NE(button, nullptr) << key;
    button->click();
    world.runFrames(1);
  };
  auto* field = at<stage::InputField>(gate + "/Card/Answer");
  auto typed = [&] { return field->text; };
  auto pressDigits = [&](int n) {
    for (char c : std::to_string(n)) press(std::string("Key") + c);
  };

  b.BannerAdsClicked();
  world.runFrames(1);
  ASSERT_TRUE(node(gate)->activeSelf());
  const int right = b.parental_result;
  const int wrong = right == 10 ? 11 : right - 1;

  struct Step {
    std::vector<std::string> keys;
    std::string typed;
  };
  const Step editing[] = {
      {{"Key1"}, "1"},
      {{"Key2", "Key3"}, "12"},  // the field keeps two digits
      {{"Erase"}, "1"},
      {{"Erase", "Erase"}, ""},  // erasing nothing is harmless
      {{"Key9", "Key0", "Clear"}, ""},
  };
  for (const Step& s : editing) {
    for (const std::string& k : s.keys) press(k);
    EXPECT_EQ(typed(), s.typed) << s.keys.back();
  }

  press("Key" + std::to_string(right / 10));
  press("Submit");
  EXPECT_TRUE(node(gate)->activeSelf());
  EXPECT_EQ(typed(), std::to_string(right / 10)) << "one digit is ignored";
  press("Clear");
  pressDigits(wrong);
  press("Submit");
  EXPECT_TRUE(node(gate)->activeSelf());
  EXPECT_EQ(typed(), "") << "a wrong answer clears the field";
  EXPECT_EQ(b.parental_result, right) << "the same question";
  EXPECT_TRUE(stage::openedUrls().empty());

  pressDigits(right);
  press("Submit");
  EXPECT_FALSE(node(gate)->activeSelf());
  EXPECT_EQ(stage::openedUrls(), std::vector<std::string>{"https://store.example/Bee?id=1&ct=SmallBannerAds-NurseryRhymes&mt=8"});
  EXPECT_TRUE(world.findObjectsOfType<TorvaPlugin::UI::Parentalgate::ParentalGate>().empty())
      << "the sum question was the gate: no second one, even with every exit gated";
}

// The home screen variant at build index 0, as a build that ships it as its home screen would.
struct Variant : Corner {
  void SetUp() override {
    Corner::SetUp();
    std::vector<stage::SceneEntry> list = world.buildList();
    list.insert(list.begin(), {"HomeScreenVariant", "scenes/HomeScreenVariant.json"});
    world.setBuildList(std::move(list));
  }
  void back() {
    world.input().keyDown(stage::KeyCode::Escape);
    world.runFrames(1);
    world.input().keyUp(stage::KeyCode::Escape);
    world.runFrames(2);
  }
  bool shown(const std::string& path) { return node(path) && node(path)->activeInHierarchy(); }
  rhymes::NewBehaviourScript& variant() { return *stage::find("HomeScreen")->getComponent<rhymes::NewBehaviourScript>(); }
};

TEST_F(Variant, BackClosesTheHouseInterstitialFirstAndOnlyThenAsksToLeave) {
  stage::setPlatform(stage::RuntimePlatform::IPhonePlayer);
  open("HomeScreenVariant");
  ASSERT_TRUE(waitFor([&] { return XmlDownloaderVellScript::instance->interstialImgDownloaded(); })) << log.dump();
  open("HomeScreenVariant");
  ASSERT_TRUE(ButtonIconScript::interstitialAdsShowing) << log.dump();

  back();
  EXPECT_FALSE(corner().showAd()) << "Back closes the interstitial";
  EXPECT_FALSE(shown("Canvas/ExitPanel")) << "and does not ask to leave yet";
  EXPECT_TRUE(stage::openedUrls().empty());
  EXPECT_FALSE(XmlDownloaderVellScript::instance->isLoadingInterstialAd);
  runSeconds(1.2);
  EXPECT_FALSE(ButtonIconScript::interstitialAdsShowing);
  EXPECT_FALSE(shown("Canvas/ExitPanel")) << "no exit panel by itself after the fade";

  back();
  EXPECT_TRUE(shown("Canvas/ExitPanel"));
  EXPECT_TRUE(variant().exited);
  back();  // a second Back does not stack it
  EXPECT_TRUE(shown("Canvas/ExitPanel"));
  at<stage::Button>("Canvas/ExitPanel/Card/ExitNoButton")->click();
  world.runFrames(2);
  EXPECT_FALSE(shown("Canvas/ExitPanel"));
  EXPECT_FALSE(variant().exited);
}

TEST_F(Variant, PlaySwapsTheCornerForTheBannerAndBackReturnsToTheTitle) {
  stage::setPlatform(stage::RuntimePlatform::IPhonePlayer);
  open("HomeScreenVariant");
  ASSERT_TRUE(waitFor([&] { return XmlDownloaderVellScript::instance->maDocument != nullptr; }));
  EXPECT_TRUE(shown("Canvas/XmlCanvas"));
  EXPECT_FALSE(shown("Canvas/BannerAds"));
  EXPECT_FALSE(shown("Canvas/HomeBackButton"));

  at<stage::Button>("Canvas/PlayButton")->click();
  world.runFrames(2);
  EXPECT_TRUE(rhymes::NewBehaviourScript::isplaybtnclicked);
  EXPECT_FALSE(shown("Canvas/XmlCanvas"));
  EXPECT_FALSE(shown("Canvas/PlayButton"));
  EXPECT_TRUE(shown("Canvas/HomeBackButton"));
  EXPECT_TRUE(shown("Canvas/BannerAds"));
  BannerAdsScript& b = *at<BannerAdsScript>("Canvas/BannerAds");
  ASSERT_TRUE(waitFor([&] { return b.shownCount() >= 1; })) << log.dump();
  EXPECT_EQ(b.bannerLink, "https://store.example/Bee?id=1");

  back();  // the played state: Back is the title state again, not the exit panel
  world.runFrames(2);
  EXPECT_EQ(world.activeSceneIndex(), 0);
  EXPECT_FALSE(rhymes::NewBehaviourScript::isplaybtnclicked);
  EXPECT_TRUE(shown("Canvas/XmlCanvas"));
  EXPECT_FALSE(shown("Canvas/BannerAds"));
  EXPECT_FALSE(shown("Canvas/ExitPanel"));

  at<stage::Button>("Canvas/PlayButton")->click();
  world.runFrames(2);
  at<stage::Button>("Canvas/HomeBackButton")->click();
  world.runFrames(3);
  EXPECT_TRUE(shown("Canvas/PlayButton")) << "its back button as well";
}

}  // namespace
