#include "plugin/bridge/NativeBridge.h"

#include <algorithm>
#include <deque>
#include <exception>
#include <mutex>
#include <utility>

#include "engine/core/log.h"
#include "plugin/bridge/DesktopBridge.h"

namespace TorvaPlugin::Bridge {

namespace {
std::unique_ptr<NativeBridge>& backendSlot() {
  static std::unique_ptr<NativeBridge> backend;
  return backend;
}

struct Answer {
  AnswerHandler handler;
  std::string text;
};
std::mutex answersMutex;
std::deque<Answer>& answers() {
  static std::deque<Answer> queue;
  return queue;
}

std::vector<PendingDialog>& pending() {
  static std::vector<PendingDialog> dialogs;
  return dialogs;
}
}  // namespace

NativeBridge& bridge() {
  auto& slot = backendSlot();
  if (!slot) slot = std::make_unique<DesktopBridge>();
  return *slot;
}

void setBridge(std::unique_ptr<NativeBridge> backend) { backendSlot() = std::move(backend); }

void postAnswer(AnswerHandler handler, std::string answer) {
  std::lock_guard lock(answersMutex);
  answers().push_back({std::move(handler), std::move(answer)});
}

int deliverAnswers() {
  std::deque<Answer> due;
  {
    std::lock_guard lock(answersMutex);
    due.swap(answers());
  }
  for (Answer& a : due) {
    if (!a.handler) continue;
    try {
      a.handler(a.text);
    } catch (const std::exception& e) {
      stage::logException("dialog answer handler", e);
    }
  }
  return static_cast<int>(due.size());
}

const std::vector<PendingDialog>& pendingDialogs() { return pending(); }

bool answerDialog(const std::string& answer, std::string& why) {
  auto& list = pending();
  if (list.empty()) {
    why = "no dialog is waiting for an answer";
    return false;
  }
  PendingDialog& d = list.front();
  if (!d.answers.empty() && std::find(d.answers.begin(), d.answers.end(), answer) == d.answers.end()) {
    why = "the " + d.kind + " dialog has no answer '" + answer + "'";
    return false;
  }
  stage::logInfo("Dialog " + d.kind + " answered '" + answer + "'");
  postAnswer(std::move(d.handler), answer);
  list.erase(list.begin());
  return true;
}

void clearPendingDialogs() { pending().clear(); }

// Used by the desktop backend to record a dialog.
void recordPending(PendingDialog dialog) {
  stage::logInfo("Dialog " + dialog.kind + " waits for an answer");
  pending().push_back(std::move(dialog));
}

}  // namespace TorvaPlugin::Bridge

namespace TorvaPlugin::Bridge {

// A backend without a web view.
namespace {
void noWebView(const char* member) { stage::logWarning(std::string(member) + ": this platform has no web view"); }
}  // namespace

void NativeBridge::showBrowserView(const std::string&, int, WebViewCallbackPtr) { noWebView("showBrowserView"); }
void NativeBridge::loadWebView(const std::string&, int, WebViewCallbackPtr) { noWebView("loadWebView"); }
void NativeBridge::displayWebView() { noWebView("displayWebView"); }
void NativeBridge::closeWebView() { noWebView("closeWebView"); }
void NativeBridge::closeBrowserView(WebViewCallbackPtr) { noWebView("closeBrowserView"); }

}  // namespace TorvaPlugin::Bridge
