// The desktop backend's web view: one page at a time, its callback asked before every navigation.
#include <utility>

#include "engine/core/log.h"
#include "plugin/PluginManager.h"
#include "plugin/bridge/DesktopBridge.h"
#include "plugin/webview/WebViewManager.h"

namespace TorvaPlugin::Bridge {

namespace {
struct DesktopWebViewState {
  WebViewFactory factory;
  std::unique_ptr<stage::WebView> view;
  std::string why;  // why there is no view
  WebViewCallbackPtr callback;
  WebViewRecord record;
};
DesktopWebViewState& state() {
  static DesktopWebViewState s;
  return s;
}

// The page's callback decides; what it takes over is recorded.
std::optional<std::string> askCallback(const std::string& address) {
  WebViewCallbackPtr callback = state().callback;  // the callback may load another page
  std::optional<std::string> answer = callback ? callback->redirectURL(address) : std::nullopt;
  if (!answer) state().record.cancelled.push_back(address);
  return answer;
}

// The user closed the window: told as the page's own close is, by the root's flag, so the
// next frame raises its webViewClosed once.
void closedByUser() {
  if (TorvaPlugin::PluginManager::IsReady()) TorvaPlugin::PluginManager::Instance->moreAppsClose = true;
}

// The real view, made on first use when the run has a window.
stage::WebView* view() {
  auto& s = state();
  if (!s.view && s.factory) {
    s.why.clear();
    s.view = s.factory(s.why);
    if (s.view) {
      s.view->setNavigation(askCallback);
      s.view->setClosed(closedByUser);
    }
  }
  if (!s.factory && s.why.empty()) s.why = "no window to show it over (headless run)";
  s.record.available = s.view != nullptr;
  return s.view.get();
}

// Without a real view: the navigation as the view would take it.
void followRecorded(const std::string& address) {
  const stage::NavigationVerdict v = stage::decideNavigation(askCallback, address);
  if (v.kind != stage::NavigationVerdict::Kind::Cancel) state().record.address = v.address;
}
}  // namespace

void setWebViewFactory(WebViewFactory factory) {
  state().factory = std::move(factory);
  state().why.clear();
}

WebViewRecord webViewRecord() {
  auto& s = state();
  WebViewRecord r = s.record;
  if (s.view) {
    r.shown = s.view->visible();
    if (!s.view->address().empty()) r.address = s.view->address();
  }
  return r;
}

stage::WebView* desktopWebView() { return state().view.get(); }

bool navigateWebView(const std::string& address, std::string& why) {
  auto& s = state();
  if (!s.callback) {
    why = "no web page was prepared";
    return false;
  }
  if (stage::WebView* v = view())
    v->load(address);
  else
    followRecorded(address);
  return true;
}

void resetWebView() {
  auto& s = state();
  s.view.reset();
  s.callback.reset();
  s.record = {};
  s.why.clear();
}

void DesktopBridge::showBrowserView(const std::string& url, int, WebViewCallbackPtr callback) {
  loadWebView(url, 0, std::move(callback));
  displayWebView();
}

void DesktopBridge::loadWebView(const std::string& url, int, WebViewCallbackPtr callback) {
  auto& s = state();
  s.callback = std::move(callback);
  s.record.address = url;
  s.record.shown = false;
  if (stage::WebView* v = view()) {
    v->hide();
    v->load(url);
    return;
  }
  stage::logWarning("Web view cannot open " + url + ": " + s.why);
  followRecorded(url);
}

void DesktopBridge::displayWebView() {
  auto& s = state();
  if (!s.callback) {
    stage::logWarning("displayWebView: no web page was prepared");
    return;
  }
  s.record.shown = true;
  if (stage::WebView* v = view()) {
    v->show();
    return;
  }
  stage::logWarning("Web view cannot show " + s.record.address + ": " + s.why);
}

void DesktopBridge::closeWebView() {
  state().record.shown = false;
  if (stage::WebView* v = state().view.get()) v->hide();
}

void DesktopBridge::closeBrowserView(WebViewCallbackPtr callback) {
  closeWebView();
  if (callback) callback->closeBrowserView(0);
}

}  // namespace TorvaPlugin::Bridge
