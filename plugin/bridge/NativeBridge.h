#pragma once
// The bridge to the platform's native dialogs: one interface with the native library's members
// and a backend per platform (desktop by default, the JVM on Android). Answers may arrive on any
// thread; they are queued and handed to their handlers on the frame loop.
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace TorvaPlugin::Bridge {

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
