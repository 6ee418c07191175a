#pragma once
// The plug-in's web view: WebViewManager is the service the root owns, AndroidWV turns each
// request into the native library's call through the bridge, and WebViewCallback is asked by
// the native side before every navigation and told when a browser view closes.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "engine/core/notification.h"

namespace TorvaPlugin::WebView {

// The answer to a navigation: the address to open, or none when the app takes it over.
using Redirect = std::function<std::optional<std::string>(const std::string& address)>;
using UrlHandler = std::function<void(const std::string&)>;
using CloseBrowserHandler = std::function<void(int result)>;
// Handlers of the web-view-closed notifications; always raised with true.
using WebViewClosed = stage::Notification<bool>;

// Called by the native side on a thread of its choosing; both calls answer within the call.
class WebViewCallback {
 public:
  explicit WebViewCallback(UrlHandler urlHandler) : urlHandler(std::move(urlHandler)) {}
  explicit WebViewCallback(CloseBrowserHandler closeBrowserHandler)
      : closeBrowserHandler(std::move(closeBrowserHandler)) {}

  // Logs "Redirecting to ADDRESS" and returns redirect(address); none without a redirect.
  std::optional<std::string> redirectURL(const std::string& address) const;
  // Calls closeBrowserHandler(result) when this callback holds one.
  void closeBrowserView(int result) const;

  UrlHandler urlHandler;  // kept, never called
  CloseBrowserHandler closeBrowserHandler;
  Redirect redirect;
};

// The native library's five web-view calls, arguments in the library's order.
class AndroidWV {
 public:
  void openWebView(const std::string& webURL, int pixelScale, Redirect redir, UrlHandler handler);
  void loadWebView(const std::string& url, int pixelShift, Redirect redir, UrlHandler handler);
  void displayWebView();
  void closeWebView();
  void closeWebView(CloseBrowserHandler closeBrowserHandler);
};

class WebViewManager {
 public:
  // Prepares the page without showing it; every navigation in it asks redir first.
  void loadWebView(const std::string& webURL, Redirect redir, UrlHandler handler);
  // Shows the page last prepared.
  void displayWebView();
  // Takes the web view off the screen. Safe from inside a redirect function.
  void closeWebView();

  AndroidWV webView;
  // Subscribers only; the manager itself never raises it (the root's webViewClosed does).
  WebViewClosed webViewClosed;
};

}  // namespace TorvaPlugin::WebView
