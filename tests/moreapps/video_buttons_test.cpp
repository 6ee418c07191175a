// The promotion video panel (real videos decoded headless, against the content server) and the
// linked buttons sized from the cached thumbnail catalogue.
#include <fstream>

#include "engine/core/random.h"
#include "engine/core/world.h"
#include "engine/ui/button.h"
#include "engine/ui/graphic.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/text.h"
#include "engine/video/video_decoder.h"
#include "engine/video/video_module.h"
#include "engine/video/video_player.h"
#include "plugin/moreapps/ButtonWithLinkManager.h"
#include "plugin/moreapps/MoreAppsVideo.h"
#include "tests/moreapps/moreapps_fixture.h"

using moreapps_test::mapped;
using moreapps_test::readAll;
using moreapps_test::settle;
using moreapps_test::waitFor;
using TorvaPlugin::MoreApps::ButtonWithLinkManager;
using TorvaPlugin::MoreApps::MoreAppsVideo;
namespace fs = std::filesystem;

namespace {

// The tests below rely on this clip's exact properties: 384 x 216, 96 frames at 24 a second, so 4
// s. Exchanging it means changing those numbers too.
const fs::path kDemoVideo = fs::path(STAGE_SOURCE_DIR) / "server/content/VideoMoreapps/videos/countingducks.webm";

// The name serves twice, as AppName and as the id that ends AppLink: videoLink("Ant", "a.webm")
// links to "...details?id=Ant". Both arguments go into the XML unescaped, so they must hold no
// quotes, ampersands or angle brackets.
std::string videoLink(const std::string& name, const std::string& video) {
  return "<Link AppName=\"" + name + "\" VideoLink=\"VideoMoreapps/videos/" + video +
         "\" AppLink=\"https://apps.example.com/store/apps/details?id=" + name + "\"/>\n";
}

// Serves one clip under three names, so the entry picked can be told by its file name while
// length, size and frame rate stay the same whichever it is. broken.webm exists on the server but
// holds no video, which sets it apart from a file that is missing.
struct Video : moreapps_test::MoreApps {
  void SetUp() override {
    MoreApps::SetUp();
    fs::create_directories(content.path() / "VideoMoreapps/videos");
    // copy_file refuses to overwrite by default, so this needs a content folder without these
    // files.
    for (const char* name : {"a.webm", "b.webm", "c.webm"}) fs::copy_file(kDemoVideo, content.path() / "VideoMoreapps/videos" / name);
    serve("VideoMoreapps/videos/broken.webm", std::string(4000, 'x'));
    list(videoLink("Ant", "a.webm") + videoLink("Bee", "b.webm") + videoLink("Cat", "c.webm"));
  }
  void list(const std::string& body) {
    serve("VideoMoreapps/xmlForVideos/LumblySmallvideo_Android.xml", moreapps_test::load(body));
  }
  // Loads the scene anew on each call, so whatever shapes the panel (random seed, reachability,
  // served list) has to be set before calling this.
  MoreAppsVideo& panel() {
    loadNow(moreapps_test::kVideoPanelScene);
    auto* v = world.findObjectOfType<MoreAppsVideo>();
    EXPECT_NE(v, nullptr);
    return *v;
  }
  // Looks at the own flags of the direct children only; the panel object itself is not considered.
  static bool anyChildActive(const MoreAppsVideo& v) {
    for (auto* c : v.object().children())
      if (c->activeSelf()) return true;
    return false;
  }
};

}  // namespace

