#pragma once
// A few threads that share one frame's drawing by bands of rows. The caller draws too; the
// workers are started on the first frame that needs them and sleep between frames.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace stage {

class BandPool {
 public:
  // threads counts the caller: 1 draws everything on the caller, with no threads.
  explicit BandPool(int threads);
  ~BandPool();
  BandPool(const BandPool&) = delete;
  BandPool& operator=(const BandPool&) = delete;

  int threads() const { return threads_; }
  // Calls job(band) once for each band in [0, bands), spread over the threads in any order;
  // returns when every call has returned. The caller takes bands as well, so a worker slow to
  // wake costs the bands it did not take, never a wait for it.
  void run(int bands, const std::function<void(int)>& job);

  // The CPUs this process may run on, at most `cap`; at least 1.
  static int usableCpus(int cap);

 private:
  void work(std::uint32_t seen);  // seen: the last run it need not take part in
  // Takes the next band of run `generation`; false when that run has none left (or is over).
  bool take(std::uint32_t generation, int bands, int& band);
  void finished(int count);

  const int threads_;
  std::vector<std::thread> workers_;
  std::mutex mutex_;
  std::condition_variable wake_, done_;
  std::uint32_t generation_ = 0;  // one a run
  const std::function<void(int)>* job_ = nullptr;
  int bands_ = 0;
  int finished_ = 0;  // bands of this run done
  bool stop_ = false;
  // The run's generation (high half) and its next band (low half), taken together.
  std::atomic<std::uint64_t> next_{0};
};

// The rows [from, to) of band `band` of `bands` over `height` rows, as even as can be.
inline void bandRows(int band, int bands, int height, int& from, int& to) {
  from = static_cast<int>(static_cast<std::int64_t>(height) * band / bands);
  to = static_cast<int>(static_cast<std::int64_t>(height) * (band + 1) / bands);
}

}  // namespace stage
