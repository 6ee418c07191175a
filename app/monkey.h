#pragma once
// The monkey: seeded random use of the app. Taps aimed at objects and at random points,
// drags, pinches, Back keys and long holds, played over every screen of the build list.
// Any error line, or a stall (one frame taking more than kStallCpuSeconds of the process's
// own CPU time), fails the run.
#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "app/script.h"

namespace stage {
class World;
}

namespace rhymes {

class Monkey {
 public:
  // CPU time rather than wall time, so that a loaded machine does not count as a stall.
  static constexpr double kStallCpuSeconds = 5;
  // After this many events the monkey opens the next screen of the build list itself.
  static constexpr std::uint64_t kEventsPerScreen = 200;
  static constexpr std::uint64_t kProgressEvery = 1000;

  Monkey(std::uint64_t events, std::uint64_t seed);
  ~Monkey();
  Monkey(const Monkey&) = delete;
  Monkey& operator=(const Monkey&) = delete;

  // Before each frame: queues the input due in it.
  void beforeFrame(stage::World& world);
  // After each frame: turns a quit request into a return to the home screen and checks the
  // frame's CPU time.
  void afterFrame(stage::World& world);
  bool finished() const { return finished_; }
  // 0 for a clean run; 1 after an error line or a stall.
  int exitCode() const;
  std::uint64_t eventsPlayed() const { return played_; }
  int errorLines() const { return errors_; }
  // One line about the run, for the end.
  std::string summary() const;

 private:
  Script nextEvent(stage::World& world);
  stage::Vec2 randomPoint();
  std::optional<stage::Vec2> objectPoint(stage::World& world);
  double uniform(double lo, double hi);

  std::uint64_t total_;
  std::uint64_t played_ = 0;
  std::mt19937_64 rng_;
  std::optional<ScriptRunner> current_;
  bool finished_ = false;
  int sinkId_ = 0;
  int errors_ = 0;
  std::string firstError_;
  bool stalled_ = false;
  double cpuAtFrameStart_ = -1;
  std::vector<std::string> screensSeen_;
  int quits_ = 0;
};

// The process's own CPU time in seconds.
double processCpuSeconds();

}  // namespace rhymes
