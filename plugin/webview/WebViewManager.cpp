#include "plugin/webview/WebViewManager.h"

#include <exception>
#include <utility>

#include "engine/core/log.h"
#include "plugin/bridge/NativeBridge.h"

namespace TorvaPlugin::WebView {

namespace {
std::shared_ptr<const WebViewCallback> callbackFor(Redirect redir, UrlHandler handler) {
  auto callback = std::make_shared<WebViewCallback>(std::move(handler));
  callback->redirect = std::move(redir);
  return callback;
}
}  // namespace

std::optional<std::string> WebViewCallback::redirectURL(const std::string& address) const {
  stage::logInfo("Redirecting to " + address);
  if (!redirect) return std::nullopt;
  try {
    return redirect(address);
  } catch (const std::exception& e) {
    // The native side waits for an answer: a failing filter takes the navigation over.
    stage::logException("web view redirect", e);
    return std::nullopt;
  }
}

void WebViewCallback::closeBrowserView(int result) const {
  if (closeBrowserHandler) closeBrowserHandler(result);
}

void AndroidWV::openWebView(const std::string& webURL, int pixelScale, Redirect redir, UrlHandler handler) {
  Bridge::bridge().showBrowserView(webURL, pixelScale, callbackFor(std::move(redir), std::move(handler)));
}

void AndroidWV::loadWebView(const std::string& url, int pixelShift, Redirect redir, UrlHandler handler) {
  Bridge::bridge().loadWebView(url, pixelShift, callbackFor(std::move(redir), std::move(handler)));
}

void AndroidWV::displayWebView() { Bridge::bridge().displayWebView(); }

void AndroidWV::closeWebView() { Bridge::bridge().closeWebView(); }

void AndroidWV::closeWebView(CloseBrowserHandler closeBrowserHandler) {
  Bridge::bridge().closeBrowserView(std::make_shared<WebViewCallback>(std::move(closeBrowserHandler)));
}

void WebViewManager::loadWebView(const std::string& webURL, Redirect redir, UrlHandler handler) {
  webView.loadWebView(webURL, 0, std::move(redir), std::move(handler));
}

void WebViewManager::displayWebView() { webView.displayWebView(); }

void WebViewManager::closeWebView() { webView.closeWebView(); }

}  // namespace TorvaPlugin::WebView
