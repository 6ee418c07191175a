#include "plugin/bridge/DesktopBridge.h"

#include <cstdio>
#include <utility>

#include "engine/core/log.h"
#include "plugin/Localization/CSV.h"
#include "plugin/Links.h"

namespace TorvaPlugin::Bridge {

void recordPending(PendingDialog dialog);  // NativeBridge.cpp

namespace {
MessageBox& messageBox() {
  static MessageBox box;
  return box;
}

// Shows the box, or records the dialog when there is no window; answers[i] answers button i.
void present(const char* kind, const std::string& title, const std::string& message,
             const std::vector<std::string>& buttons, const std::vector<std::string>& answers, AnswerHandler handler) {
  if (auto& box = messageBox()) {
    const std::optional<int> chosen = box(title, message, buttons);
    if (!chosen || *chosen < 0 || *chosen >= static_cast<int>(answers.size())) {
      stage::logInfo(std::string("Dialog ") + kind + " closed without an answer");
      return;
    }
    postAnswer(std::move(handler), answers[*chosen]);
    return;
  }
  std::vector<std::string> strings{title, message};
  strings.insert(strings.end(), buttons.begin(), buttons.end());
  recordPending({kind, std::move(strings), answers, std::move(handler)});
}

std::string percentEncode(const std::string& s) {
  std::string out;
  for (unsigned char c : s) {
    const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                       c == '_' || c == '.' || c == '~';
    if (plain) {
      out += static_cast<char>(c);
    } else {
      char hex[4];
      std::snprintf(hex, sizeof hex, "%%%02X", c);
      out += hex;
    }
  }
  return out;
}
}  // namespace

void setMessageBox(MessageBox box) { messageBox() = std::move(box); }
void setGateAsker(GateAsker asker) { Links::setGateAsker(std::move(asker)); }

std::string mailtoAddress(const std::string& body, const std::string& subject, const std::string& sendTo) {
  // The recipient keeps '@'; everything else that is not plain is encoded.
  std::string to;
  for (char c : sendTo) to += c == '@' ? std::string("@") : percentEncode(std::string(1, c));
  return "mailto:" + to + "?subject=" + percentEncode(subject) + "&body=" + percentEncode(body);
}

void DesktopBridge::showDialog(const std::vector<std::string>& strings, AnswerHandler handler) {
  const std::string title = strings.size() > 0 ? strings[0] : "";
  const std::string message = strings.size() > 1 ? strings[1] : "";
  std::vector<std::string> buttons(strings.begin() + std::min<std::size_t>(2, strings.size()), strings.end());
  present("showDialog", title, message, buttons, buttons, std::move(handler));
}

void DesktopBridge::showParentalDialog(const std::vector<std::string>& strings, AnswerHandler handler) {
  const std::string title = strings.size() > 0 ? strings[0] : "";
  const std::string message = strings.size() > 1 ? strings[1] : "";
  std::vector<std::string> buttons(strings.begin() + std::min<std::size_t>(2, strings.size()), strings.end());
  if (buttons.empty()) buttons = {"OK"};
  present("showParentalDialog", title, message, buttons, buttons, std::move(handler));
}

void DesktopBridge::showConsentDialog(const std::string& serviceUrl, const std::string& privacyUrl,
                                      AnswerHandler handler) {
  using Localization::CSV::localizedText;
  present("showConsentDialog", localizedText("consent_title", "Privacy"),
          localizedText("consent_terms", "Terms of service:") + " " + serviceUrl + "\n" +
              localizedText("consent_privacy", "Privacy policy:") + " " + privacyUrl,
          {localizedText("accept", "Accept"), localizedText("decline", "Decline")}, {kAccept, kDecline},
          std::move(handler));
}

void DesktopBridge::showConsentUpdateDialog(const std::string& url, const std::string& status, AnswerHandler handler) {
  using Localization::CSV::localizedText;
  present("showConsentUpdateDialog", localizedText("consent_title", "Privacy"),
          localizedText("consent_update", "Our privacy policy has changed:") + " " + url + "\n(" + status + ")",
          {localizedText("accept", "Accept"), localizedText("decline", "Decline")}, {kAccept, kDecline},
          std::move(handler));
}

void DesktopBridge::sendEmail(const std::string& body, const std::string& subject, const std::string& sendTo) {
  // UIManager::SendEmail has asked the gate already when the build wants one.
  Links::openGatedLink(mailtoAddress(body, subject, sendTo));
}

}  // namespace TorvaPlugin::Bridge
