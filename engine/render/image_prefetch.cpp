#include "engine/render/image_prefetch.h"

#include <sched.h>

#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>
#include <atomic>
#include <cmath>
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
constexpr std::uint64_t kMaxHeldAheadBytes = std::uint64_t{24} << 20;
std::atomic<std::uint64_t> heldAhead{0};
constexpr int kMaxWorkers = 3;
std::atomic<int> drawWidth{0}, drawHeight{0};
// Below this share of its size a picture is held smaller by the drawing backends.
constexpr float kHoldSmallerBelow = 0.8f;

// The size a picture of w x h is held in when drawn whole to fit the draw area.
void heldSize(int w, int h, int& tw, int& th) {
  tw = w;
  th = h;
  const int aw = drawWidth, ah = drawHeight;
  if (aw <= 0 || ah <= 0 || (w <= aw && h <= ah)) return;
  const float scale = std::min(static_cast<float>(aw) / static_cast<float>(w), static_cast<float>(ah) / static_cast<float>(h));
  if (scale >= kHoldSmallerBelow) return;
  tw = std::max(1, static_cast<int>(std::lround(static_cast<float>(w) * scale)));
  th = std::max(1, static_cast<int>(std::lround(static_cast<float>(h) * scale)));
}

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
  const int w = static_cast<int>(header.width), h = static_cast<int>(header.height);
  int tw = 0, th = 0;
  heldSize(w, h, tw, th);
  const std::uint64_t held = std::uint64_t{static_cast<std::uint64_t>(tw)} * static_cast<std::uint64_t>(th) * 4;
  if (heldAhead.fetch_add(held) + held > kMaxHeldAheadBytes) {
    heldAhead -= held;  // the ones after it may still fit
    return nullptr;
  }
  const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
  std::shared_ptr<Texture> texture;
  if (tw == w && th == h) {
    // Decoded here, whole (the loader itself leaves that to the first draw).
    texture = Texture::decode(data, bytes.size(), path, why);
    if (texture) texture->setRestore(Texture::fromFile(file));
  } else {
    // At the size it will be held, the way the loader's picture makes it when first drawn.
    std::vector<std::uint8_t> pixels;
    if (Texture::decodePixels(data, bytes.size(), file.string(), tw, th, pixels, why)) {
      texture = Texture::deferred(w, h, path, Texture::fromFile(file));
      texture->holdScaled(tw, th, std::move(pixels));
    }
  }
  if (!texture) heldAhead -= held;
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

void setDrawArea(int width, int height) {
  drawWidth = width;
  drawHeight = height;
}
void start(const std::vector<std::string>& paths, int workers) { prefetch().start(paths, workers); }
std::shared_ptr<Texture> take(const std::string& path, const std::filesystem::path& file) {
  return prefetch().take(path, file);
}
void end() { prefetch().end(); }

}  // namespace stage::image_prefetch
