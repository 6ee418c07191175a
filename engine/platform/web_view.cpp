#include "engine/platform/web_view.h"

#include <cctype>

#include "engine/core/log.h"
#ifdef STAGE_WEBKITGTK
#include "engine/platform/module.h"
#include "engine/platform/web_view_module.h"
#endif

namespace stage {

std::optional<std::string> webViewRefusalReason(std::string_view url) {
  const std::size_t colon = url.find(':');
  if (url.empty() || colon == std::string_view::npos) return "not an address";
  std::string scheme;
  for (char c : url.substr(0, colon)) scheme += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (scheme != "http" && scheme != "https") return "only http and https addresses are loaded";
  if (url.substr(colon + 1, 2) != "//") return "no host in the address";
  for (char c : url)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return "control character in the address";
  return std::nullopt;
}

NavigationVerdict decideNavigation(const WebView::Navigation& hook, const std::string& address) {
  std::optional<std::string> answer = hook ? hook(address) : std::optional<std::string>(address);
  if (!answer) return {NavigationVerdict::Kind::Cancel, {}};
  if (auto why = webViewRefusalReason(*answer)) {
    logWarning("Web view: refused '" + *answer + "': " + *why);
    return {NavigationVerdict::Kind::Cancel, {}};
  }
  if (*answer == address) return {NavigationVerdict::Kind::Go, address};
  return {NavigationVerdict::Kind::GoElsewhere, std::move(*answer)};
}

#ifdef STAGE_WEBKITGTK
namespace {

// The web view's module, loaded by the first view asked for; a failure is logged once.
struct LoadedWebView {
  const WebViewModule* module = nullptr;
  std::string why;
};

LoadedWebView loadWebViewModule() {
  static const WebViewHost host{kWebViewModuleVersion, &Log::write, &webViewRefusalReason, &decideNavigation};
  LoadedWebView loaded;
  std::string why;
  if (auto entry = reinterpret_cast<WebViewModuleEntry>(loadModuleEntry(kWebViewModuleFile, kWebViewModuleEntry, why))) {
    loaded.module = entry(&host);
    if (!loaded.module || loaded.module->version != kWebViewModuleVersion) {
      loaded.module = nullptr;
      why = std::string(kWebViewModuleFile) + " is of another build";
    }
  }
  if (!loaded.module) {
    logWarning("Web view: cannot load its module: " + why);
    loaded.why = "the web view's module cannot load (" + why + ")";
  }
  return loaded;
}

const WebViewModule* pumped = nullptr;  // set once the module is up

const LoadedWebView& webViewModule() {
  static const LoadedWebView loaded = loadWebViewModule();
  pumped = loaded.module;
  return loaded;
}

}  // namespace

bool webViewBuiltIn() { return webViewModule().module != nullptr; }

std::unique_ptr<WebView> createWebView(const WebViewPlacement& where, std::string& why) {
  const LoadedWebView& loaded = webViewModule();
  if (!loaded.module) {
    why = loaded.why;
    return nullptr;
  }
  return loaded.module->create(where, why);
}

void pumpWebViews() {
  if (pumped) pumped->pump();
}
#else
bool webViewBuiltIn() { return false; }

std::unique_ptr<WebView> createWebView(const WebViewPlacement&, std::string& why) {
  why = "this build has no web view (WebKitGTK was not found)";
  return nullptr;
}

void pumpWebViews() {}
#endif

}  // namespace stage
