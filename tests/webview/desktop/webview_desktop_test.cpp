// The desktop web view for real, under a display: pages from a loopback server whose links,
// scripts and redirects to a blocked address are cancelled by the page's filter and close the
// view, while other navigations go ahead; a close by the user tells the plug-in's root. Skipped
// where the build has no WebKitGTK or no display.
#include <gtest/gtest.h>
#include <httplib.h>
#ifdef STAGE_WEBKITGTK
#include <gtk/gtk.h>
#endif

#include <atomic>
#include <chrono>
#include <optional>
#include <string>
#include <thread>

#include "engine/core/log.h"
#include "engine/engine.h"
#include "engine/platform/device.h"
#include "engine/platform/web_view.h"
#include "plugin/PlayerInfo.h"
#include "plugin/PluginManager.h"
#include "plugin/bridge/DesktopBridge.h"
#include "plugin/bridge/NativeBridge.h"
#include "plugin/register.h"
#include "plugin/webview/WebViewManager.h"
#include "tests/engine/test_components.h"

namespace bridge = TorvaPlugin::Bridge;

namespace {

// A loopback server on a port of its own, counting the requests it answered.
class Server {
 public:
  Server() {
    http.set_pre_routing_handler([this](const httplib::Request&, httplib::Response&) {
      ++hits;
      return httplib::Server::HandlerResponse::Unhandled;
    });
    port = http.bind_to_any_port("127.0.0.1");
    thread = std::thread([this] { http.listen_after_bind(); });
    while (!http.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ~Server() {
    http.stop();
    thread.join();
  }
  std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port) + path; }
  void page(const std::string& path, const std::string& body) {
    http.Get(path, [body](const httplib::Request&, httplib::Response& res) {
      res.set_content("<!doctype html><html><body>" + body + "</body></html>", "text/html");
    });
  }

  httplib::Server http;
  std::thread thread;
  std::atomic<int> hits{0};
  int port = 0;
};

// Pumps the web view until done() or a generous minute has passed (the machine may be busy).
template <class F>
bool pumpUntil(F done, double seconds = 60) {
  const auto until = std::chrono::steady_clock::now() +
                     std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(seconds));
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    stage::pumpWebViews();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

struct DesktopWebView : stage_test::WorldTest {
  void SetUp() override {
    WorldTest::SetUp();
#ifdef STAGE_WEBKITGTK
    // Built with it, the view's module must load.
    ASSERT_TRUE(stage::webViewBuiltIn());
#else
    GTEST_SKIP() << "this build has no web view: WebKitGTK (webkit2gtk-4.1) was not found";
#endif
    bridge::setBridge(nullptr);
    bridge::resetWebView();
    bridge::setWebViewFactory([](std::string& why) {
      stage::WebViewPlacement where;
      where.title = "test";
      where.width = 640;
      where.height = 360;
      return stage::createWebView(where, why);
    });
    std::string why;
    if (!stage::createWebView({}, why)) GTEST_SKIP() << "the web view cannot start here: " << why;
  }
  void TearDown() override {
    bridge::resetWebView();
    bridge::setWebViewFactory(nullptr);
    PlayerInfo::ResetForTest();
    WorldTest::TearDown();
  }
  stage_test::TempFolder data;
};

#ifdef STAGE_WEBKITGTK
// The web view's window while it shows, or null.
GtkWidget* shownWindow() {
  GtkWidget* window = nullptr;
  GList* windows = gtk_window_list_toplevels();
  for (GList* w = windows; w; w = w->next)
    if (gtk_widget_get_visible(GTK_WIDGET(w->data))) window = GTK_WIDGET(w->data);
  g_list_free(windows);
  return window;
}

void press(GtkWidget* window, guint key) {
  GdkEvent* event = gdk_event_new(GDK_KEY_PRESS);
  event->key.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(window)));
  event->key.keyval = key;
  gtk_widget_event(window, event);
  gdk_event_free(event);
}
#endif

}  // namespace

