#pragma once
// Paces interstitials: one may show only when more than minTime seconds have passed since the
// last one granted (or since this component started).
#include "engine/core/component.h"
#include "engine/core/object.h"

class InterstitialTime : public stage::Component {
 public:
  static void describe(stage::Describe<InterstitialTime>& d);

  // The component that started last; reads null once it is gone.
  static inline stage::Ref<InterstitialTime> Instance;

  double lastTime = 0;  // app time of the last grant, or of the start
  double minTime = 1;   // the gap, seconds (fixed)

  void start() override;
  // True, restarting the gap, when now - lastTime > minTime; otherwise false and nothing changes.
  bool InterstitialReady();
};
