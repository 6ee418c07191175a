#pragma once
// The --timeout guard: a run that goes on for too long is stopped.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace rhymes {

class RunTimeout {
 public:
  // The exit code of a run stopped by the guard.
  static constexpr int kExitCode = 3;
  // How long the frame loop has, after the time is up, to notice before the process ends.
  static constexpr double kGraceSeconds = 10;

  // seconds <= 0: no guard.
  explicit RunTimeout(double seconds);
  ~RunTimeout();
  RunTimeout(const RunTimeout&) = delete;
  RunTimeout& operator=(const RunTimeout&) = delete;

  // True once the time is up; the frame loop stops then. A loop stuck inside one frame is
  // ended by the guard's thread kGraceSeconds later (with a line on stderr).
  bool expired() const { return expired_.load(); }
  double seconds() const { return seconds_; }

 private:
  void watch();

  double seconds_;
  std::atomic<bool> expired_{false};
  bool stopping_ = false;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::thread thread_;
};

}  // namespace rhymes
