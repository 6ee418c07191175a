#include "plugin/ui/UIManager.h"

#include <memory>
#include <utility>

#include "engine/core/log.h"
#include "engine/core/world.h"
#include "engine/ui/canvas.h"
#include "plugin/Links.h"
#include "plugin/PluginManager.h"
#include "plugin/bridge/NativeBridge.h"
#include "engine/platform/device.h"
#include "plugin/Localization/CSV.h"
#include "plugin/ui/Feedback.h"
#include "plugin/ui/ParentalGate.h"
#include "plugin/ui/RateUs.h"
#include "plugin/ui/RateUsDialog.h"

namespace TorvaPlugin::UI {

namespace {
// Every native request gets its own callback; the bridge keeps it as long as the dialog lives.
Bridge::AnswerHandler wrap(AndroidUI::Handler handler) {
  auto callback = std::make_shared<DialogCallback>(std::move(handler));
  return [callback](const std::string& btn) { callback->onButtonTapped(btn); };
}

// The template's T, from the live root's resources; nullptr (logged) when there is none.
template <class T>
T* templateOf(stage::Ref<T> PluginResources::*member, const char* name, const char* what) {
  PluginResources* res = PluginManager::IsReady() ? PluginManager::Instance->Resources.get() : nullptr;
  T* tpl = res ? (res->*member).get() : nullptr;
  if (!tpl) stage::logError(std::string(what) + ": the plug-in resources have no " + name + " template");
  return tpl;
}

// An inactive copy of the template on the scene's canvas, where its rectangles are laid out
// and drawn; the copy's T, or nullptr (logged).
template <class T>
T* copyOf(T& tpl, const char* what) {
  stage::Canvas* canvas = PluginManager::FetchCanvas();
  stage::SceneObject* copy =
      stage::instantiate(*tpl.gameObject(), canvas ? canvas->gameObject() : tpl.gameObject()->parent());
  T* c = copy ? copy->template getComponent<T>() : nullptr;
  if (!c) stage::logError(std::string(what) + ": the template's copy lost its component");
  return c;
}

std::string text(const char* key, const char* def) {
  auto* loc = PluginManager::IsReady() ? PluginManager::Instance->localization() : nullptr;
  return loc ? loc->GetText(key, def) : def;
}
}  // namespace

void DialogCallback::onButtonTapped(const std::string& btn) const {
  stage::logInfo("Button tapped: " + btn);
  if (alertHandler) alertHandler(btn);
}

void AndroidUI::showDialog(const std::vector<std::string>& strings, Handler handler) {
  Bridge::bridge().showDialog(strings, wrap(std::move(handler)));
}

void AndroidUI::showParentalDialog(const std::vector<std::string>& strings, Handler handler) {
  Bridge::bridge().showParentalDialog(strings, wrap(std::move(handler)));
}

void AndroidUI::showConsentDialog(const std::string& serviceUrl, const std::string& privacyUrl, Handler handler) {
  Bridge::bridge().showConsentDialog(serviceUrl, privacyUrl, wrap(std::move(handler)));
}

void AndroidUI::showConsentUpdateDialog(const std::string& url, const std::string& status, Handler handler) {
  Bridge::bridge().showConsentUpdateDialog(url, status, wrap(std::move(handler)));
}

void AndroidUI::sendEmail(const std::string& body, const std::string& subject, const std::string& sendTo) {
  stage::logInfo("sendEmail android ui");
  Bridge::bridge().sendEmail(body, subject, sendTo);
}

void UIManager::showDialog(const std::string& title, const std::string& message,
                           const std::vector<std::string>& buttons, StringHandler handler) {
  if (buttons.empty()) {
    stage::logError("Alert requires at least 1 button");
    return;
  }
  std::vector<std::string> strings;
  strings.reserve(2 + buttons.size());
  strings.push_back(title);
  strings.push_back(message);
  strings.insert(strings.end(), buttons.begin(), buttons.end());
  ui.showDialog(strings, std::move(handler));
}

void UIManager::showParentalDialog(int num1, int num2, BoolHandler handler) {
  PluginResources* res = PluginManager::IsReady() ? PluginManager::Instance->Resources.get() : nullptr;
  Parentalgate::ParentalGate* tpl = res ? res->ParentalGate.get() : nullptr;
  if (!tpl) {
    stage::logError("showParentalDialog: the plug-in resources have no ParentalGate template");
    if (handler) handler(false);
    return;
  }
  // On the scene's canvas, where the panel's rectangles are laid out and drawn.
  stage::Canvas* canvas = PluginManager::FetchCanvas();
  stage::SceneObject* copy =
      stage::instantiate(*tpl->gameObject(), canvas ? canvas->gameObject() : tpl->gameObject()->parent());
  auto* gate = copy ? copy->getComponent<Parentalgate::ParentalGate>() : nullptr;
  if (!gate) {
    stage::logError("showParentalDialog: the gate's copy has no ParentalGate");
    if (handler) handler(false);
    return;
  }
  gate->question = Parentalgate::ParentalGate::QuestionFor(num1, num2);
  gate->answer = std::to_string(num1 + num2);
  gate->handler = std::move(handler);
  copy->setActive(true);
}

void UIManager::showConsentDialog(const std::string& serviceUrl, const std::string& privacyUrl,
                                  StringHandler handler) {
  if (serviceUrl.empty()) {
    stage::logError("Consent alert requires a service url string!");
    return;
  }
  if (privacyUrl.empty()) {
    stage::logError("Consent alert requires a privacy url string!");
    return;
  }
  ui.showConsentDialog(serviceUrl, privacyUrl, std::move(handler));
}

void UIManager::showConsentUpdateDialog(const std::string& url, const std::string& status, StringHandler handler) {
  if (url.empty()) {
    stage::logError("Consent alert requires a url string!");
    return;
  }
  if (status.empty()) {
    stage::logError("Consent alert requires a status string!");
    return;
  }
  ui.showConsentUpdateDialog(url, status, std::move(handler));
}

void UIManager::SendEmail(const std::string& body, const std::string& subject, const std::string& sendTo) {
  // The composer leaves the app: behind the parental gate when the build asks for it.
  // AndroidUI holds nothing: a copy outlives this manager if the gate answers late.
  Links::leaveApp([native = ui, body, subject, sendTo]() mutable { native.sendEmail(body, subject, sendTo); });
}

}  // namespace TorvaPlugin::UI

