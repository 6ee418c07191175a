#pragma once
// The plug-in's dialog service: native alerts, consent dialogs and the e-mail composer through
// the native bridge, and the in-engine dialogs made from the plug-in resources' templates.
#include <functional>
#include <string>
#include <vector>

namespace TorvaPlugin::UI {

// Carries the user's answer to a native dialog back to its requester. The answer may come on
// any thread; the handler hears it on the frame loop.
class DialogCallback {
 public:
  explicit DialogCallback(std::function<void(const std::string&)> alertHandler)
      : alertHandler(std::move(alertHandler)) {}
  void onButtonTapped(const std::string& btn) const;

  std::function<void(const std::string&)> alertHandler;
};

// Turns each request into a call on the native library through the bridge.
class AndroidUI {
 public:
  using Handler = std::function<void(const std::string&)>;
  void showDialog(const std::vector<std::string>& strings, Handler handler);
  void showParentalDialog(const std::vector<std::string>& strings, Handler handler);
  void showConsentDialog(const std::string& serviceUrl, const std::string& privacyUrl, Handler handler);
  void showConsentUpdateDialog(const std::string& url, const std::string& status, Handler handler);
  void sendEmail(const std::string& body, const std::string& subject, const std::string& sendTo);
};

class UIManager {
 public:
  using StringHandler = std::function<void(const std::string&)>;
  using BoolHandler = std::function<void(bool)>;

  // Refused with "Alert requires at least 1 button" when buttons is empty.
  void showDialog(const std::string& title, const std::string& message, const std::vector<std::string>& buttons,
                  StringHandler handler);
  // The plug-in's gate panel asking for num1 + num2; handler hears true after the right answer.
  void showParentalDialog(int num1, int num2, BoolHandler handler);
  void showConsentDialog(const std::string& serviceUrl, const std::string& privacyUrl, StringHandler handler);
  void showConsentUpdateDialog(const std::string& url, const std::string& status, StringHandler handler);
  void SendEmail(const std::string& body, const std::string& subject, const std::string& sendTo);
  // The rate-now-or-later question; handler hears true for rate now. requestNative has no effect.
  void ShowRateUsDialog(BoolHandler handler, bool requestNative);
  // The star rating with its feedback button; handler hears true once the store page was opened.
  void ShowRateUsWithFeedback(BoolHandler handler);
  // The feedback form, when the device has a network connection; otherwise nothing.
  void ShowFeedbackDialog();

  AndroidUI ui;
};

}  // namespace TorvaPlugin::UI