TEST_F(Video, WithReachabilityTheChosenVideoPlaysItsFramesLoopsAndATapOpensItsStorePage) {
  // Several seeds, so that the pick can differ. The expectations read the entry through
  // CurrentPlaying instead of naming one, and so hold for each pick.
  for (std::uint32_t seed : {1u, 2u, 3u, 4u}) {
    SCOPED_TRACE(seed);
    stage::random().seed(seed);
    // Opened URLs add up over the passes; without this the count of 1 after the tap would fail
    // from the second seed on.
    stage::clearOpenedUrls();
    MoreAppsVideo& v = panel();
    stage::VideoPlayer* player = v.Screen();
    // Failure ends the wait as well, so a broken video shows the player's own error at the next
    // assertion instead of a bare timeout.
    ASSERT_TRUE(waitFor(world, [&] { return player->isPrepared() || player->failed(); })) << log.dump();
    ASSERT_TRUE(player->isPrepared()) << player->error();
    ASSERT_EQ(v.urls.size(), 3u);
    const auto& chosen = v.urls[static_cast<std::size_t>(v.CurrentPlaying)];
    EXPECT_EQ(v.GameText()->text, chosen.AppName) << "name, video and link of one entry";
    // Only the file name is taken from the entry: "VideoMoreapps/videos/a.webm" is cut after its
    // last slash to "a.webm" and joined to the server's address.
    EXPECT_EQ(player->url, server.url("/VideoMoreapps/videos/") + chosen.Video.substr(chosen.Video.rfind('/') + 1));
    world.runFrames(1);
    EXPECT_EQ(v.ImageObj()->texture, v.vidTexture) << "the surface shows the video";
    EXPECT_EQ(v.ImageObj()->color, stage::Color::white()) << "the tint lifts once prepared";
    EXPECT_TRUE(player->isPlaying());

    const std::int64_t before = player->framesShown();
    // A copy on purpose: a reference would compare the texture with itself once new frames arrive.
    const std::vector<std::uint8_t> earlier = v.vidTexture->pixels();
    world.runSeconds(1.0);
    EXPECT_NEAR(static_cast<double>(player->framesShown() - before), 24.0, 3.0) << "the video's own 24 frames a second";
    EXPECT_NE(v.vidTexture->pixels(), earlier) << "the frames reach the texture";
    // With the second above this makes 4.5 s of playing, past the clip's 4 s, so its end must have
    // been crossed once.
    world.runSeconds(3.5);
    EXPECT_GE(player->loopsCompleted(), 1) << "a 4 s video loops";
    EXPECT_TRUE(player->isPlaying());

    v.OnPointerClick();
    ASSERT_EQ(stage::openedUrls().size(), 1u);
    EXPECT_EQ(stage::openedUrls()[0], chosen.AppLink + MoreAppsVideo::kSuffix);
  }
}

