#include "engine/render/band_pool.h"

#include <algorithm>

#ifdef __linux__
#include <sched.h>
#endif

namespace stage {

BandPool::BandPool(int threads) : threads_(std::max(1, threads)) {}

BandPool::~BandPool() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  wake_.notify_all();
  for (std::thread& t : workers_) t.join();
}

int BandPool::usableCpus(int cap) {
  int n = 0;
#ifdef __linux__
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) n = CPU_COUNT(&set);
#endif
  if (n <= 0) n = static_cast<int>(std::thread::hardware_concurrency());
  return std::clamp(n, 1, std::max(1, cap));
}

bool BandPool::take(std::uint32_t generation, int bands, int& band) {
  std::uint64_t now = next_.load(std::memory_order_relaxed);
  for (;;) {
    if (static_cast<std::uint32_t>(now >> 32) != generation) return false;
    const auto b = static_cast<std::uint32_t>(now);
    if (b >= static_cast<std::uint32_t>(bands)) return false;
    if (next_.compare_exchange_weak(now, now + 1, std::memory_order_relaxed)) {
      band = static_cast<int>(b);
      return true;
    }
  }
}

void BandPool::finished(int count) {
  if (count == 0) return;
  std::lock_guard<std::mutex> lock(mutex_);
  finished_ += count;
  if (finished_ == bands_) done_.notify_one();
}

void BandPool::run(int bands, const std::function<void(int)>& job) {
  if (bands <= 0) return;
  if (threads_ == 1 || bands == 1) {
    for (int b = 0; b < bands; ++b) job(b);
    return;
  }
  std::uint32_t generation = 0;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // A worker started now takes part in this run.
    while (static_cast<int>(workers_.size()) < threads_ - 1)
      workers_.emplace_back([this, g = generation_] { work(g); });
    generation = ++generation_;
    job_ = &job;
    bands_ = bands;
    finished_ = 0;
    next_.store(static_cast<std::uint64_t>(generation) << 32, std::memory_order_relaxed);
  }
  // No more workers woken than there are bands for besides the caller's first.
  const int wake = std::min(static_cast<int>(workers_.size()), bands - 1);
  if (wake == static_cast<int>(workers_.size())) wake_.notify_all();
  else for (int i = 0; i < wake; ++i) wake_.notify_one();
  int done = 0;
  for (int b = 0; take(generation, bands, b); ++done) job(b);
  std::unique_lock<std::mutex> lock(mutex_);
  finished_ += done;
  done_.wait(lock, [&] { return finished_ == bands; });
  job_ = nullptr;
  // The bands are all taken: a worker waking late finds none of this run's left.
}

void BandPool::work(std::uint32_t seen) {
  for (;;) {
    const std::function<void(int)>* job = nullptr;
    int bands = 0;
    std::uint32_t generation = 0;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      wake_.wait(lock, [&] { return stop_ || generation_ != seen; });
      if (stop_) return;
      seen = generation = generation_;
      job = job_;
      bands = bands_;
    }
    int done = 0;
    for (int b = 0; job && take(generation, bands, b); ++done) (*job)(b);
    finished(done);
  }
}

}  // namespace stage
