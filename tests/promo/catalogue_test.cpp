// The promotion catalogue: read by position, first element of a tag only, picks that never
// name this app, the interstitial's previous pick, bad entries skipped, the packaged copy.
#include <set>

#include "engine/core/config.h"

#include "tests/promo/promo_fixture.h"

using promo_test::entry;
using promo_test::interstitial;
using rhymes::XmlDownloaderVellScript;

namespace {

struct Catalogue : promo_test::Promo {};

TEST_F(Catalogue, ValuesAreReadByPositionPastWhitespaceAndCommentsFirstTagOnly) {
  // Child names are not read; blank text and comments between children do not count.
  catalogue(
      "<NumberOfApps>\n  <!-- one app -->\n  <v> 1 </v>\n</NumberOfApps>\n"
      "<NumberOfBGApps><v>0</v></NumberOfBGApps><NumberOfBannerApps><v>0</v></NumberOfBannerApps>\n"
      "<Rhymes>\n  <first>bg.png</first>\n  <!-- colour -->\n  <second>10, 20,30</second>\n</Rhymes>\n"
      "<app1>\n   <zz>icon.png</zz>\n <!-- x -->  <yy>market://details?id=Owl</yy>\n"
      "   <xx>https://store.example/Owl?id=1</xx>\n   <ww>Hoot with Owl</ww>\n   <vv>Owl</vv>\n</app1>\n"
      "<NumberOfApps><v>7</v></NumberOfApps>\n" + entry("app1", "Later"));
  stage::setPlatform(stage::RuntimePlatform::IPhonePlayer);
  auto& d = downloader();
  ASSERT_TRUE(loadCatalogue(d));
  EXPECT_EQ(d.totalNumbOfAppsAvaialbeInXML, 1) << "the first NumberOfApps only";
  ASSERT_TRUE(world.runUntil([&] { return d.bgImgSprite != nullptr; }, 20000));
  for (int i = 0; i < 3; ++i) {
    Icon icon = pickIcon(d);
    ASSERT_TRUE(icon.called) << log.dump();
    EXPECT_EQ(icon.url, "https://store.example/Owl?id=1") << "child 2 off Android, from the first app1";
    ASSERT_TRUE(icon.list);
    EXPECT_EQ(*icon.list, (std::vector<std::string>{"Hoot with Owl", "10", "20", "30"}));
    ASSERT_TRUE(icon.sprite);
    EXPECT_EQ(icon.sprite->w, 4);
    EXPECT_EQ(icon.bg, d.bgImgSprite);
  }
  stage::setPlatform(stage::RuntimePlatform::Android);
  EXPECT_EQ(pickIcon(d).url, "market://details?id=Owl") << "child 1 on Android";
}

TEST_F(Catalogue, PicksNeverNameThisAppButMayRepeat) {
  catalogue("<NumberOfApps>3</NumberOfApps><NumberOfBGApps>0</NumberOfBGApps>"
            "<NumberOfBannerApps>3</NumberOfBannerApps>\n" +
            entry("app1", "Owl") + entry("app2", "Rhymes") + entry("app3", "Fox") + entry("banner1", "Rhymes") +
            entry("banner2", "Bee", "banner.png") + entry("banner3", "Cat", "banner.png"));
  auto& d = downloader();
  ASSERT_TRUE(loadCatalogue(d));
  EXPECT_FALSE(d.isBgImgPresent) << "no element tagged Rhymes";
  std::multiset<std::string> icons, banners;
  bool repeated = false;
  std::string last;
  for (int i = 0; i < 30; ++i) {
    Icon icon = pickIcon(d);
    ASSERT_TRUE(icon.called);
    EXPECT_FALSE(icon.list) << "without this app's element there is no text list";
    repeated |= icon.url == last;
    last = icon.url;
    icons.insert(icon.url);
    stage::SceneObject* c = world.createObject("BannerCaller");
    std::string url;
    auto h = c->addComponent<stage_test::Probe>()->startTask(d.DownloadBanner([&](auto, auto u, auto) { url = u; }));
    ASSERT_TRUE(world.runUntil([&] { return !world.isTaskRunning(h); }, 20000));
    banners.insert(url);
    stage::destroy(c);
  }
  EXPECT_EQ(icons.count("market://details?id=Rhymes"), 0u);
  EXPECT_GT(icons.count("market://details?id=Owl"), 0u);
  EXPECT_GT(icons.count("market://details?id=Fox"), 0u);
  EXPECT_TRUE(repeated) << "the previous icon pick is not excluded";
  EXPECT_EQ(banners.count("market://details?id=Rhymes"), 0u);
  EXPECT_EQ(banners.size(), 30u);
}

TEST_F(Catalogue, InterstitialsSkipThisAppAndThePreviousPickAndGiveUpWhenNothingIsLeft) {
  catalogue("<NumberOfApps>0</NumberOfApps><NumberOfBGApps>3</NumberOfBGApps><NumberOfBannerApps>0</NumberOfBannerApps>\n" +
            interstitial(1, "Owl") + interstitial(2, "Rhymes") + interstitial(3, "Fox"));
  stage::setPlatform(stage::RuntimePlatform::IPhonePlayer);
  auto& d = downloader();
  std::vector<bool> loaded;
  XmlDownloaderVellScript::finishedLoading.subscribe([&](bool ok) { loaded.push_back(ok); });
  ASSERT_TRUE(loadCatalogue(d));  // raises LoadInterstialAd itself
  std::vector<int> picks;
  for (int i = 0; i < 12; ++i) {
    ASSERT_TRUE(world.runUntilWithin([&] { return loaded.size() == static_cast<std::size_t>(i + 1); }, 60)) << log.dump();
    ASSERT_TRUE(loaded.back());
    picks.push_back(d.currentInterstialAdNumb);
    EXPECT_TRUE(d.interstialImgDownloaded());
    ASSERT_TRUE(d.interstialImg() && d.interstialImg2());
    EXPECT_NE(d.interstialImg(), d.interstialImg2()) << "two sprites over one texture";
    EXPECT_EQ(d.interstialImg()->texture, d.interstialImg2()->texture);
    d.LoadInterstialAd();
    EXPECT_TRUE(log.contains("isLoadingInterstialAd=True")) << "no second download before a reset";
    d.AdClickedOrCloseBtnClicked(false);
    d.LoadInterstialAd();
  }
  for (std::size_t i = 0; i < picks.size(); ++i) {
    EXPECT_NE(picks[i], 1) << "entry 2 is this app";
    if (i) {
      EXPECT_NE(picks[i], picks[i - 1]) << "never the previous pick";
    }
  }

  // Only one entry qualifies and it was the previous pick: the pick gives up, nothing stalls.
  catalogue("<NumberOfApps>0</NumberOfApps><NumberOfBGApps>2</NumberOfBGApps><NumberOfBannerApps>0</NumberOfBannerApps>\n" +
            interstitial(1, "Rhymes") + interstitial(2, "Owl"));
  XmlDownloaderVellScript::instance = nullptr;
  auto& second = downloader();
  loaded.clear();
  ASSERT_TRUE(loadCatalogue(second));
  ASSERT_TRUE(world.runUntilWithin([&] { return loaded.size() == 1; }, 60));
  EXPECT_TRUE(loaded[0]);
  EXPECT_EQ(second.currentInterstialAdNumb, 1);
  second.AdClickedOrCloseBtnClicked(false);
  log.clear();
  second.LoadInterstialAd();
  ASSERT_TRUE(world.runUntil([&] { return loaded.size() == 2; }, 200));
  EXPECT_FALSE(loaded[1]);
  EXPECT_FALSE(second.interstialImgDownloaded());
  EXPECT_TRUE(log.contains("no IntstialApp entry to show"));
}

TEST_F(Catalogue, TheInterstitialPictureFollowsTheDevicesLayout) {
  catalogue("<NumberOfApps>0</NumberOfApps><NumberOfBGApps>1</NumberOfBGApps><NumberOfBannerApps>0</NumberOfBannerApps>\n" +
            interstitial(1, "Owl"));
  struct Case {
    stage::RuntimePlatform platform;
    const char* model;
    const char* picture;  // phone.png is the phone layout's child, wide.png the tablet's
    bool tablet;
    const char* store;
  };
  const Case cases[] = {
      {stage::RuntimePlatform::IPhonePlayer, "iPad13,1", "wide.png", true, "https://store.example/Owl?id=2"},
      {stage::RuntimePlatform::IPhonePlayer, "iPhone14,2", "phone.png", false, "https://store.example/Owl?id=2"},
      {stage::RuntimePlatform::Android, "iPad-like tablet", "wide.png", false, "market://details?id=Owl"},
      {stage::RuntimePlatform::Other, "Desktop", "wide.png", false, "https://store.example/Owl?id=2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.model);
    stage::buildConfig().set("device.model", c.model);
    stage::resetDevice();
    stage::setPlatform(c.platform);
    XmlDownloaderVellScript::instance = nullptr;
    XmlDownloaderVellScript::interstitial_ipad = !c.tablet;
    auto& d = downloader();
    bool done = false;
    auto id = XmlDownloaderVellScript::finishedLoading.subscribe([&](bool) { done = true; });
    ASSERT_TRUE(loadCatalogue(d));
    ASSERT_TRUE(world.runUntil([&] { return done; }, 20000)) << log.dump();
    XmlDownloaderVellScript::finishedLoading.unsubscribe(id);
    ASSERT_TRUE(d.interstialImg()) << log.dump();
    EXPECT_NE(d.interstialImg()->name.find(c.picture), std::string::npos) << d.interstialImg()->name;
    EXPECT_EQ(XmlDownloaderVellScript::interstitial_ipad, c.tablet);
    EXPECT_EQ(d.interstialClickableURL, c.store);
    stage::destroy(d.gameObject());
    world.runFrames(1);
  }
  stage::buildConfig().clear();
}

TEST_F(Catalogue, BadCountsEntriesColoursAndPicturesAreSkippedWithALogLine) {
  struct Case {
    const char* what;
    std::string body;
    bool callsBack;       // an icon callback comes
    bool withPicture;     // ... carrying a picture
    const char* logged;
  };
  const std::string counts = "<NumberOfBGApps>0</NumberOfBGApps><NumberOfBannerApps>0</NumberOfBannerApps>";
  const std::string own = "<Rhymes><i>bg.png</i><c>1,2,3</c></Rhymes>";
  const Case cases[] = {
      {"count above the entries", "<NumberOfApps>2</NumberOfApps>" + counts + own + entry("app1", "Rhymes"), true,
       false, "no entry app2"},
      {"negative count", "<NumberOfApps>-2</NumberOfApps>" + counts + own + entry("app1", "Owl"), true, false,
       "is not a count"},
      {"count not a number", "<NumberOfApps>two</NumberOfApps>" + counts + own + entry("app1", "Owl"), true, false,
       "is not a count"},
      {"no count at all", counts + own + entry("app1", "Owl"), true, false, "no NumberOfApps"},
      {"missing children", "<NumberOfApps>1</NumberOfApps>" + counts + own + "<app1><i>icon.png</i><a>x</a></app1>",
       true, false, "has 2 of 5 values"},
      {"short colour", "<NumberOfApps>1</NumberOfApps>" + counts + "<Rhymes><i>bg.png</i><c>1,2</c></Rhymes>" +
                           entry("app1", "Owl"),
       true, true, "is not red, green, blue"},
      {"picture that does not decode", "<NumberOfApps>1</NumberOfApps>" + counts + own + entry("app1", "Owl", "broken.png"),
       true, false, "Error while downloading icon Img"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    catalogue(c.body);
    XmlDownloaderVellScript::instance = nullptr;
    log.clear();
    auto& d = downloader();
    ASSERT_TRUE(loadCatalogue(d));
    Icon icon = pickIcon(d);
    EXPECT_EQ(icon.called, c.callsBack);
    EXPECT_EQ(icon.sprite != nullptr, c.withPicture);
    if (!c.withPicture) {
      EXPECT_EQ(icon.url, "") << "an empty pick means the defaults";
    }
    if (std::string(c.what) == "short colour") {
      EXPECT_FALSE(icon.list) << "no text without a full colour";
    }
    EXPECT_TRUE(log.contains(c.logged)) << log.dump();
  }
}

TEST_F(Catalogue, AFailedDownloadFallsBackToThePackagedCopyThenToNothing) {
  catalogue("<NumberOfApps>1</NumberOfApps>" + entry("app1", "Owl"));
  // The packaged copy is the shipped one in the assets folder.
  auto& packaged = downloader("Promo/catalogue.xml");
  packaged.urlOf_XML = server.url("/promo/none.xml");
  ASSERT_TRUE(loadCatalogue(packaged)) << log.dump();
  EXPECT_EQ(packaged.catalogueSource(), "packaged");
  EXPECT_TRUE(log.contains("Error while download XML"));
  EXPECT_GE(packaged.totalNumbOfAppsAvaialbeInXML, 6);
  Icon icon = pickIcon(packaged);
  ASSERT_TRUE(icon.sprite) << "the packaged pictures load from the assets folder: " << log.dump();

  XmlDownloaderVellScript::instance = nullptr;
  auto& none = downloader("");
  none.urlOf_XML = server.url("/promo/none.xml");
  EXPECT_FALSE(loadCatalogue(none));
  EXPECT_EQ(none.maDocument, nullptr);
  const int before = log.count("Downloading xml from server");
  Icon again = pickIcon(none);
  EXPECT_FALSE(again.called) << "without a document a pick only starts a new download";
  world.runFrames(3);
  EXPECT_EQ(log.count("Downloading xml from server"), before + 1);
}

TEST_F(Catalogue, TheInterstitialAddressCarriesTheCampaignOffAndroidAndNothingOpensOnAndroid) {
  auto& d = downloader();
  d.interstialClickableURL = "https://store.example/Owl?id=2";
  stage::setPlatform(stage::RuntimePlatform::Android);
  d.isLoadingInterstialAd = true;
  d.AdClickedOrCloseBtnClicked(true);
  EXPECT_TRUE(stage::openedUrls().empty());
  EXPECT_FALSE(d.isLoadingInterstialAd) << "the state is reset on Android too";
  stage::setPlatform(stage::RuntimePlatform::IPhonePlayer);
  d.AdClickedOrCloseBtnClicked(true);
  ASSERT_EQ(stage::openedUrls().size(), 1u);
  EXPECT_EQ(stage::openedUrls()[0], "https://store.example/Owl?id=2&ct=BigBanner-NurseryRhymes&mt=8");
  d.interstialClickableURL = "javascript:alert(1)";
  d.NavigateToInterstitialUrl();
  EXPECT_EQ(stage::openedUrls().size(), 1u) << "the allow-list refuses other schemes";
}

}  // namespace
