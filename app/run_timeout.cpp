#include "app/run_timeout.h"

#include <unistd.h>

#include <cstdio>
#include <string>

namespace rhymes {

RunTimeout::RunTimeout(double seconds) : seconds_(seconds) {
  if (seconds_ > 0) thread_ = std::thread([this] { watch(); });
}

RunTimeout::~RunTimeout() {
  if (!thread_.joinable()) return;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  thread_.join();
}

void RunTimeout::watch() {
  using Seconds = std::chrono::duration<double>;
  std::unique_lock<std::mutex> lock(mutex_);
  if (wake_.wait_for(lock, Seconds(seconds_), [this] { return stopping_; })) return;
  expired_ = true;
  if (wake_.wait_for(lock, Seconds(kGraceSeconds), [this] { return stopping_; })) return;
  const std::string line = "rhymes: --timeout " + std::to_string(seconds_) +
                           " s: the run is stuck inside a frame; ending the process\n";
  (void)!::write(STDERR_FILENO, line.data(), line.size());
  ::_exit(kExitCode);
}

}  // namespace rhymes
