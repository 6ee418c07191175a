#include "engine/render/image_prefetch.h"

#include <sched.h>

#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "engine/core/assets.h"
#include "engine/core/input_file.h"
#include "engine/render/texture.h"

namespace stage::image_prefetch {
namespace {

// Larger pictures are left to the main thread: three of their buffers at once per worker
// would raise the peak memory more than the wait they save.
constexpr std::uint64_t kMaxAheadBytes = std::uint64_t{16} << 20;
// Pictures decoded ahead are held whole until drawn; past this much in one read-ahead the rest
// are left to the loader, which decodes them when first drawn, at the size drawn.
constexpr std::uint64_t kMaxHeldAheadBytes = std::uint64_t{8} << 20;
std::atomic<std::uint64_t> heldAhead{0};
constexpr int kMaxWorkers = 3;

struct Job {
  std::string path;
  std::filesystem::path file;
  bool started = false, done = false;
  std::shared_ptr<Texture> texture;  // null: left to the loader
};

// The picture as the loader would load it, when it is one it may read ahead; null otherwise.
std::shared_ptr<Texture> loadAhead(const std::filesystem::path& file, const std::string& path, int maxSide) {
  std::string bytes, why;
  if (!infile::readFile(file, bytes, why, kMaxImageFileBytes)) return nullptr;
  ImageHeader header;
  if (!readImageHeader(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), header) ||
      header.width == 0 || header.height == 0 || header.width > static_cast<std::uint64_t>(maxSide) ||
      header.height > static_cast<std::uint64_t>(maxSide) || header.width * header.height * 4 > kMaxAheadBytes)
    return nullptr;
  if (heldAhead.fetch_add(header.width * header.height * 4) + header.width * header.height * 4 > kMaxHeldAheadBytes)
    return nullptr;
  // Decoded here, whole (the loader itself leaves that to the first draw).
  auto texture = Texture::decode(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), path, why);
  if (texture) texture->setRestore(Texture::fromFile(file));
  return texture;
}

class Prefetch {
 public:
  ~Prefetch() { end(); }

  void start(const std::vector<std::string>& paths, int workers) {
    if (workers <= 0) {
      cpu_set_t set;
      workers = sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : 1;
      workers = std::min(workers, kMaxWorkers);
    }
    if (workers < 2) return;  // the loader alone is as quick
    std::lock_guard<std::mutex> lock(mutex_);
    int pending = 0;
    for (const std::string& p : paths) {
      if (p.find("..") != std::string::npos || !known_.insert(p).second || Assets::cached<Texture>(p)) continue;
      auto job = std::make_unique<Job>();
      job->path = p;
      job->file = Assets::resolve(p);
      byPath_[p] = job.get();
      jobs_.push_back(std::move(job));
      ++pending;
    }
    if (pending == 0) return;
    if (threads_.empty()) {  // here, before any worker runs
      IMG_Init(IMG_INIT_PNG | IMG_INIT_JPG);
      maxSide_ = maxImageSide();
    }
    for (int n = std::min(workers, running_ + pending); running_ < n; ++running_)
      threads_.emplace_back([this] { work(); });
  }

  std::shared_ptr<Texture> take(const std::string& path, const std::filesystem::path& file) {
    std::unique_lock<std::mutex> lock(mutex_);
    auto it = byPath_.find(path);
    if (it == byPath_.end() || it->second->file != file) return nullptr;
    Job& job = *it->second;
    byPath_.erase(it);
    if (!job.started) {  // not begun: quicker here than waiting for a worker to come to it
      job.started = job.done = true;
      lock.unlock();
      return loadAhead(job.file, job.path, maxSide_);
    }
    changed_.wait(lock, [&] { return job.done; });
    return std::move(job.texture);
  }

  void end() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      for (auto& job : jobs_) job->started = true;  // nothing new begins
    }
    for (auto& t : threads_) t.join();
    threads_.clear();
    jobs_.clear();
    byPath_.clear();
    known_.clear();
    heldAhead = 0;
  }

 private:
  void work() {
    for (;;) {
      Job* job = nullptr;
      {
        std::lock_guard<std::mutex> lock(mutex_);
        for (auto& j : jobs_)
          if (!j->started) {
            job = j.get();
            job->started = true;
            break;
          }
        if (!job) {
          --running_;
          break;
        }
      }
      auto texture = loadAhead(job->file, job->path, maxSide_);
      {
        std::lock_guard<std::mutex> lock(mutex_);
        job->texture = std::move(texture);
        job->done = true;
      }
      changed_.notify_all();
    }
    SDL_TLSCleanup();  // a failed decode leaves SDL's error text with this thread
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::unique_ptr<Job>> jobs_;
  std::map<std::string, Job*> byPath_;  // not taken yet
  std::set<std::string> known_;          // every path read ahead since the last end()
  std::vector<std::thread> threads_;
  int running_ = 0;                      // workers still looking for jobs
  int maxSide_ = kDefaultMaxImageSide;   // read on the main thread
};

Prefetch& prefetch() {
  static Prefetch p;
  return p;
}

}  // namespace

void start(const std::vector<std::string>& paths, int workers) { prefetch().start(paths, workers); }
std::shared_ptr<Texture> take(const std::string& path, const std::filesystem::path& file) {
  return prefetch().take(path, file);
}
void end() { prefetch().end(); }

}  // namespace stage::image_prefetch
