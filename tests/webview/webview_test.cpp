// The web view without a window: the page's filter decides every navigation, the root turns a
// close into one notification on the next frame, and the in-engine panel closes once a frame.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "../engine/test_components.h"
#include "engine/engine.h"
#include "engine/platform/device.h"
#include "engine/ui/canvas.h"
#include "engine/ui/graphic.h"
#include "engine/ui/rect_transform.h"
#include "plugin/PlayerInfo.h"
#include "plugin/PluginManager.h"
#include "plugin/bridge/DesktopBridge.h"
#include "plugin/register.h"
#include "plugin/webview/WebViewManager.h"
#include "plugin/webview/WebViewUI.h"

using TorvaPlugin::PluginManager;
using TorvaPlugin::WebView::WebViewCallback;
using TorvaPlugin::WebView::WebViewUI;
namespace bridge = TorvaPlugin::Bridge;

namespace {

const char* kRootScene = R"({"objects": [
  {"name": "TorvaPlugin", "components": [{"type": "TorvaPlugin.PluginManager"}, {"type": "TorvaPlugin.PluginResources"}]},
  {"name": "Canvas", "components": [{"type": "Canvas"}]}
]})";

// The more-apps page's filter: store links are taken over (the view closes, the root is told),
// every other address is answered unchanged.
std::optional<std::string> moreAppsFilter(const std::string& to) {
  if (to.find("://store.example/") == std::string::npos && to.rfind("market:", 0) != 0) return to;
  PluginManager::Instance->webView()->closeWebView();
  PluginManager::Instance->moreAppsClose = true;
  return std::nullopt;
}

struct WebViewTest : stage_test::WorldTest {
  void SetUp() override {
    WorldTest::SetUp();
    stage::Paths::setPersistentDataPath(data.path());
    PlayerInfo::ResetForTest();
    stage::registerEngineTypes();
    rhymes::registerPluginTypes();
    stage::resetDevice();
    bridge::setBridge(nullptr);
    bridge::setWebViewFactory(nullptr);
    bridge::resetWebView();
  }
  void TearDown() override {
    bridge::resetWebView();
    PlayerInfo::ResetForTest();
    WorldTest::TearDown();
  }
  stage_test::TempFolder data;
};

}  // namespace

TEST_F(WebViewTest, TheFilterAnswersEveryOtherAddressUnchangedAndLogsIt) {
  WebViewCallback callback([](const std::string&) {});
  callback.redirect = moreAppsFilter;
  for (const std::string to : {"https://pages.example/more?x=1", "http://127.0.0.1:8080/", "https://store.example.org/"}) {
    EXPECT_EQ(callback.redirectURL(to), to);
    EXPECT_TRUE(log.contains("Redirecting to " + to));
  }
  WebViewCallback none([](const std::string&) {});
  EXPECT_EQ(none.redirectURL("https://pages.example/"), std::nullopt) << "without a redirect the app takes it over";
}

TEST_F(WebViewTest, AStoreLinkIsTakenOverAndTheRootTellsItsSubscribersOnceOnTheNextFrame) {
  loadNow(kRootScene);
  ASSERT_TRUE(PluginManager::IsReady());
  PluginManager& root = *PluginManager::Instance;
  ASSERT_NE(root.webView(), nullptr);
  std::vector<bool> heard;
  root.webViewClosed.subscribe([&](bool status) { heard.push_back(status); });

  root.webView()->loadWebView("https://pages.example/more", moreAppsFilter, [](const std::string&) {});
  EXPECT_TRUE(log.contains("Web view cannot open https://pages.example/more")) << log.dump();
  EXPECT_FALSE(bridge::webViewRecord().shown) << "loading prepares without showing";
  root.webView()->displayWebView();
  EXPECT_TRUE(bridge::webViewRecord().shown);
  world.stepFrame();

  std::string why;
  ASSERT_TRUE(bridge::navigateWebView("https://pages.example/next", why)) << why;
  EXPECT_EQ(bridge::webViewRecord().address, "https://pages.example/next") << "any other address is followed";
  ASSERT_TRUE(bridge::navigateWebView("https://store.example/app?id=1", why));
  ASSERT_TRUE(bridge::navigateWebView("market://details?id=2", why));  // a second close in the same frame
  const auto record = bridge::webViewRecord();
  EXPECT_EQ(record.cancelled, (std::vector<std::string>{"https://store.example/app?id=1", "market://details?id=2"}));
  EXPECT_EQ(record.address, "https://pages.example/next") << "a store link is never opened";
  EXPECT_FALSE(record.shown) << "the filter closed the view";
  EXPECT_TRUE(heard.empty()) << "the notification waits for the frame loop";

  world.stepFrame();
  EXPECT_EQ(heard, std::vector<bool>{true});
  world.runFrames(2);
  EXPECT_EQ(heard.size(), 1u);
}

