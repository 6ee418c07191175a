#include "plugin/ui/RateUsDialog.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <numbers>

#include "engine/core/describe.h"
#include "engine/core/log.h"
#include "engine/core/world.h"
#include "engine/ui/text.h"

namespace TorvaPlugin::UI::RateUs {

void RateUsDialog::describe(stage::Describe<RateUsDialog>& d) {
  d.field("rateUsDialog", &RateUsDialog::rateUsDialog)
      .op("RateNow", &RateUsDialog::RateNow)
      .op("Later", &RateUsDialog::Later)
      .state([](const RateUsDialog& r, nlohmann::json& j) {
        j["reported"] = r.reported_;
        if (r.rateUsDialog) j["scale"] = r.rateUsDialog->transform().localScale().x;
      });
}

void RateUsDialog::awake() {
  // The copy's first run: the box pops in from half size.
  startTask(EntryAnimation(), "EntryAnimation");
}

stage::Task RateUsDialog::EntryAnimation() {
  float progress = 0;
  while (true) {
    const float s = EaseOutElastic(kStartScale, 1, progress);
    if (rateUsDialog) rateUsDialog->transform().setLocalScale({s, s, s});
    if (progress == 1) co_return;
    progress = std::min(progress + kProgressStep, 1.0f);
    co_await stage::nextFrame();
  }
}

float RateUsDialog::EaseOutElastic(float start, float end, float value) {
  const float d = end - start;
  if (value == 0) return start;
  if (value == 1) return start + d;
  constexpr float period = 0.3f;
  constexpr float shift = period / 4;  // 0.075: the curve crosses its end value at value 0
  const float twoPi = 2 * std::numbers::pi_v<float>;
  return d * std::pow(2.0f, -10 * value) * std::sin((value - shift) * twoPi / period) + d + start;
}

void RateUsDialog::SetButtonText(const std::string& ok, const std::string& later) {
  const auto texts = object().getComponentsInChildren<stage::Text>(true);
  if (texts.size() < 2) {
    stage::logError("RateUsDialog on '" + object().path() + "': wants two text elements for its buttons, has " +
                    std::to_string(texts.size()));
    return;
  }
  texts[0]->text = ok;
  texts[1]->text = later;
}

void RateUsDialog::RateNow() { report(true); }

void RateUsDialog::Later() { report(false); }

void RateUsDialog::report(bool choice) {
  // Both buttons in one frame: the first one counts.
  if (reported_) return;
  reported_ = true;
  stage::destroy(gameObject());
  if (!handler) {
    stage::logError("RateUsDialog on '" + object().path() + "': no handler for the choice");
    return;
  }
  try {
    handler(choice);
  } catch (const std::exception& e) {
    stage::logException("RateUsDialog handler", e);
  }
}

}  // namespace TorvaPlugin::UI::RateUs
