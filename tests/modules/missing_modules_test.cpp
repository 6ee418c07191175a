// The app where its modules are missing (a broken or partial install): each feature behind one
// says why once, with the loader's own words, and the rest goes on as in a build without it.
#include <cstdlib>

#include "engine/core/log.h"
#include "engine/net/net_module.h"
#include "engine/platform/module.h"
#include "engine/platform/web_view.h"
#include "engine/video/video_decoder.h"
#include "engine/video/video_player.h"
#include "plugin/bridge/DesktopBridge.h"
#include "plugin/moreapps/MoreAppsVideo.h"
#include "plugin/webview/WebViewManager.h"
#include "tests/moreapps/moreapps_fixture.h"

namespace fs = std::filesystem;
namespace bridge = TorvaPlugin::Bridge;

namespace {

// Every test of this program runs with a modules folder set before anything loads, holding only
// the transfer module (the content server's requests go on; no_net_module_test has it missing).
class NoModules : public ::testing::Environment {
 public:
  void SetUp() override {
    for (const auto& built : stage::moduleCandidates(stage::kNetModuleFile))
      if (fs::exists(built)) {
        fs::create_symlink(built, folder.path() / stage::kNetModuleFile);
        break;
      }
    setenv("STAGE_MODULES", folder.path().c_str(), 1);
    if (!all) all = new stage::LogCapture();  // never deleted: the log's sinks are gone before the environment
  }
  void TearDown() override { unsetenv("STAGE_MODULES"); }
  stage_test::TempFolder folder;
  // Everything the process says, kept over repeats: a module is tried once per process, by
  // whichever test comes first, so its reason is counted here and not in one test's capture.
  static inline stage::LogCapture* all = nullptr;
};
NoModules* const noModules = static_cast<NoModules*>(::testing::AddGlobalTestEnvironment(new NoModules));

const fs::path kDemoVideo = fs::path(STAGE_SOURCE_DIR) / "server/content/VideoMoreapps/videos/countingducks.webm";

// What the loader says of a file missing from the folder.
std::string missingLine(const char* file) {
  return (noModules->folder.path() / file).string() + ": cannot open shared object file";
}

}  // namespace

TEST(MissingModules, OnlyTheSetFolderIsSearched) {
  const auto candidates = stage::moduleCandidates("libx.so");
  ASSERT_EQ(candidates.size(), 1u);
  EXPECT_EQ(candidates[0], noModules->folder.path() / "libx.so");
}

TEST(MissingModules, TheWebViewCannotOpenAndSaysWhyOnce) {
  stage::LogCapture log;
  bridge::setBridge(nullptr);
  bridge::resetWebView();
  bridge::setWebViewFactory([](std::string& why) { return stage::createWebView({}, why); });
  EXPECT_FALSE(stage::webViewBuiltIn());
  TorvaPlugin::WebView::WebViewManager manager;
  for (int i = 0; i < 2; ++i) {
    manager.loadWebView("https://example.com/", [](const std::string& to) { return std::optional<std::string>(to); },
                        [](const std::string&) {});
    manager.displayWebView();
    stage::pumpWebViews();
  }
  EXPECT_EQ(bridge::desktopWebView(), nullptr);
  EXPECT_FALSE(bridge::webViewRecord().available);
  EXPECT_EQ(log.count("Web view cannot open https://example.com/: "), 2) << log.dump();
#ifdef STAGE_WEBKITGTK
  EXPECT_EQ(noModules->all->count("Web view: cannot load its module: " + missingLine("libstage_webview_gtk.so")), 1)
      << noModules->all->dump();
  EXPECT_TRUE(log.contains("the web view's module cannot load")) << log.dump();
#endif
  bridge::resetWebView();
  bridge::setWebViewFactory(nullptr);
}

TEST(MissingModules, VideosDoNotOpenAndSayWhyOnce) {
  const std::string bytes = moreapps_test::readAll(kDemoVideo);
  ASSERT_FALSE(bytes.empty());
  stage::LogCapture log;
  std::string error;
  EXPECT_EQ(stage::VideoDecoder::open(std::vector<std::uint8_t>(bytes.begin(), bytes.end()), "demo", error), nullptr);
  EXPECT_EQ(error, "no video decoder (its module cannot load)");
  for (const char* file : {"libstage_video_vpx.so", "libstage_video_ffmpeg.so"})
    EXPECT_EQ(noModules->all->count("Video: cannot load the decoder's module: " + missingLine(file)), 1)
        << noModules->all->dump();
}

namespace {

struct Panel : moreapps_test::MoreApps {};

}  // namespace

TEST_F(Panel, WithoutTheDecoderTheMoreAppsVideoPanelHides) {
  fs::create_directories(content.path() / "VideoMoreapps/videos");
  fs::copy_file(kDemoVideo, content.path() / "VideoMoreapps/videos/a.webm");
  serve("VideoMoreapps/xmlForVideos/LumblySmallvideo_Android.xml",
        moreapps_test::load("<Link AppName=\"Ant\" VideoLink=\"VideoMoreapps/videos/a.webm\" "
                            "AppLink=\"https://apps.example.com/store/apps/details?id=Ant\"/>\n"));
  stage::setInternetReachability(stage::NetworkReachability::ViaLocalAreaNetwork);
  loadNow(moreapps_test::kVideoPanelScene);
  auto* v = world.findObjectOfType<TorvaPlugin::MoreApps::MoreAppsVideo>();
  ASSERT_NE(v, nullptr);
  stage::VideoPlayer* player = v->Screen();
  ASSERT_TRUE(world.runUntil([&] { return player->failed(); }, 3000)) << log.dump();
  world.runFrames(3);
  for (auto* c : v->object().children()) EXPECT_FALSE(c->activeSelf()) << c->name();
  EXPECT_TRUE(log.contains(stage::LogLevel::Warning,
                           "More apps video: hiding the panel, the video cannot play (no video decoder"))
      << log.dump();
  EXPECT_EQ(requestsFor("/VideoMoreapps/videos/a.webm"), 1) << "the video was fetched as before";
}