TEST_F(Video, WithoutAPlayableVideoThePanelHidesOrKeepsItsTintAndTapsDoNothing) {
  struct Case {
    const char* what;
    bool reachable;
    std::string list;  // empty: none served
    bool hidden;       // the panel's contents deactivated
    // The warning expected in the log. An empty string skips the check; it does not demand a log
    // without warnings.
    const char* line;
  } cases[] = {
      {"no reachability", false, videoLink("Ant", "a.webm"), true, ""},
      {"a file that is not a video", true, videoLink("Ant", "broken.webm"), true, "hiding the panel"},
      {"a video missing on the server", true, videoLink("Ant", "gone.webm"), true, "hiding the panel"},
      {"no list", true, "", false, "no video list"},
      {"an empty list", true, " ", false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Log, requests and opened URLs would carry over between cases: the second "hiding the panel"
    // case could pass on the line the first one logged.
    log.clear();
    clearRequests();
    stage::clearOpenedUrls();
    stage::setInternetReachability(c.reachable ? stage::NetworkReachability::ViaLocalAreaNetwork
                                               : stage::NetworkReachability::NotReachable);
    // An empty string takes the list off the server. The last case's single space is not empty, so
    // it goes through list() and serves a document without entries, putting the removed file back.
    if (c.list.empty()) fs::remove(content.path() / "VideoMoreapps/xmlForVideos/LumblySmallvideo_Android.xml");
    else list(c.list);
    MoreAppsVideo& v = panel();
    world.runSeconds(0.5);
    EXPECT_TRUE(settle(world));
    world.runFrames(3);
    EXPECT_EQ(anyChildActive(v), !c.hidden);
    // The prefix covers the list as well as the videos, so neither may be asked for.
    if (!c.reachable) {
      EXPECT_EQ(requestsFor("/VideoMoreapps/"), 0) << "nothing is fetched";
    }
    if (!c.hidden) {
      EXPECT_NE(v.ImageObj()->color, stage::Color::white()) << "the tint stays";
    }
    if (*c.line) {
      EXPECT_TRUE(log.contains(stage::LogLevel::Warning, c.line)) << log.dump();
    }
    // Called directly, not through input handling, so this checks that the panel itself refuses
    // the tap even when its contents are hidden.
    v.OnPointerClick();
    EXPECT_TRUE(stage::openedUrls().empty());
  }
}

TEST_F(Video, TheDecoderRefusesWhatIsNoVideoAndScalesFramesToAnyTexture) {
  std::string error;
  EXPECT_EQ(stage::VideoDecoder::open({}, "empty", error), nullptr);
  EXPECT_FALSE(error.empty());
  const std::string text = "<html>not a video</html>";
  // Cleared so that the message checked next can't be the one left by the empty input.
  error.clear();
  EXPECT_EQ(stage::VideoDecoder::open(std::vector<std::uint8_t>(text.begin(), text.end()), "page", error), nullptr);
  EXPECT_FALSE(error.empty());
  std::string bytes = readAll(kDemoVideo);
  auto d = stage::VideoDecoder::open(std::vector<std::uint8_t>(bytes.begin(), bytes.end()), "demo", error);
  ASSERT_NE(d, nullptr) << error;
  EXPECT_EQ(d->width(), 384);
  EXPECT_EQ(d->height(), 216);
  double pts = 0;
  const int frames = moreapps_test::decodeToEnd(*d);
  EXPECT_TRUE(d->atEnd());
  EXPECT_TRUE(d->error().empty()) << d->error();
  EXPECT_EQ(frames, 96) << "4 s at 24 frames a second";
  // The decoder stands at its end here; after rewinding, the next frame must be the first one
  // again, at time 0.
  ASSERT_TRUE(d->rewind());
  ASSERT_TRUE(d->decodeNext(pts));
  EXPECT_DOUBLE_EQ(pts, 0);
  d->accept();
  stage::Texture small(40, 30);
  // Starts fully transparent, so an alpha of 1 in the middle can only come from draw(). At 40 x 30
  // the texture is 4:3 and the video 16:9, so the shapes differ too.
  small.fill(stage::Color{0, 0, 0, 0});
  ASSERT_TRUE(d->draw(small));
  EXPECT_EQ(small.pixel(20, 15).a, 1.0f) << "opaque video pixels";
}

TEST_F(Video, TheDecodersModuleLeavesWithTheLastDecoderAndLoadsAgainForTheNext) {
  const std::string bytes = readAll(kDemoVideo);
  std::string error;
  // The second pass opens decoders after the first has seen the module unloaded, which covers
  // loading it again.
  for (int visit = 0; visit < 2; ++visit) {
    SCOPED_TRACE(visit == 0 ? "first video" : "after the module was unloaded");
    auto a = stage::VideoDecoder::open(std::vector<std::uint8_t>(bytes.begin(), bytes.end()), "demo", error);
    ASSERT_NE(a, nullptr) << error;
    auto b = stage::VideoDecoder::open(std::vector<std::uint8_t>(bytes.begin(), bytes.end()), "demo", error);
    ASSERT_NE(b, nullptr) << error;
    EXPECT_TRUE(mapped(stage::kVideoVpxModuleFile));
    EXPECT_TRUE(mapped("libvpx.so"));
    a.reset();
    EXPECT_TRUE(mapped(stage::kVideoVpxModuleFile)) << "another decoder still uses it";
    double pts = -1;
    // Decoding and drawing after the other decoder is gone proves that the module still works for
    // this one, beyond merely being mapped.
    ASSERT_TRUE(b->decodeNext(pts)) << b->error();
    b->accept();
    stage::Texture t(16, 9);
    t.fill(stage::Color{0, 0, 0, 0});
    ASSERT_TRUE(b->draw(t)) << b->error();
    EXPECT_EQ(t.pixel(8, 4).a, 1.0f);
    b.reset();
    EXPECT_FALSE(mapped(stage::kVideoVpxModuleFile));
    EXPECT_FALSE(mapped("libvpx.so")) << "the decoder's libraries go with its module";
  }
  const std::string text = "<html>not a video</html>";
  EXPECT_EQ(stage::VideoDecoder::open(std::vector<std::uint8_t>(text.begin(), text.end()), "page", error), nullptr);
  EXPECT_FALSE(mapped(stage::kVideoModuleFile)) << "a refused file keeps nothing loaded";
  EXPECT_FALSE(mapped(stage::kVideoVpxModuleFile));
}

// ---- the linked buttons ----

namespace {

// The order of buttonImg gives the buttons their numbers: Pellow is MoreAppsButton_0, Tamsk is 3.
// The label's height of 60 sets where the first button starts, and it is inactive here, so a
// visible label has to be the panel's copy.
const char* kColumnScene = R"({"objects": [
  {"name": "Canvas", "components": [{"type": "Canvas"},
     {"type": "ButtonWithLinkManager", "panelColor": [1, 1, 1, 0.4],
      "buttonImg": ["Buttons/Pellow.png", "Buttons/Other.png", "Buttons/Zenby.png", "Buttons/Tamsk.png"],
      "adText": "Canvas/Label"}],
   "children": [{"name": "Label", "active": false,
                 "components": [{"type": "RectTransform", "sizeDelta": [200, 60]}, {"type": "Text", "text": "More apps"}]}]}
]})";

