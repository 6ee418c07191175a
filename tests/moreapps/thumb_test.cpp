// The more-apps thumbnail against the content server: the versioned cache on disk, the weighted
// rotation, the page's links closing the web view and the parental question before a store.
#include <httplib.h>

#include <algorithm>
#include <map>
#include <chrono>
#include <thread>

#include "engine/core/world.h"
#include "engine/ui/button.h"
#include "engine/ui/canvas.h"
#include "engine/ui/graphic.h"
#include "engine/ui/rect_transform.h"
#include "plugin/ui/ParentalGate.h"
#include "tests/moreapps/moreapps_fixture.h"

using moreapps_test::img;
using moreapps_test::load;
using moreapps_test::readAll;
using moreapps_test::settle;
using moreapps_test::waitFor;
using TorvaPlugin::PluginManager;
using TorvaPlugin::MoreApps::MoreAppsThumb;
namespace bridge = TorvaPlugin::Bridge;
namespace pg = TorvaPlugin::UI::Parentalgate;
namespace fs = std::filesystem;

namespace {

// The tests take the thumbnail service through whole runs of the app against local servers and
// check what it requested, stored, showed and opened. A run starts with startRoot or nextRun,
// which wait for the catalogue; DisplayMoreAppsThumb then puts up the button, a tap opens the
// page, and navigateWebView plays the links followed there. Requests and delays move on only while
// the world runs frames, so waits separate the steps. Two small servers supply a download that
// breaks off and a picture that comes late.
struct Thumb : moreapps_test::MoreApps {
  // Shows the thumbnail on the scene's canvas and runs until its picture is up.
  MoreAppsThumb& shown() {
    MoreAppsThumb& t = startRoot();
    t.DisplayMoreAppsThumb(nullptr, 0);
    // The button can exist before its picture has arrived, so both are tested, the button first
    // because the image is only looked at once there is one.
    EXPECT_TRUE(waitFor(world, [&] { return t.moreAppButton && t.moreAppButtonImage->enabled(); })) << log.dump();
    return t;
  }
  // The picture the thumbnail shows ("a.png", ...), once the display after a close has run.
  std::string picture(MoreAppsThumb& t) {
    // A close asks for the picture again, so open requests must end and two more frames pass
    // before the image tells anything. An empty result means that no picture is showing.
    EXPECT_TRUE(settle(world));
    world.runFrames(2);
    if (!t.moreAppButtonImage || !t.moreAppButtonImage->enabled() || !t.moreAppButtonImage->sprite) return "";
    const std::string& name = t.moreAppButtonImage->sprite->name;
    // A sprite name ending in "/moreapps/b.png" gives "b.png". Without a slash, npos + 1 wraps to
    // 0 and the whole name is returned.
    return name.substr(name.rfind('/') + 1);
  }
  // A tap on the thumbnail, then the page's back link.
  void tapAndGoBack(MoreAppsThumb& t) {
    t.moreAppButtonComp->click();
    std::string why;
    // A failed ASSERT leaves only this helper, not the test that called it.
    ASSERT_TRUE(bridge::navigateWebView(server.url("/moreapps/back"), why)) << why;
    ASSERT_TRUE(waitFor(world, [&] { return t.moreAppButtonImage->enabled(); })) << "shown again";
  }
  // Null means that no gate was found, which the tests read as no question having been asked.
  pg::ParentalGate* gate() {
    auto gates = world.findObjectsOfType<pg::ParentalGate>();
    return gates.empty() ? nullptr : gates.front();
  }
};

// Serves a version text and a catalogue that is cut short: it announces more than it sends.
struct CutServer {
  // The version text "2" differs from the "1" stored by the first run, which is what makes the
  // service ask for the catalogue at all.
  CutServer() {
    server.Get("/versionInfo/Lumbly_Android.txt", [](const httplib::Request&, httplib::Response& res) {
      res.set_content("2", "text/plain");
    });
    server.Get("/xmlForThumbs/Lumbly_Android.xml", [](const httplib::Request&, httplib::Response& res) {
      // 5000 bytes are announced but only one short piece is written, without the closing LOAD
      // tag. Returning false then ends the transfer, so the client sees a broken download and not
      // a short but complete one.
      res.set_content_provider(5000, "text/xml", [](std::size_t offset, std::size_t, httplib::DataSink& sink) {
        if (offset > 0) return false;
        const std::string part = "<?xml version=\"1.0\"?>\n<LOAD>\n<Img priority=\"1\" scale=\"0.2\" Imagelink=\"x\"/>\n";
        sink.write(part.data(), part.size());
        return false;  // and the connection closes
      });
    });
    port = server.bind_to_any_port("127.0.0.1");
    // listen_after_bind blocks, so it gets a thread of its own. The constructor returns only once
    // the server is running, so the first request finds it listening.
    thread = std::thread([this] { server.listen_after_bind(); });
    while (!server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ~CutServer() {
    // Stopping makes listen_after_bind return, so the join can finish. Destroying a thread that is
    // still joinable would end the process.
    server.stop();
    thread.join();
  }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port); }
  httplib::Server server;
  std::thread thread;
  int port = 0;
};

}  // namespace

