#pragma once
// The desktop backend: alerts and consent dialogs as message boxes when the app has a window,
// recorded as pending dialogs otherwise (answered by scripts and tests); the e-mail composer as
// a mailto: address, handed to the address opener; the web view as a real browser window
// over the app when the run has a window, recorded only otherwise.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/platform/web_view.h"
#include "plugin/Links.h"
#include "plugin/bridge/NativeBridge.h"

namespace TorvaPlugin::Bridge {

// Shows a modal message box with the buttons in order; the index of the chosen button, or
// nullopt when the box could not be shown or was closed without a choice.
using MessageBox = std::function<std::optional<int>(const std::string& title, const std::string& message,
                                                    const std::vector<std::string>& buttons)>;
// Installed by a run with a window; empty (the default) records dialogs as pending.
void setMessageBox(MessageBox box);

// The gate asked before an address leaves the app (plugin/Links.h; kept here for callers).
using GateAsker = Links::GateAsker;
void setGateAsker(GateAsker asker);

// "mailto:TO?subject=S&body=B" with subject and body percent-encoded.
std::string mailtoAddress(const std::string& body, const std::string& subject, const std::string& sendTo);

// Makes the web view's window; installed by a run with a window. Without one (the default) the
// web view cannot open: it says so in the log and only records what it was asked.
using WebViewFactory = std::function<std::unique_ptr<stage::WebView>(std::string& why)>;
void setWebViewFactory(WebViewFactory factory);

// What the desktop web view was asked, for dumps, scripts and tests.
struct WebViewRecord {
  std::string address;                 // the page last prepared or followed to
  bool shown = false;                  // displayed and not closed since
  bool available = false;              // a real web view is up
  std::vector<std::string> cancelled;  // navigations the page's callback took over, in order
};
WebViewRecord webViewRecord();
// Follows a navigation inside the page, as a link would: the page's callback is asked first.
// False with why set when no page was prepared.
bool navigateWebView(const std::string& address, std::string& why);
// The real web view, or null (tests drive its page with it).
stage::WebView* desktopWebView();
// Forgets the page, its callback and the web view (tests).
void resetWebView();

class DesktopBridge : public NativeBridge {
 public:
  void showDialog(const std::vector<std::string>& strings, AnswerHandler handler) override;
  void showParentalDialog(const std::vector<std::string>& strings, AnswerHandler handler) override;
  void showConsentDialog(const std::string& serviceUrl, const std::string& privacyUrl, AnswerHandler handler) override;
  void showConsentUpdateDialog(const std::string& url, const std::string& status, AnswerHandler handler) override;
  void sendEmail(const std::string& body, const std::string& subject, const std::string& sendTo) override;
  void showBrowserView(const std::string& url, int pixelScale, WebViewCallbackPtr callback) override;
  void loadWebView(const std::string& url, int pixelShift, WebViewCallbackPtr callback) override;
  void displayWebView() override;
  void closeWebView() override;
  void closeBrowserView(WebViewCallbackPtr callback) override;

  // The answers of the desktop consent dialogs.
  static constexpr const char* kAccept = "accept";
  static constexpr const char* kDecline = "decline";
};

}  // namespace TorvaPlugin::Bridge
