#include "plugin/moreapps/MoreAppsWebView.h"

#include "plugin/PluginManager.h"
#include "plugin/webview/WebViewManager.h"

namespace TorvaPlugin::MoreApps::Page {

namespace {
WebView::WebViewManager* service() {
  return PluginManager::IsReady() ? PluginManager::Instance->webView() : nullptr;
}
}  // namespace

void load(const std::string& address, Redirect redirect, UrlHandler handler) {
  if (auto* v = service()) v->loadWebView(address, std::move(redirect), std::move(handler));
}

void display() {
  if (auto* v = service()) v->displayWebView();
}

void close() {
  if (auto* v = service()) v->closeWebView();
}

}  // namespace TorvaPlugin::MoreApps::Page
