#pragma once
// The monkey: seeded random use of the app. Taps aimed at objects and at random points,
// drags, pinches, Back keys and long holds, played over every screen of the build list.
// Any error line, a stall (one frame taking more than kStallSeconds of its own time, see
// ownSeconds) or an event that never ends (the game's clock standing still) fails the run.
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

// The calling thread's clocks so far, in seconds.
struct ThreadTimes {
  double wall = 0;     // the monotonic clock
  double waiting = 0;  // runnable but waiting for a CPU that other programs held (0 where unknown)
  double system = 0;   // in the kernel on the thread's behalf: page faults and the memory they reclaim
};
ThreadTimes threadTimes();
// The time from a to b that the thread would also have taken on an idle machine with memory
// to spare: its own work and its blocking waits (a sleep, a lock, the network), without the
// time it waited for a CPU or the kernel spent on its page faults.
double ownSeconds(const ThreadTimes& a, const ThreadTimes& b);

class Monkey {
 public:
  static constexpr double kStallSeconds = 5;
  // After this many events (fewer when the run is too short for every screen to get as many)
  // the monkey opens the next screen of the build list itself.
  static constexpr std::uint64_t kEventsPerScreen = 200;
  static constexpr std::uint64_t kProgressEvery = 1000;
  // No event lasts this many frames unless the game's clock stands still: that fails the run.
  static constexpr std::int64_t kEventFrameLimit = 3000;

  Monkey(std::uint64_t events, std::uint64_t seed, double stallSeconds = kStallSeconds);
  ~Monkey();
  Monkey(const Monkey&) = delete;
  Monkey& operator=(const Monkey&) = delete;

  // Before each frame: queues the input due in it.
  void beforeFrame(stage::World& world);
  // After each frame: turns a quit request into a return to the home screen and checks the
  // frame's own time.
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
  double stallSeconds_;
  std::optional<ThreadTimes> frameStart_;
  std::vector<std::string> screensSeen_;
  int quits_ = 0;
  int turn_ = 0;  // the build-list screen whose turn it is
  std::int64_t eventStartFrame_ = 0;
};

}  // namespace rhymes