// Writes the pictures the scene names and sets up links for just two of the four: Pellow and Zenby
// get an id and a campaign, Other and Tamsk get nothing, so the clicks meet both outcomes.
struct Column : moreapps_test::MoreApps {
  void SetUp() override {
    MoreApps::SetUp();
    for (const char* name : {"Pellow", "Other", "Zenby", "Tamsk"}) {
      stage::Texture t(8, 8);
      std::string err;
      fs::create_directories(dir.path() / "Buttons");
      ASSERT_TRUE(t.savePng(dir.path() / "Buttons" / (std::string(name) + ".png"), err)) << err;
    }
    auto& config = stage::buildConfig();
    config.set("moreApps.links.host", "apps.example.com");
    config.set("moreApps.links.Pellow.id", "org.example.pellow");
    config.set("moreApps.links.Pellow.campaign", "pellow-icon-homescreen");
    config.set("moreApps.links.Zenby.id", "org.example.zenby");
    config.set("moreApps.links.Zenby.campaign", "zenby-icon-homescreen");
  }
  // The file name is left to the caller so that a test can also store a wrong one. The temporary
  // stream closes at the end of its statement, so the text is on disk before build() loads the
  // scene.
  void cache(const std::string& name, const std::string& text) {
    fs::create_directories(data.path() / "MoreApps/XmlForThumbs");
    std::ofstream(data.path() / "MoreApps/XmlForThumbs" / name) << text;
  }
  void build() {
    loadNow(kColumnScene);
    world.runSeconds(0.3);
  }
  // Null for a missing object as well as for one without a RectTransform, so one assertion covers
  // both.
  static stage::RectTransform* rect(const std::string& path) {
    stage::SceneObject* o = stage::find(path);
    return o ? o->getComponent<stage::RectTransform>() : nullptr;
  }
};

}  // namespace

