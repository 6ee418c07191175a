// The frame pacer on a simulated clock: its sleeps move the clock.
#include "engine/core/frame_pacer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

struct Loop {
  double now = 0;
  double overshoot = 0;  // each sleep lasts this much longer than asked
  std::vector<double> sleeps;
  stage::FramePacer pacer;

  explicit Loop(double hz)
      : pacer(hz, [this] { return now; }, [this](double s) {
          sleeps.push_back(s);
          now += s + overshoot;
        }) {}
  // n frames of `work` seconds each; the time they took.
  double run(int n, double work) {
    const double start = now;
    for (int i = 0; i < n; ++i) {
      now += work;
      pacer.endFrame();
    }
    return now - start;
  }
};

TEST(FramePacer, FramesWithoutWorkRunAtTheRate) {
  struct Case {
    double hz, expected;
  };
  for (const Case c : {Case{60, 60}, Case{144, 144}, Case{0, 60}, Case{-5, 60}}) {
    Loop loop(c.hz);
    loop.pacer.endFrame();
    EXPECT_NEAR(loop.run(600, 0.0001), 600 / c.expected, 1e-6) << c.hz;
  }
}

TEST(FramePacer, AFrameThatTookTheIntervalAlreadyIsNotHeldBack) {
  Loop loop(60);
  loop.run(10, 1.0 / 60);  // vsync waited
  EXPECT_TRUE(loop.sleeps.empty());
  loop.run(10, 0.05);      // slow frames
  EXPECT_TRUE(loop.sleeps.empty());
  loop.sleeps.clear();
  loop.run(1, 0.001);      // a quick frame after slow ones waits one interval, no catching up
  ASSERT_EQ(loop.sleeps.size(), 1u);
  EXPECT_NEAR(loop.sleeps[0], 1.0 / 60 - 0.001, 1e-9);
}

TEST(FramePacer, SleepsThatOvershootDoNotLowerTheRate) {
  Loop loop(60);
  loop.overshoot = 0.002;
  loop.pacer.endFrame();
  EXPECT_NEAR(loop.run(600, 0.004), 10, 0.01) << "600 frames at 60 a second";
}

}  // namespace

TEST(FramePacer, PacesAtTheTargetOrTheSlowerDisplay) {
  struct Case {
    double target, refresh, expected;
  } cases[] = {
      {60, 0, 60},     {60, 144, 60},   {144, 60, 60},  {30, 60, 30},
      {0, 0, 60},      {-1, 75, 60},    {NAN, 0, 60},   {60, NAN, 60},
      {INFINITY, 0, 60}, {50, 59.94, 50}, {120, 59.94, 59.94},
  };
  for (const Case& c : cases)
    EXPECT_DOUBLE_EQ(stage::FramePacer::cappedRate(c.target, c.refresh), c.expected) << c.target << " " << c.refresh;
}
