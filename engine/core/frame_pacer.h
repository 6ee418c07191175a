#pragma once
// Caps a real-time frame loop at a rate, for when presenting does not wait for the display
// (vsync off, or a driver that ignores it).
#include <functional>

namespace stage {

class FramePacer {
 public:
  using Clock = std::function<double()>;       // seconds, never decreasing
  using Sleep = std::function<void(double)>;   // waits about that many seconds
  // hz: the most frames a second (the display's refresh); at or below 0: 60.
  FramePacer(double hz, Clock now, Sleep sleep);

  // Call once at the end of each frame: waits until one interval after the previous frame's
  // end, unless this frame took that long already (a present that waited for vsync, a slow
  // frame). A late frame does not make the next ones hurry.
  void endFrame();

  // The rate to pace at: the target (frames a second; 60 when not a positive number), or the
  // display's refresh when that is known and lower (frames it would never show).
  static double cappedRate(double target, double refresh);

  double interval() const { return interval_; }
  double hz() const { return 1.0 / interval_; }

 private:
  double interval_;
  Clock now_;
  Sleep sleep_;
  bool started_ = false;
  double lastEnd_ = 0;
};

}  // namespace stage