TEST_F(Thumb, TheFirstRunFillsTheCacheAndTheNextRunWithTheSameVersionReadsOnlyTheCache) {
  MoreAppsThumb& first = startRoot();
  EXPECT_EQ(first.catalogueSource(), "server");
  ASSERT_TRUE(fs::exists(cacheFile()));
  EXPECT_EQ(readAll(cacheFile()), readAll(content.path() / "xmlForThumbs/Lumbly_Android.xml")) << "byte for byte";
  EXPECT_EQ(stage::settings().getString("version"), "1");
  EXPECT_TRUE(log.contains("versionInfo = 1 currentVersion = 0.0"));
  EXPECT_TRUE(log.contains("version not matched - download xml"));
  ASSERT_EQ(first.xmlContents.size(), 2u);
  // The total is the sum of the priorities, 3 for a.png and 1 for b.png.
  EXPECT_EQ(first.totalDisplay, 4);

  clearRequests();
  // If the second run fetched the catalogue after all, it would have one entry for c.png instead
  // of the two checked below.
  serve("xmlForThumbs/Lumbly_Android.xml", load(img(1, "c.png")));  // changed, but the version is not
  auto second = nextRun();
  EXPECT_EQ(second->catalogueSource(), "cache");
  EXPECT_EQ(requestsFor("/versionInfo/"), 1);
  EXPECT_EQ(requestsFor("/xmlForThumbs/"), 0) << "the catalogue comes from the cache alone";
  ASSERT_EQ(second->xmlContents.size(), 2u);
  EXPECT_EQ(second->xmlContents[0].buttonDownloadLink, "moreapps/a.png");
}

TEST_F(Thumb, ANewVersionTextRefreshesTheCatalogueAndClearsTheCachedIcons) {
  startRoot();
  // An icon is planted by hand, so its removal can be seen without displaying anything first.
  const fs::path oldIcon = data.path() / "MoreApps" / "Thumbs" / "old.png";
  fs::create_directories(oldIcon.parent_path());
  std::ofstream(oldIcon) << "icon";
  // Any other text counts, lower ones too.
  serve("versionInfo/Lumbly_Android.txt", "0.9");
  serve("xmlForThumbs/Lumbly_Android.xml", load(img(2, "c.png")));
  // The stored "1" and the served "0.9" are compared as texts, so being different is enough and no
  // order of versions matters.
  auto next = nextRun();
  EXPECT_EQ(next->catalogueSource(), "server");
  EXPECT_EQ(readAll(cacheFile()), readAll(content.path() / "xmlForThumbs/Lumbly_Android.xml"));
  EXPECT_FALSE(fs::exists(oldIcon)) << "the old version's icons go with it";
  EXPECT_EQ(stage::settings().getString("version"), "0.9");
  ASSERT_EQ(next->xmlContents.size(), 1u);
  EXPECT_EQ(next->xmlContents[0].buttonDownloadLink, "moreapps/c.png");
}