TEST_F(Column, TheButtonsShareTheHeightTheThumbnailLeavesAndOpenTheLinkTheirPictureNames) {
  // (height - scale x height) / 4 and 1.5 of that, the height being no more than 9/16 of the
  // width (squarer and upright screens).
  struct Case {
    const char* scale;
    int width, height;
    float side, panelWidth;
  } cases[] = {{"0.2", 1920, 1080, 216, 324},
               {"0.25", 1920, 1080, 202.5f, 303.75f},
               {"0.2", 2560, 1080, 216, 324},
               {"0.2", 1024, 768, 115.2f, 172.8f},
               {"0.2", 720, 1280, 81, 121.5f}};
  // Traced for 1024 x 768 at 0.2: 9/16 of 1024 is 576, less than 768, so 576 counts; less its
  // fifth, 460.8 remain, a quarter is 115.2 and the panel is 172.8 wide. At 2560 x 1080 the limit
  // would be 1440, so 1080 stays and gives 216.
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.scale) + " at " + std::to_string(c.width) + "x" + std::to_string(c.height));
    stage::setScreenSize(c.width, c.height);
    world.setScreenSize({static_cast<float>(c.width), static_cast<float>(c.height)});
    // The entry numbered 2 stands first and carries the scale under test. Were the lowest number
    // used instead, 0.5 would give 135 rather than 216 at 1920 x 1080.
    cache("moreApps.xml", moreapps_test::load(moreapps_test::img(2, "a.png", "x", c.scale) +
                                              moreapps_test::img(1, "b.png", "x", "0.5")));
    build();
    auto* panel = rect("Canvas/AdPanel");
    ASSERT_NE(panel, nullptr) << log.dump();
    EXPECT_FLOAT_EQ(panel->sizeDelta.x, c.panelWidth) << "1.5 buttons wide";
    // The 9/16 limit shapes the buttons only: at 1024 x 768 the panel is still 768 high.
    EXPECT_FLOAT_EQ(panel->sizeDelta.y, static_cast<float>(c.height)) << "the screen high";
    EXPECT_EQ(panel->anchorMin, (stage::Vec2{1, 1}));
    EXPECT_EQ(panel->pivot, (stage::Vec2{1, 1}));
    // Offsets run downwards as negatives, with a fifth of each height as the gap. For a side of
    // 216 the buttons sit at -72, -331.2, -590.4 and -849.6.
    float y = -1.2f * 60;  // under the label
    for (int i = 0; i < 4; ++i) {
      SCOPED_TRACE(i);
      auto* b = rect("Canvas/AdPanel/MoreAppsButton_" + std::to_string(i));
      ASSERT_NE(b, nullptr);
      EXPECT_FLOAT_EQ(b->sizeDelta.x, c.side) << "from the first Img's scale";
      EXPECT_FLOAT_EQ(b->sizeDelta.y, c.side);
      // A pivot of 1.25 lies a quarter of a button beyond its right edge: 54 for a side of 216,
      // half of the 108 that a panel 324 wide leaves over.
      EXPECT_EQ(b->pivot, (stage::Vec2{1.25f, 1}));
      EXPECT_FLOAT_EQ(b->anchoredPosition.y, y);
      y -= 1.2f * c.side;
    }
    auto* label = rect("Canvas/AdPanel/Label");
    ASSERT_NE(label, nullptr) << "the label's copy, shown in the panel";
    EXPECT_FLOAT_EQ(label->sizeDelta.x, c.side);
    EXPECT_FLOAT_EQ(label->sizeDelta.y, 60);
    EXPECT_EQ(label->anchoredPosition, (stage::Vec2{0, 0}));
  }

  // The clicks use the column left by the last case, as the links don't depend on the screen size.
  auto click = [](int i) { stage::find("Canvas/AdPanel/MoreAppsButton_" + std::to_string(i))->getComponent<stage::Button>()->click(); };
  click(0);
  click(1);  // a name the link table does not know: an empty link, nothing opens
  click(2);
  click(3);  // a known name without a link in the build settings
  // Comparing the whole list also proves that buttons 1 and 3 opened nothing. The referrer is
  // percent-encoded (%3D for =, %26 for &), so its inner parameters stay one value of the store
  // link.
  EXPECT_EQ(stage::openedUrls(), (std::vector<std::string>{
      "https://apps.example.com/store/apps/details?id=org.example.pellow&referrer="
      "utm_source%3Dlumbly%26utm_medium%3Dmoreapps%26utm_campaign%3Dpellow-icon-homescreen",
      "https://apps.example.com/store/apps/details?id=org.example.zenby&referrer="
      "utm_source%3Dlumbly%26utm_medium%3Dmoreapps%26utm_campaign%3Dzenby-icon-homescreen"}));
}

