#pragma once
// Between the engine and the web view's module (libstage_webview_gtk.so): the module is handed
// what it needs of the engine and hands back its views. Both sides are built together; the
// version number refuses a module of another build.
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "engine/core/log.h"
#include "engine/platform/web_view.h"

namespace stage {

inline constexpr int kWebViewModuleVersion = 1;
inline constexpr const char* kWebViewModuleFile = "libstage_webview_gtk.so";
inline constexpr const char* kWebViewModuleEntry = "stage_web_view_module";

// The engine's side, valid to the end of the process.
struct WebViewHost {
  int version = kWebViewModuleVersion;
  void (*log)(LogLevel level, std::string_view text) = nullptr;
  std::optional<std::string> (*refusalReason)(std::string_view url) = nullptr;
  NavigationVerdict (*decide)(const WebView::Navigation& hook, const std::string& address) = nullptr;
};

// The module's side.
struct WebViewModule {
  int version = kWebViewModuleVersion;
  std::unique_ptr<WebView> (*create)(const WebViewPlacement& where, std::string& why) = nullptr;
  void (*pump)() = nullptr;
};

// The entry: the module's side, or null when the host is of another version.
using WebViewModuleEntry = const WebViewModule* (*)(const WebViewHost* host);

}  // namespace stage