TEST_F(Thumb, ABrokenOrCutCatalogueKeepsTheLastGoodOneAndTheNextRunTriesAgain) {
  CutServer cut;
  // Each case breaks the catalogue in one way. 2000000000 still fits a 32-bit int, so that case
  // tests the schedule's own limit and not the reading of numbers. The last case leaves the text
  // empty because its catalogue comes from the other server.
  struct Case {
    const char* what;
    std::string catalogue;  // empty: none on the server
    bool cutShort = false;
  } cases[] = {
      {"not XML", "<LOAD><Img priority=\"1\""},
      {"another root", "<?xml version=\"1.0\"?><Catalogue/>"},
      {"a priority that is no number", load("<Img priority=\"many\" scale=\"0.2\"/>")},
      {"a missing scale", load("<Img priority=\"1\"/>")},
      {"a priority too large for the schedule", load("<Img priority=\"2000000000\" scale=\"0.2\"/>")},
      {"no catalogue on the server", ""},
      {"a download cut short", "", true},
  };
  MoreAppsThumb& first = startRoot();
  const std::string good = readAll(cacheFile());
  ASSERT_EQ(first.xmlContents.size(), 2u);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Emptied for each case, so that the warning checked below must come from this one.
    log.clear();
    // Every case can serve the same "2": a failed refresh leaves "1" stored, so the versions
    // differ again in the next round.
    serve("versionInfo/Lumbly_Android.txt", "2");
    if (c.catalogue.empty()) fs::remove(content.path() / "xmlForThumbs/Lumbly_Android.xml");
    else serve("xmlForThumbs/Lumbly_Android.xml", c.catalogue);
    // An address here sends the service to the cut server; an empty text leaves it with the
    // fixture's own.
    stage::buildConfig().set("moreApps.server", c.cutShort ? cut.url() : "");
    auto next = nextRun();
    EXPECT_EQ(next->catalogueSource(), "cache");
    EXPECT_EQ(readAll(cacheFile()), good);
    ASSERT_EQ(next->xmlContents.size(), 2u);
    EXPECT_EQ(next->totalDisplay, 4);
    EXPECT_EQ(stage::settings().getString("version"), "1") << "kept, so the next run tries again";
    EXPECT_TRUE(log.contains(stage::LogLevel::Warning, "the cached catalogue stays")) << log.dump();
  }
  // Mended on the server: the next run takes it.
  stage::buildConfig().set("moreApps.server", "");
  serve("xmlForThumbs/Lumbly_Android.xml", load(img(1, "c.png")));
  auto mended = nextRun();
  EXPECT_EQ(mended->catalogueSource(), "server");
  // The new version is stored only now, together with a catalogue that could be read.
  EXPECT_EQ(stage::settings().getString("version"), "2");
}

TEST_F(Thumb, WithoutServerOrCacheThereAreNoEntriesAndNothingShows) {
  // Stopped before the root starts, so even the version request fails and there is no cache to
  // fall back on.
  server.stop();
  MoreAppsThumb& t = startRoot();
  // Ready means only that the data task has ended. Whether it found a catalogue is told by
  // xmlReady, which stays false here.
  EXPECT_TRUE(t.readyToDisplay);
  EXPECT_FALSE(t.xmlReady);
  EXPECT_TRUE(t.xmlContents.empty());
  EXPECT_TRUE(log.contains(stage::LogLevel::Warning, "Error"));
  t.DisplayMoreAppsThumb(nullptr, 0);
  world.runFrames(5);
  EXPECT_FALSE(t.moreAppButton) << "no entry, no thumbnail";
}

TEST_F(Thumb, EachTapAdvancesTheWeightedScheduleAndItsPositionOutlivesTheRun) {
  // c.png gets another corner but the same priority as b.png, so the two compete for the same
  // slots.
  serve("xmlForThumbs/Lumbly_Android.xml", load(img(3, "a.png") + img(1, "b.png") + img(1, "c.png", "topleft")));
  MoreAppsThumb& t = shown();
  // Priorities 3, 1, 1: five slots; equal priorities share their slots, so c never shows.
  ASSERT_EQ(t.priorities.size(), 5u);
  std::map<std::string, int> seen;
  const std::string firstPicture = picture(t);
  for (int tap = 0; tap < 10; ++tap) {
    // Counted before the tap, because the tap moves the schedule on. The ten rounds therefore see
    // positions 0 to 4 twice.
    ++seen[picture(t)];
    tapAndGoBack(t);
  }
  EXPECT_EQ(seen["a.png"], 6) << "three slots of five, twice round";
  EXPECT_EQ(seen["b.png"], 4) << "b's slot and c's (equal priority: the first of them shows)";
  // The map creates a missing entry with 0, so this also holds for a picture that was never
  // counted.
  EXPECT_EQ(seen["c.png"], 0);
  EXPECT_EQ(stage::settings().getInt("index"), 0) << "ten taps: twice round the five slots";
  EXPECT_EQ(picture(t), firstPicture);

  // A stored position past the end (the catalogue shrank) starts again at 0.
  stage::settings().setInt("index", 9);
  EXPECT_NE(t.GetXmlContent(), nullptr);
  EXPECT_EQ(stage::settings().getInt("index"), 0);
}

