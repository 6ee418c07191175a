#pragma once
// The desktop backend: alerts and consent dialogs as message boxes when the app has a window,
// recorded as pending dialogs otherwise (answered by scripts and tests); the e-mail composer as
// a mailto: address, handed to the address opener behind the parental gate.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "plugin/bridge/NativeBridge.h"

namespace TorvaPlugin::Bridge {

// Shows a modal message box with the buttons in order; the index of the chosen button, or
// nullopt when the box could not be shown or was closed without a choice.
using MessageBox = std::function<std::optional<int>(const std::string& title, const std::string& message,
                                                    const std::vector<std::string>& buttons)>;
// Installed by a run with a window; empty (the default) records dialogs as pending.
void setMessageBox(MessageBox box);

// Asks for the parental gate before an address leaves the app; the handler hears the outcome.
using GateAsker = std::function<void(std::function<void(bool)> handler)>;
// Empty restores the default: the plug-in's gate panel (refused when the plug-in has none).
void setGateAsker(GateAsker asker);

// "mailto:TO?subject=S&body=B" with subject and body percent-encoded.
std::string mailtoAddress(const std::string& body, const std::string& subject, const std::string& sendTo);

class DesktopBridge : public NativeBridge {
 public:
  void showDialog(const std::vector<std::string>& strings, AnswerHandler handler) override;
  void showParentalDialog(const std::vector<std::string>& strings, AnswerHandler handler) override;
  void showConsentDialog(const std::string& serviceUrl, const std::string& privacyUrl, AnswerHandler handler) override;
  void showConsentUpdateDialog(const std::string& url, const std::string& status, AnswerHandler handler) override;
  void sendEmail(const std::string& body, const std::string& subject, const std::string& sendTo) override;

  // The answers of the desktop consent dialogs.
  static constexpr const char* kAccept = "accept";
  static constexpr const char* kDecline = "decline";
};

}  // namespace TorvaPlugin::Bridge
