#pragma once
// The bridge to the platform's native dialogs and web view: one interface with the native
// library's members and a backend per platform (desktop by default, the JVM on Android). Dialog
// answers may arrive on any thread; they are queued and handed to their handlers on the frame
// loop. A web view asks its callback directly, on its own thread, and acts on the answer.
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace TorvaPlugin::WebView {
class WebViewCallback;
}

namespace TorvaPlugin::Bridge {

using WebViewCallbackPtr = std::shared_ptr<const WebView::WebViewCallback>;

using AnswerHandler = std::function<void(const std::string&)>;

class NativeBridge {
 public:
  virtual ~NativeBridge() = default;
  // strings: title, message, then the button labels in order.
  virtual void showDialog(const std::vector<std::string>& strings, AnswerHandler handler) = 0;
  virtual void showParentalDialog(const std::vector<std::string>& strings, AnswerHandler handler) = 0;
  virtual void showConsentDialog(const std::string& serviceUrl, const std::string& privacyUrl,
                                 AnswerHandler handler) = 0;
  virtual void showConsentUpdateDialog(const std::string& url, const std::string& status, AnswerHandler handler) = 0;
  virtual void sendEmail(const std::string& body, const std::string& subject, const std::string& sendTo) = 0;

  // The web view. A backend without one logs that it cannot open and does nothing else.
  // Opens and shows the address; every navigation asks callback->redirectURL first.
  virtual void showBrowserView(const std::string& url, int pixelScale, WebViewCallbackPtr callback);
  // Prepares the address without showing it; navigations ask the callback as above.
  virtual void loadWebView(const std::string& url, int pixelShift, WebViewCallbackPtr callback);
  // Shows the page last prepared.
  virtual void displayWebView();
  // Takes the web view off the screen (may be called from inside redirectURL).
  virtual void closeWebView();
  // Closes the browser view; the callback hears closeBrowserView(result).
  virtual void closeBrowserView(WebViewCallbackPtr callback);
};

// The process's backend: the desktop one unless another was installed.
NativeBridge& bridge();
// Installs a backend (null restores the desktop one).
void setBridge(std::unique_ptr<NativeBridge> backend);

// Queues an answer for its handler; thread-safe.
void postAnswer(AnswerHandler handler, std::string answer);
// Hands every queued answer to its handler, in arrival order; frame loop only. Returns how many.
int deliverAnswers();

// A dialog waiting for its answer in a run without a window.
struct PendingDialog {
  std::string kind;                  // the member that asked: "showDialog", "showConsentDialog", ...
  std::vector<std::string> strings;  // what it shows; for an alert: title, message, buttons
  std::vector<std::string> answers;  // the answers it expects (empty: any text)
  AnswerHandler handler;
};
const std::vector<PendingDialog>& pendingDialogs();
// Answers the oldest pending dialog (its handler hears the answer on the next delivery);
// false with why set when none is pending or the text is not one of its answers.
bool answerDialog(const std::string& answer, std::string& why);
void clearPendingDialogs();

}  // namespace TorvaPlugin::Bridge