TEST_F(Thumb, TheThumbnailStandsInItsCornerSizedByScaleOnTheScreensHeight) {
  struct Case {
    const char* align;
    stage::Vec2 corner;
    // Offsets point into the screen: up, so positive, from a bottom corner and down, so negative,
    // from a top one. The unknown word "middle" is placed like bottomleft.
    float y;
  } cases[] = {{"bottomright", {1, 0}, 40},
               {"topright", {1, 1}, -40},
               {"topleft", {0, 1}, -40},
               {"bottomleft", {0, 0}, 40},
               {"middle", {0, 0}, 40}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.align);
    serve("xmlForThumbs/Lumbly_Android.xml", load(img(1, "a.png", c.align, "0.25")));
    serve("versionInfo/Lumbly_Android.txt", c.align);  // a new version each time
    MoreAppsThumb& t = shown();
    auto* rt = t.moreAppButton->getComponent<stage::RectTransform>();
    EXPECT_EQ(rt->anchorMin, c.corner);
    EXPECT_EQ(rt->anchorMax, c.corner);
    EXPECT_EQ(rt->pivot, c.corner);
    EXPECT_FLOAT_EQ(rt->anchoredPosition.y, c.y) << "40 in from the edge";
    EXPECT_FLOAT_EQ(rt->sizeDelta.x, 270) << "0.25 of 1080";
    EXPECT_FLOAT_EQ(rt->sizeDelta.y, 270);
    EXPECT_EQ(t.moreAppButton->name(), "MoreApps");
    // The next round loads a root of its own, so this one has to go first, and the frame lets the
    // destruction take effect.
    stage::destroy(stage::find("TorvaPlugin"));
    world.runFrames(1);
  }
}

// The screen's height sizes it, but no more than 9/16 of the width: an upright phone's
// thumbnail is no larger a share of its width than a 16:9 screen's.
TEST_F(Thumb, TheThumbnailIsNoLargerAShareOfTheWidthThanAt16By9) {
  // The edge is the scale times the smaller of the height and 9/16 of the width. At 2560x1080 that
  // is 1080 against 1440, giving 270; at 1024x768 it is 576 against 768, giving 144; at 720x1280
  // it is 405, giving 101.25.
  const struct {
    int width, height;
    float edge;
  } cases[] = {{1920, 1080, 270}, {2560, 1080, 270}, {1024, 768, 144}, {720, 1280, 101.25f}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
    // The device and the world each keep a screen size, so both are changed to agree.
    stage::setScreenSize(c.width, c.height);
    world.setScreenSize({static_cast<float>(c.width), static_cast<float>(c.height)});
    serve("xmlForThumbs/Lumbly_Android.xml", load(img(1, "a.png", "bottomright", "0.25")));
    serve("versionInfo/Lumbly_Android.txt", std::to_string(c.width));  // a new version each time
    MoreAppsThumb& t = shown();
    auto* rt = t.moreAppButton->getComponent<stage::RectTransform>();
    EXPECT_FLOAT_EQ(rt->sizeDelta.x, c.edge) << "0.25 of the height or of 9/16 of the width";
    EXPECT_FLOAT_EQ(rt->sizeDelta.y, c.edge);
    stage::destroy(stage::find("TorvaPlugin"));
    world.runFrames(1);
  }
}

