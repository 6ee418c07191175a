#pragma once
// A web view in a window of its own over the app, pumped from the frame loop. Every navigation
// (the first load, links, redirects, scripts, new-window requests) asks the navigation hook
// before it happens; only http and https addresses are ever loaded.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace stage {

// Why a web view would not load the address; nullopt for an http or https address.
std::optional<std::string> webViewRefusalReason(std::string_view url);

class WebView {
 public:
  // Asked with the address about to open: the address to open (the same or another), or
  // nullopt to cancel the navigation. It may call hide() and load().
  using Navigation = std::function<std::optional<std::string>(const std::string& address)>;
  // Told once, from pumpWebViews(), when the user closes the shown window (its close button
  // or the Back key); the window is hidden by then. hide() tells nothing.
  using Closed = std::function<void()>;

  virtual ~WebView() = default;
  virtual void setNavigation(Navigation hook) = 0;
  virtual void setClosed(Closed hook) = 0;
  // Starts loading the address (asking the hook first); the window stays as it is.
  virtual void load(const std::string& url) = 0;
  virtual void show() = 0;
  virtual void hide() = 0;
  virtual bool visible() const = 0;
  // The address of the page shown (empty before the first load has committed).
  virtual std::string address() const = 0;
  // Runs a script in the page (automation and tests).
  virtual void runScript(const std::string& script) = 0;
};

struct WebViewPlacement {
  int x = 0, y = 0;  // the window's top-left corner on the screen
  int width = 1280, height = 720;
  std::string title;
};

// True when the build carries a web view (WebKitGTK) and its module loads.
bool webViewBuiltIn();
// The platform's web view; null with why set when the build has none or it cannot start
// (no display).
std::unique_ptr<WebView> createWebView(const WebViewPlacement& where, std::string& why);
// Lets the web views do their pending work; frame loop only, never blocks.
void pumpWebViews();

// What to do with one navigation: asks the hook and checks the scheme of the answer.
struct NavigationVerdict {
  enum class Kind { Go, GoElsewhere, Cancel } kind = Kind::Cancel;
  std::string address;  // Go: as asked; GoElsewhere: the answer
};
NavigationVerdict decideNavigation(const WebView::Navigation& hook, const std::string& address);

}  // namespace stage
