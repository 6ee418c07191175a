#include "plugin/ui/RateUs.h"

#include <exception>

#include "engine/core/config.h"
#include "engine/core/describe.h"
#include "engine/core/log.h"
#include "engine/core/world.h"
#include "engine/platform/device.h"
#include "engine/ui/button.h"
#include "engine/ui/graphic.h"
#include "engine/ui/text.h"
#include "plugin/Links.h"
#include "plugin/PluginManager.h"
#include "plugin/ui/UIManager.h"

namespace TorvaPlugin::UI::Feedback {

void RateUs::describe(stage::Describe<RateUs>& d) {
  d.field("stars", &RateUs::stars_)
      .field("hollowStar", &RateUs::hollowStar_)
      .field("ratedStar", &RateUs::ratedStar_)
      .field("feedback", &RateUs::feedback_)
      .field("submit", &RateUs::submit_)
      .field("title", &RateUs::title_)
      .field("tapText", &RateUs::tapText_)
      .op("Star", &RateUs::Star)
      .op("Submit", &RateUs::Submit)
      .op("Feedback", &RateUs::Feedback)
      .op("Background", &RateUs::Background)
      .state([](const RateUs& r, nlohmann::json& j) {
        j["starsGiven"] = r.starsGiven_;
        j["alreadyEnabled"] = r.alreadyEnabled_;
      });
}

void RateUs::SetButtonText(const std::string& title, const std::string& tapText, const std::string& feedbackText,
                           const std::string& submitText, std::function<void(bool)> handler) {
  handler_ = std::move(handler);
  auto textIn = [this](stage::Button* button, const char* what) -> stage::Text* {
    stage::Text* t = button ? button->gameObject()->getComponentInChildren<stage::Text>(true) : nullptr;
    if (!t) stage::logError("RateUs on '" + object().path() + "': no text inside its " + what + " button");
    return t;
  };
  feedbackText_ = textIn(feedback_.get(), "feedback");
  submitText_ = textIn(submit_.get(), "submit");
  if (feedbackText_) feedbackText_->text = feedbackText;
  if (submitText_) submitText_->text = submitText;
  if (title_) title_->text = title;
  if (tapText_) tapText_->text = tapText;
}

void RateUs::Star(int index) {
  if (closing_ || stars_.empty() || index < 0 || index >= static_cast<int>(stars_.size())) return;
  EnableButtons();
  starsGiven_ = index + 1;
  for (int i = 0; i < static_cast<int>(stars_.size()); ++i)
    if (stage::Image* star = stars_[i].get()) star->sprite = i <= index ? ratedStar_ : hollowStar_;
}

void RateUs::EnableButtons() {
  if (alreadyEnabled_) return;
  alreadyEnabled_ = true;
  for (stage::Button* b : {feedback_.get(), submit_.get()})
    if (b) b->interactable = true;
  for (stage::Text* t : {feedbackText_.get(), submitText_.get()})
    if (t) t->color = enabledColor;
}

std::string RateUs::storePage() {
  const bool android = stage::device().platform == stage::RuntimePlatform::Android;
  return stage::buildConfig().getString(android ? "store.android.page" : "store.ios.page", "");
}

void RateUs::Submit() {
  if (!close()) return;
  stage::logInfo("submit called starsGiven = " + std::to_string(starsGiven_));
  if (starsGiven_ < kStoreStars) return report(false);
  // The app's one way out (behind the parental gate when the build asks for it); the dialog is
  // gone by the time the gate answers. A page that did not open is no rating: false then.
  Links::openLink(storePage(), [handler = handler_](bool opened) { tell(handler, opened); });
}

void RateUs::Feedback() {
  if (!close()) return;
  stage::logInfo("feedback called");
  if (PluginManager::IsReady() && PluginManager::Instance->ui()) PluginManager::Instance->ui()->ShowFeedbackDialog();
  report(false);
}

void RateUs::Background() {
  if (!close()) return;
  stage::logInfo("background called");
}

bool RateUs::close() {
  // Two of the dialog's buttons in one frame: the first one counts.
  if (closing_) return false;
  closing_ = true;
  stage::destroy(gameObject());
  return true;
}

void RateUs::report(bool outcome) { tell(handler_, outcome); }

void RateUs::tell(const std::function<void(bool)>& handler, bool outcome) {
  if (!handler) return;
  try {
    handler(outcome);
  } catch (const std::exception& e) {
    stage::logException("RateUs handler", e);
  }
}

}  // namespace TorvaPlugin::UI::Feedback