TEST_F(DesktopWebView, NavigationsToABlockedAddressAreCancelledAndCloseTheViewOthersGoAhead) {
  Server site, blocked;
  blocked.page("/store", "the store");
  const std::string store = blocked.url("/store");
  site.page("/next", "<p id=next>next</p>");
  site.page("/link", "<a id=go href='" + store + "'>store</a><script>setTimeout(() => document.getElementById('go').click(), 50)</script>");
  site.page("/script", "<script>setTimeout(() => { location.href = '" + store + "'; }, 50)</script>");
  site.http.Get("/hop", [&](const httplib::Request&, httplib::Response& res) { res.set_redirect(store); });
  site.page("/to-hop", "<script>setTimeout(() => { location.href = '" + site.url("/hop") + "'; }, 50)</script>");
  site.page("/fine", "<a id=go href='/next'>next</a><script>setTimeout(() => document.getElementById('go').click(), 50)</script>");

  TorvaPlugin::WebView::WebViewManager manager;
  bool closed = false;
  std::vector<std::string> asked;
  auto filter = [&](const std::string& to) -> std::optional<std::string> {
    asked.push_back(to);
    if (to.rfind(blocked.url("/"), 0) != 0) return to;
    manager.closeWebView();
    closed = true;
    return std::nullopt;
  };

  struct Case {
    const char* page;
    const char* how;
  } cases[] = {{"/link", "a link"}, {"/script", "a script"}, {"/to-hop", "a server redirect"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    closed = false;
    asked.clear();
    manager.loadWebView(site.url(c.page), filter, [](const std::string&) {});
    manager.displayWebView();
    stage::WebView* view = bridge::desktopWebView();
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(view->visible());
    ASSERT_TRUE(pumpUntil([&] { return closed; })) << "the page never went for the blocked address";
    EXPECT_FALSE(view->visible()) << "the filter closed the view";
    EXPECT_EQ(asked.back(), store);
    EXPECT_EQ(asked.front(), site.url(c.page)) << "the first load asks the filter too";
    EXPECT_EQ(bridge::webViewRecord().cancelled.back(), store);
    // Let the view settle: the cancelled navigation never happens.
    for (int i = 0; i < 20; ++i) {
      stage::pumpWebViews();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_NE(view->address(), store);
  }
  EXPECT_EQ(blocked.hits, 0) << "nothing ever reached the blocked server";

  closed = false;
  manager.loadWebView(site.url("/fine"), filter, [](const std::string&) {});
  manager.displayWebView();
  ASSERT_TRUE(pumpUntil([&] { return bridge::desktopWebView()->address() == site.url("/next"); }))
      << "an address the filter answers unchanged is followed";
  EXPECT_FALSE(closed);
  EXPECT_TRUE(bridge::desktopWebView()->visible());
}

TEST_F(DesktopWebView, AnAnswerElsewhereIsFollowedAndOnlyWebAddressesAreLoaded) {
  Server site;
  site.page("/new", "new");
  site.page("/old", "old");
  stage::LogCapture log;
  TorvaPlugin::WebView::WebViewManager manager;
  int askedOld = 0;
  auto filter = [&](const std::string& to) -> std::optional<std::string> {
    if (to.find("/old") != std::string::npos) {
      ++askedOld;
      return site.url("/new");
    }
    if (to.find("/local") != std::string::npos) return std::string("file:///etc/hostname");
    return to;
  };
  manager.loadWebView(site.url("/old"), filter, [](const std::string&) {});
  ASSERT_TRUE(pumpUntil([&] { return bridge::desktopWebView()->address() == site.url("/new"); }));
  EXPECT_EQ(askedOld, 1);

  std::string why;
  ASSERT_TRUE(bridge::navigateWebView(site.url("/local"), why)) << why;
  ASSERT_TRUE(bridge::navigateWebView("file:///etc/hostname", why)) << why;
  for (int i = 0; i < 40; ++i) {
    stage::pumpWebViews();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_EQ(bridge::desktopWebView()->address(), site.url("/new"));
  EXPECT_TRUE(log.contains("Web view: refused 'file:///etc/hostname': only http and https addresses are loaded"));
}

#ifdef STAGE_WEBKITGTK
TEST_F(DesktopWebView, TheBackKeyInTheViewsWindowClosesIt) {
  Server site;
  site.page("/", "page");
  TorvaPlugin::WebView::WebViewManager manager;
  manager.loadWebView(site.url("/"), [](const std::string& to) { return std::optional<std::string>(to); },
                      [](const std::string&) {});
  manager.displayWebView();
  stage::WebView* view = bridge::desktopWebView();
  ASSERT_TRUE(pumpUntil([&] { return view->address() == site.url("/"); }));
  GtkWidget* window = shownWindow();
  ASSERT_NE(window, nullptr);
  for (guint key : {GDK_KEY_a, GDK_KEY_Escape}) {
    press(window, key);
    EXPECT_EQ(view->visible(), key != GDK_KEY_Escape) << gdk_keyval_name(key);
  }
  EXPECT_FALSE(bridge::webViewRecord().shown);
}

// The user's close is told as the page's own close is: the root's webViewClosed once, on the
// next frame, however often the window was asked to close; the app's own hide tells nothing.
TEST_F(DesktopWebView, ClosingTheWindowByItsButtonOrBackTellsTheRootOnceOnTheNextFrame) {
  stage::Paths::setPersistentDataPath(data.path());
  PlayerInfo::ResetForTest();
  stage::registerEngineTypes();
  rhymes::registerPluginTypes();
  stage::resetDevice();
  loadNow(R"({"objects": [
    {"name": "TorvaPlugin", "components": [{"type": "TorvaPlugin.PluginManager"}, {"type": "TorvaPlugin.PluginResources"}]},
    {"name": "Canvas", "components": [{"type": "Canvas"}]}]})");
  ASSERT_TRUE(TorvaPlugin::PluginManager::IsReady());
  TorvaPlugin::PluginManager& root = *TorvaPlugin::PluginManager::Instance;
  int heard = 0;
  root.webViewClosed.subscribe([&](bool status) { heard += status ? 1 : 100; });

  Server site;
  site.page("/", "page");
  struct Case {
    const char* how;
    void (*close)(GtkWidget*);
  } cases[] = {{"the window's button, twice", [](GtkWidget* w) { gtk_window_close(GTK_WINDOW(w)); gtk_window_close(GTK_WINDOW(w)); }},
               {"the Back key", [](GtkWidget* w) { press(w, GDK_KEY_Escape); }}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    heard = 0;
    root.webView()->loadWebView(site.url("/"), [](const std::string& to) { return std::optional<std::string>(to); },
                                [](const std::string&) {});
    root.webView()->displayWebView();
    stage::WebView* view = bridge::desktopWebView();
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(pumpUntil([&] { return view->address() == site.url("/"); }));
    GtkWidget* window = shownWindow();
    ASSERT_NE(window, nullptr);
    c.close(window);
    ASSERT_TRUE(pumpUntil([&] { return !view->visible(); }));
    for (int i = 0; i < 20; ++i) stage::pumpWebViews();  // a second close request, if any, arrives
    EXPECT_FALSE(bridge::webViewRecord().shown);
    EXPECT_EQ(heard, 0) << "told by the frame loop";
    world.runFrames(3);
    EXPECT_EQ(heard, 1) << "once, with true";
  }

  heard = 0;
  root.webView()->displayWebView();
  ASSERT_TRUE(pumpUntil([&] { return bridge::desktopWebView()->visible(); }));
  root.webView()->closeWebView();
  pumpUntil([] { return false; }, 0.2);
  world.runFrames(3);
  EXPECT_EQ(heard, 0) << "the app's own close is the page's to tell";
}
#endif