namespace TorvaPlugin::UI {

void UIManager::ShowRateUsDialog(BoolHandler handler, bool /*requestNative*/) {
  auto* tpl = templateOf(&PluginResources::RateUsDialog, "RateUsDialog", "ShowRateUsDialog");
  auto* dialog = tpl ? copyOf(*tpl, "ShowRateUsDialog") : nullptr;
  if (!dialog) return;
  dialog->gameObject()->setActive(true);
  dialog->SetButtonText(text("ok", "Ok"), text("later", "Later"));
  dialog->handler = std::move(handler);
}

void UIManager::ShowRateUsWithFeedback(BoolHandler handler) {
  auto* tpl = templateOf(&PluginResources::RateUsStar, "RateUsStar", "ShowRateUsWithFeedback");
  auto* dialog = tpl ? copyOf(*tpl, "ShowRateUsWithFeedback") : nullptr;
  if (!dialog) return;
  dialog->gameObject()->setActive(true);
  const std::string submit = text("ok", "OK");
  const std::string feedback = text("feedback", "FEEDBACK");
  const std::string title = text("enjoy", "Enjoying") + " " + stage::device().displayName + "?";
  dialog->SetButtonText(title, text("tap_text", "Tap a star to rate it on the store."), feedback, submit,
                        std::move(handler));
}

void UIManager::ShowFeedbackDialog() {
  if (stage::device().internetReachability == stage::NetworkReachability::NotReachable) {
    stage::logInfo("ShowFeedbackDialog: no network connection; no feedback form");
    return;
  }
  auto* tpl = templateOf(&PluginResources::Feedback, "Feedback", "ShowFeedbackDialog");
  auto* form = tpl ? copyOf(*tpl, "ShowFeedbackDialog") : nullptr;
  if (form) form->gameObject()->setActive(true);
}

}  // namespace TorvaPlugin::UI
