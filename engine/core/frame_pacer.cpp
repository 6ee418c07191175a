#include "engine/core/frame_pacer.h"

#include <cmath>
#include <utility>

namespace stage {
namespace {
// Waits shorter than this are skipped: a present that waits for vsync ends within it of the
// interval, and sleeping then would only risk missing the next refresh.
constexpr double kSlack = 0.0005;
}  // namespace

FramePacer::FramePacer(double hz, Clock now, Sleep sleep)
    : interval_(1.0 / (hz > 0 ? hz : 60.0)), now_(std::move(now)), sleep_(std::move(sleep)) {}

double FramePacer::cappedRate(double target, double refresh) {
  const double rate = std::isfinite(target) && target > 0 ? target : 60.0;
  return std::isfinite(refresh) && refresh > 0 && refresh < rate ? refresh : rate;
}

void FramePacer::endFrame() {
  double t = now_();
  if (started_) {
    const double wait = lastEnd_ + interval_ - t;
    if (wait > kSlack) {
      sleep_(wait);
      t = lastEnd_ + interval_;  // the frame's end as paced, so sleeps that overshoot do not add up
      const double woke = now_();
      if (woke > t + interval_) t = woke;  // a sleep far too long: start over from now
    }
  }
  started_ = true;
  lastEnd_ = t;
}

}  // namespace stage
