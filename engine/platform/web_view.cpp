#include "engine/platform/web_view.h"

#include <cctype>

#include "engine/core/log.h"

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

#ifndef STAGE_WEBKITGTK
bool webViewBuiltIn() { return false; }

std::unique_ptr<WebView> createWebView(const WebViewPlacement&, std::string& why) {
  why = "this build has no web view (WebKitGTK was not found)";
  return nullptr;
}

void pumpWebViews() {}
#endif

}  // namespace stage