TEST_F(Thumb, AStoreLinkInThePageClosesItTellsTheRootOnceAndAsksAGrownUpFirst) {
  // A link to promo.apps.example.com must count as one to the store host apps.example.com, and the
  // marker must be gone from the address that is opened.
  stage::buildConfig().set("moreApps.marker", "promo.");
  stage::buildConfig().set("links.gateEveryExit", "true");  // the more-apps question is the gate: no second one
  MoreAppsThumb& t = shown();
  int closed = 0;
  // A call with false would add 100, so a total of 1 proves a single call with true.
  PluginManager::Instance->webViewClosed.subscribe([&](bool status) { closed += status ? 1 : 100; });
  t.moreAppButtonComp->click();
  EXPECT_TRUE(bridge::webViewRecord().shown);
  EXPECT_FALSE(t.moreAppButtonImage->enabled()) << "the picture goes while the page shows";
  std::string why;
  // Any other address is followed as it is.
  ASSERT_TRUE(bridge::navigateWebView(server.url("/moreapps/more.html"), why)) << why;
  EXPECT_EQ(bridge::webViewRecord().address, server.url("/moreapps/more.html"));
  EXPECT_TRUE(bridge::webViewRecord().shown);
  const std::string store = "https://promo.apps.example.com/store/apps/details?id=org.example.ducks";
  ASSERT_TRUE(bridge::navigateWebView(store, why)) << why;
  EXPECT_FALSE(bridge::webViewRecord().shown) << "the store link closes the page";
  EXPECT_EQ(t.targetUrl, "https://apps.example.com/store/apps/details?id=org.example.ducks") << "marker removed";
  world.runFrames(1);
  EXPECT_EQ(closed, 1) << "one notification, with true";
  EXPECT_EQ(gate(), nullptr) << "the question waits 0.05 s";
  // 0.1 s is past the 0.05 s delay, so the gate must be up by now.
  world.runSeconds(0.1);
  pg::ParentalGate* g = gate();
  ASSERT_NE(g, nullptr) << log.dump();
  EXPECT_TRUE(stage::openedUrls().empty());

  // A wrong answer shows the page again and opens nothing.
  std::string wrong = g->answer;
  // Moves the last digit on by one, 7 to 8 and 9 to 0. The answer keeps its length but is certain
  // to be wrong.
  wrong.back() = static_cast<char>('0' + (wrong.back() - '0' + 1) % 10);
  for (char ch : wrong) g->ButtonPressed(std::string(1, ch));
  // The gate judges the digits only after its own delay, so the test waits a little longer than
  // that.
  world.runSeconds(pg::ParentalGate::kCheckDelay + 0.2);
  EXPECT_TRUE(stage::openedUrls().empty());
  EXPECT_TRUE(bridge::webViewRecord().shown) << "back to the page";

  // The store link again, and the right answer: the store opens, outside the app.
  ASSERT_TRUE(bridge::navigateWebView(store, why)) << why;
  world.runSeconds(0.1);
  g = gate();
  ASSERT_NE(g, nullptr);
  for (char ch : g->answer) g->ButtonPressed(std::string(1, ch));
  world.runSeconds(pg::ParentalGate::kCheckDelay + 0.2);
  ASSERT_EQ(stage::openedUrls().size(), 1u);
  EXPECT_EQ(stage::openedUrls()[0], "https://apps.example.com/store/apps/details?id=org.example.ducks");
  // Two store links closed the page twice; going back to the page after the wrong answer did not
  // count as a close.
  EXPECT_EQ(closed, 2);
}