TEST_F(Column, OnlyAFileNamedExactlyLikeTheCatalogueWithAScaleBuildsTheColumn) {
  struct Case {
    const char* what;
    const char* file;  // nullptr: no folder at all
    std::string text;
  } cases[] = {
      {"no folder", nullptr, ""},
      {"a name that merely contains it", "old_moreApps.xml", moreapps_test::load(moreapps_test::img(1, "a.png"))},
      {"another case", "MoreApps.xml", moreapps_test::load(moreapps_test::img(1, "a.png"))},
      {"no Img", "moreApps.xml", moreapps_test::load("")},
      {"a scale that is no number", "moreApps.xml", moreapps_test::load(moreapps_test::img(1, "a.png", "x", "big"))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Removes the previous case's file and folder. In the "no folder" case nothing here puts the
    // folder back, so finding it afterwards means the scene created it.
    fs::remove_all(data.path() / "MoreApps");
    if (c.file) cache(c.file, c.text);
    build();
    EXPECT_EQ(stage::find("Canvas/AdPanel"), nullptr);
    EXPECT_TRUE(fs::is_directory(data.path() / "MoreApps/XmlForThumbs")) << "the folder is there afterwards";
  }
}

TEST_F(Column, WithEveryExitGatedTheVideoAndTheButtonsAskAGrownUpBeforeTheStore) {
  stage::buildConfig().set("links.gateEveryExit", "true");
  // Keeps each handler instead of answering at once, so the test can look at the state between
  // question and answer.
  std::vector<std::function<void(bool)>> asked;
  TorvaPlugin::Links::setGateAsker([&](std::function<void(bool)> handler) { asked.push_back(std::move(handler)); });
  cache("moreApps.xml", moreapps_test::load(moreapps_test::img(1, "a.png")));
  build();
  auto* button = stage::find("Canvas/AdPanel/MoreAppsButton_0")->getComponent<stage::Button>();
  button->click();
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_TRUE(stage::openedUrls().empty()) << "nothing before the answer";
  asked[0](false);
  EXPECT_TRUE(stage::openedUrls().empty()) << "a failed question opens nothing";
  // A refusal is not remembered: the same button asks anew and can still succeed.
  button->click();
  ASSERT_EQ(asked.size(), 2u);
  asked[1](true);
  ASSERT_EQ(stage::openedUrls().size(), 1u);
  // rfind with position 0 is a starts-with test; the referrer behind the id is left out here.
  EXPECT_EQ(stage::openedUrls()[0].rfind("https://apps.example.com/store/apps/details?id=org.example.pellow", 0), 0u);

  stage::clearOpenedUrls();
  // This fixture serves no videos of its own. A single entry makes the pick certain, so the exact
  // link can be expected.
  fs::create_directories(content.path() / "VideoMoreapps/videos");
  fs::copy_file(kDemoVideo, content.path() / "VideoMoreapps/videos/a.webm");
  serve("VideoMoreapps/xmlForVideos/LumblySmallvideo_Android.xml", moreapps_test::load(videoLink("Ant", "a.webm")));
  loadNow(moreapps_test::kVideoPanelScene);
  auto* video = world.findObjectOfType<MoreAppsVideo>();
  // Waits only until an entry is chosen, not until its video is prepared.
  ASSERT_TRUE(waitFor(world, [&] { return video->current() != nullptr; }));
  video->OnPointerClick();
  // A third question, although the previous one was granted: consent counts for one exit only.
  ASSERT_EQ(asked.size(), 3u);
  EXPECT_TRUE(stage::openedUrls().empty());
  asked[2](true);
  EXPECT_EQ(stage::openedUrls(), (std::vector<std::string>{"https://apps.example.com/store/apps/details?id=Ant" +
                                                           std::string(MoreAppsVideo::kSuffix)}));
}
