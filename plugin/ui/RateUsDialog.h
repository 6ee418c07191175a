#pragma once
// The two-button rate-us question (rate now or later). It pops in with an elastic scale and
// reports the choice once to its handler, then goes; acting on the choice is the handler's.
#include <functional>

#include "engine/core/component.h"
#include "engine/core/object.h"
#include "engine/core/scene_object.h"
#include "engine/core/task.h"

namespace TorvaPlugin::UI::RateUs {

class RateUsDialog : public stage::Component {
 public:
  static void describe(stage::Describe<RateUsDialog>& d);
  static constexpr float kStartScale = 0.5f;     // the box's size as the dialog appears
  static constexpr float kProgressStep = 0.02f;  // entry animation progress per frame

  std::function<void(bool)> handler;     // set by the caller before the first frame
  stage::Ref<stage::SceneObject> rateUsDialog;  // the box the entry animation scales

  void awake() override;

  // The first text element among the children := ok, the second := later.
  void SetButtonText(const std::string& ok, const std::string& later);
  void RateNow();
  void Later();

  // start at value 0, start + (end - start) at exactly 1, an elastic overshoot in between.
  static float EaseOutElastic(float start, float end, float value);

  bool reported() const { return reported_; }

 private:
  stage::Task EntryAnimation();
  void report(bool choice);
  bool reported_ = false;
};

}  // namespace TorvaPlugin::UI::RateUs