// Serves one picture; while held, its answers wait.
struct HeldPicture {
  explicit HeldPicture(std::string png) : body(std::move(png)) {
    server.Get("/held.png", [this](const httplib::Request&, httplib::Response& res) {
      // Runs on the server's thread and looks at the flag every millisecond. The limit of 30000
      // turns lets the answer go after about half a minute even if the flag is never cleared.
      for (int i = 0; hold && i < 30000; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      res.set_content(body, "image/png");
    });
    port = server.bind_to_any_port("127.0.0.1");
    thread = std::thread([this] { server.listen_after_bind(); });
    while (!server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ~HeldPicture() {
    // Released first, since a handler still waiting would hold up the join below.
    hold = false;
    server.stop();
    thread.join();
  }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port) + "/held.png"; }
  std::string body;
  // Atomic, as the test sets it while the server's handlers read it.
  std::atomic<bool> hold{false};
  httplib::Server server;
  std::thread thread;
  int port = 0;
};

TEST_F(Thumb, APictureArrivingAfterAWrongAnswerWentBackToThePageLeavesThePageUp) {
  HeldPicture held(readAll(content.path() / "moreapps" / "a.png"));
  serve("xmlForThumbs/Lumbly_Android.xml",
        load("<Img priority=\"1\" scale=\"0.2\" Align=\"bottomright\" Imagelink=\"" + held.url() +
             "\" ImageClicklink=\"moreapps/index.html#a\"/>\n"));
  // The first picture is served without delay, as shown() waits for it; only the request after the
  // close is held.
  MoreAppsThumb& t = shown();
  held.hold = true;  // the picture the close asks for again comes late
  t.moreAppButtonComp->click();
  std::string why;
  ASSERT_TRUE(bridge::navigateWebView("https://apps.example.com/store/apps/details?id=x", why)) << why;
  world.runSeconds(0.1);
  pg::ParentalGate* g = gate();
  ASSERT_NE(g, nullptr);
  std::string wrong = g->answer;
  wrong.back() = static_cast<char>('0' + (wrong.back() - '0' + 1) % 10);
  for (char ch : wrong) g->ButtonPressed(std::string(1, ch));
  world.runSeconds(pg::ParentalGate::kCheckDelay + 0.2);
  ASSERT_TRUE(bridge::webViewRecord().shown) << "back to the page";
  EXPECT_FALSE(t.moreAppButtonImage->enabled()) << "the picture goes while the page shows";

  // Now the held request can finish while the page is up, which is the moment under test.
  held.hold = false;
  EXPECT_TRUE(settle(world));
  world.runFrames(3);
  EXPECT_TRUE(bridge::webViewRecord().shown) << "the late picture leaves the page up";
  EXPECT_FALSE(t.moreAppButtonImage->enabled());
  // Its next close brings the thumbnail back.
  ASSERT_TRUE(bridge::navigateWebView(server.url("/moreapps/back"), why)) << why;
  EXPECT_TRUE(waitFor(world, [&] { return t.moreAppButtonImage->enabled(); }));
  EXPECT_FALSE(bridge::webViewRecord().shown);

  // Up again and closed without a word (a native view's own close): the next screen's
  // thumbnail still comes.
  t.ShowPage();
  // Closing on the bridge follows no link, so the service gets no navigation to learn of the close
  // from.
  bridge::bridge().closeWebView();
  loadNow(R"({"objects": [{"name": "Canvas", "components": [{"type": "Canvas"}]}]})", "Menu");
  t.DisplayMoreAppsThumb(nullptr, 0);
  EXPECT_TRUE(settle(world));
  world.runFrames(2);
  ASSERT_TRUE(t.moreAppButton);
  EXPECT_TRUE(t.moreAppButtonImage->enabled() && t.moreAppButtonImage->sprite) << "the picture, on the new screen";
}

TEST_F(Thumb, TheBackLinkClosesWithoutAQuestionAndBringsTheThumbnailBackOnceHoweverManyScreensCameBefore) {
  MoreAppsThumb& t = shown();
  // Two more screens: each new canvas gets a new button, yet a close shows the thumbnail once.
  for (int visit = 0; visit < 2; ++visit) {
    loadNow(R"({"objects": [{"name": "Canvas", "components": [{"type": "Canvas"}]}]})", "Menu" + std::to_string(visit));
    t.DisplayMoreAppsThumb(nullptr, 0);
    ASSERT_TRUE(waitFor(world, [&] { return t.moreAppButton && t.moreAppButtonImage->enabled(); }));
  }
  // Requests left from the earlier screens must end before the list is cleared, or they would be
  // counted as part of the close.
  EXPECT_TRUE(settle(world));
  clearRequests();
  tapAndGoBack(t);
  // Well past the 0.05 s after which a question would have come, so finding no gate means that
  // none was asked.
  world.runSeconds(0.3);
  EXPECT_TRUE(settle(world));
  EXPECT_EQ(gate(), nullptr) << "the back link asks nothing";
  EXPECT_TRUE(t.moreAppButtonImage->enabled()) << "the thumbnail is back";
  // Three buttons were made over the three screens; if each reacted to the close, there would be
  // three requests.
  EXPECT_EQ(requestsFor(".png"), 1) << "one display per close";
}

TEST_F(Thumb, WithoutReachabilityWhenThePageClosesNothingComesBackAndTheStoreLinkWaits) {
  MoreAppsThumb& t = shown();
  t.moreAppButtonComp->click();
  // The connection goes after the page has opened and before it closes, so the loss is met while
  // the close is handled.
  stage::setInternetReachability(stage::NetworkReachability::NotReachable);
  std::string why;
  ASSERT_TRUE(bridge::navigateWebView("https://apps.example.com/store/apps/details?id=x", why)) << why;
  world.runSeconds(0.3);
  EXPECT_EQ(gate(), nullptr);
  EXPECT_FALSE(t.moreAppButtonImage->enabled());
  EXPECT_TRUE(t.canShow) << "kept for the next close";
  stage::setInternetReachability(stage::NetworkReachability::ViaLocalAreaNetwork);
  // The picture is still hidden, but the button component can be clicked directly to open the page
  // again.
  t.moreAppButtonComp->click();
  ASSERT_TRUE(bridge::navigateWebView(server.url("/moreapps/back"), why)) << why;
  world.runSeconds(0.3);
  EXPECT_NE(gate(), nullptr) << "the waiting store link asks now";
}

TEST_F(Thumb, ADisplayAskedForTheHomeScreenShowsNothingOnceTheUserReachedAThirdScreen) {
  MoreAppsThumb& t = startRoot();
  useScenes({{"Home", moreapps_test::kRootScene},
             {"Menu", R"({"objects": [{"name": "Canvas", "components": [{"type": "Canvas"}]}]})"},
             {"Credits", R"({"objects": [{"name": "Canvas", "components": [{"type": "Canvas"}]}]})"}});
  // Scene 2 is now active while the display below asks for scene 0, so its button must not appear
  // here.
  world.loadSceneNow(2);
  t.DisplayMoreAppsThumb(nullptr, 0);
  EXPECT_TRUE(settle(world));
  world.runFrames(3);
  EXPECT_FALSE(t.moreAppButton);
}

TEST_F(Thumb, StripIconNamesThatWouldLeaveTheCacheAreRefused) {
  // The first two names, ".." and one with backslashes, could lead out of the icon folder. The
  // other two are ordinary and must still be cached.
  serve("xmlForThumbs/Lumbly_Android.xml",
        load(img(1, "a.png") + "<Icon>\n<Bottom Imagelink=\"moreapps/..\" ImageClicklink=\"https://apps.example.com/1\"/>\n"
                               "<Bottom Imagelink=\"moreapps\\..\\..\\evil.png\" ImageClicklink=\"https://apps.example.com/2\"/>\n"
                               "<Bottom Imagelink=\"moreapps/b.png\" ImageClicklink=\"https://apps.example.com/3\"/>\n"
                               "<Bottom Imagelink=\"moreapps/c.png\" ImageClicklink=\"https://apps.example.com/4\"/>\n</Icon>\n"));
  MoreAppsThumb& t = startRoot();
  t.DisplayMoreAppsThumbBottom(nullptr);
  ASSERT_TRUE(waitFor(world, [] { return stage::find("Background") != nullptr; })) << log.dump();
  EXPECT_GE(log.count("refused the name"), 2) << log.dump();
  std::vector<std::string> cached;
  for (const auto& e : fs::recursive_directory_iterator(data.path() / "MoreApps"))
    if (e.is_regular_file()) cached.push_back(e.path().filename().string());
  // A directory is listed in no fixed order, so the names are sorted before they are compared.
  std::sort(cached.begin(), cached.end());
  EXPECT_EQ(cached, (std::vector<std::string>{"b.png", "c.png", "moreApps.xml"}));
  EXPECT_FALSE(fs::exists(data.path() / "evil.png"));
  // Refused entries stay in the list, so positions do not shift and index 2 is still b.png.
  ASSERT_EQ(t.xmlContentBottoms.size(), 4u);
  // The inner = and & are written as %3D and %26, so the whole text stays one referrer value:
  // utm_source=3Dlumbly&utm_medium=icon_style once decoded.
  EXPECT_EQ(t.xmlContentBottoms[2].buttonClickLink,
            "https://apps.example.com/3&referrer=utm_source%3D3Dlumbly%26utm_medium%3Dicon_style");
  EXPECT_NE(stage::find("Background/MoreAppsBottom_2"), nullptr) << "three of the four";
}
