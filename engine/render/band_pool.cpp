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

void BandPool::run(int bands, const std::function<void(int)>& job) {
  if (bands <= 0) return;
  if (threads_ == 1 || bands == 1) {
    for (int b = 0; b < bands; ++b) job(b);
    return;
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // A worker started now takes part in this run.
    while (static_cast<int>(workers_.size()) < threads_ - 1) workers_.emplace_back([this, g = generation_] { work(g); });
    job_ = &job;
    bands_ = bands;
    next_.store(0, std::memory_order_relaxed);
    busy_ = static_cast<int>(workers_.size());
    ++generation_;
  }
  wake_.notify_all();
  for (int b = next_.fetch_add(1, std::memory_order_relaxed); b < bands; b = next_.fetch_add(1, std::memory_order_relaxed))
    job(b);
  std::unique_lock<std::mutex> lock(mutex_);
  done_.wait(lock, [this] { return busy_ == 0; });
  job_ = nullptr;
}

void BandPool::work(std::uint64_t seen) {
  for (;;) {
    const std::function<void(int)>* job = nullptr;
    int bands = 0;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      wake_.wait(lock, [&] { return stop_ || generation_ != seen; });
      if (stop_) return;
      seen = generation_;
      job = job_;
      bands = bands_;
    }
    for (int b = next_.fetch_add(1, std::memory_order_relaxed); b < bands; b = next_.fetch_add(1, std::memory_order_relaxed))
      (*job)(b);
    std::lock_guard<std::mutex> lock(mutex_);
    if (--busy_ == 0) done_.notify_one();
  }
}

}  // namespace stage