TEST_F(WebViewTest, OnlyWebAddressesAreEverFollowed) {
  loadNow(kRootScene);
  PluginManager& root = *PluginManager::Instance;
  // A filter that sends some addresses elsewhere.
  auto rewrite = [](const std::string& to) -> std::optional<std::string> {
    if (to.find("/local") != std::string::npos) return "file:///etc/passwd";
    if (to.find("/script") != std::string::npos) return "javascript:alert(1)";
    if (to.find("/moved") != std::string::npos) return "https://pages.example/new";
    return to;
  };
  root.webView()->loadWebView("https://pages.example/", rewrite, [](const std::string&) {});
  struct Case {
    const char* to;
    const char* followed;
  } cases[] = {
      {"https://pages.example/moved", "https://pages.example/new"},
      {"https://pages.example/local", "https://pages.example/new"},
      {"https://pages.example/script", "https://pages.example/new"},
      {"ftp://pages.example/file", "https://pages.example/new"},
      {"data:text/html,hi", "https://pages.example/new"},
      {"HTTP://pages.example/upper", "HTTP://pages.example/upper"},
  };
  for (const Case& c : cases) {
    std::string why;
    ASSERT_TRUE(bridge::navigateWebView(c.to, why)) << why;
    EXPECT_EQ(bridge::webViewRecord().address, c.followed) << c.to;
  }
  EXPECT_TRUE(log.contains("Web view: refused 'file:///etc/passwd': only http and https addresses are loaded"));
  EXPECT_TRUE(log.contains("Web view: refused 'ftp://pages.example/file'"));
}

TEST_F(WebViewTest, NavigatingWithoutAPageIsRefused) {
  std::string why;
  EXPECT_FALSE(bridge::navigateWebView("https://pages.example/", why));
  EXPECT_EQ(why, "no web page was prepared");
}

TEST_F(WebViewTest, ThePanelIsCyanOverTheWholeCanvasAndTwoClosesInAFrameGiveOneNotification) {
  loadNow(R"({"objects": [
    {"name": "Canvas", "components": [{"type": "Canvas"}]},
    {"name": "Web", "components": [{"type": "TorvaPlugin.WebView.WebViewUI"}]}]})");
  auto* ui = world.find("Web")->getComponent<WebViewUI>();
  ASSERT_NE(ui, nullptr);
  ASSERT_TRUE(ui->webPanel) << log.dump();
  stage::SceneObject& panel = *ui->webPanel;
  EXPECT_EQ(panel.name(), "WebPanel");
  EXPECT_EQ(panel.parent(), world.find("Canvas"));
  EXPECT_FALSE(panel.activeSelf());
  EXPECT_EQ(ui->canvas.get(), world.find("Canvas")->getComponent<stage::Canvas>());
  EXPECT_EQ(panel.getComponent<stage::Image>()->color, stage::Color(0, 1, 1, 1));
  const auto* rect = panel.getComponent<stage::RectTransform>();
  EXPECT_EQ(rect->anchorMin, stage::Vec2(0, 0));
  EXPECT_EQ(rect->anchorMax, stage::Vec2(1, 1));
  EXPECT_EQ(rect->sizeDelta, stage::Vec2(0, 0));
  EXPECT_EQ(rect->screenRect().width, world.screenSize().x);

  int closed = 0;
  ui->webViewClosed.subscribe([&](bool status) { closed += status ? 1 : 100; });
  ui->OpenWebView();
  EXPECT_TRUE(panel.activeSelf());
  world.stepFrame();
  ui->CloseWebView();
  ui->CloseWebView();
  EXPECT_TRUE(panel.activeSelf()) << "closing waits for the frame";
  world.stepFrame();
  EXPECT_EQ(closed, 1);
  EXPECT_FALSE(panel.activeSelf());
  world.runFrames(2);
  EXPECT_EQ(closed, 1);
}

TEST_F(WebViewTest, WithoutAnObjectNamedCanvasThereIsNoPanel) {
  loadNow(R"({"objects": [
    {"name": "Screen", "components": [{"type": "Canvas"}]},
    {"name": "Web", "components": [{"type": "TorvaPlugin.WebView.WebViewUI"}]}]})");
  auto* ui = world.find("Web")->getComponent<WebViewUI>();
  EXPECT_FALSE(ui->webPanel);
  EXPECT_TRUE(log.contains(stage::LogLevel::Error, "no canvas named \"Canvas\""));
  ui->OpenWebView();
  ui->CloseWebView();
  int closed = 0;
  ui->webViewClosed.subscribe([&](bool) { ++closed; });
  world.stepFrame();
  EXPECT_EQ(closed, 1) << "the close is still reported";
  EXPECT_EQ(world.find("WebPanel"), nullptr);
}
