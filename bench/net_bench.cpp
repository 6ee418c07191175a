// The HTTP client against the content server on loopback (the real program, as a child):
//   1. 100 small files fetched at once from the frame loop: files per second, and the time
//      each frame spends (goal: p99 under 1 ms), at a 60 Hz cadence and back to back;
//   2. a 50 MB bundle: streamed to disk (goal: memory stays flat), then in memory for contrast.
// Usage: net_bench [path to rhymes-content]
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "engine/headless/headless_world.h"
#include "engine/net/web_request.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using stage::WebRequest;

namespace {

long statusKb(const char* key) {
  std::ifstream in("/proc/self/status");
  std::string line;
  const std::string k = std::string(key) + ":";
  while (std::getline(in, line))
    if (line.rfind(k, 0) == 0) return std::stol(line.substr(k.size()));
  return -1;
}

struct Child {
  pid_t pid = -1;
  int port = 0;
};

Child startServer(const std::string& bin, const fs::path& root, const fs::path& db) {
  int fds[2];
  if (pipe(fds) != 0) return {};
  Child c;
  c.pid = fork();
  if (c.pid == 0) {
    dup2(fds[1], 1);
    close(fds[0]);
    execl(bin.c_str(), bin.c_str(), "--root", root.c_str(), "--port", "0", "--db", db.c_str(), "--quiet",
          static_cast<char*>(nullptr));
    _exit(127);
  }
  close(fds[1]);
  std::string out;
  char ch;
  while (read(fds[0], &ch, 1) == 1 && ch != '\n') out += ch;
  close(fds[0]);
  const auto colon = out.rfind(':');
  if (colon != std::string::npos) c.port = std::atoi(out.c_str() + colon + 1);
  return c;
}

double percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, static_cast<std::size_t>(p * static_cast<double>(v.size())))];
}

void smallFiles(stage::HeadlessWorld& world, const std::string& base, bool cadence) {
  constexpr int kRounds = 5, kFiles = 100;
  std::vector<double> frameMs;
  double seconds = 0;
  int failures = 0;
  for (int round = 0; round < kRounds; ++round) {
    const auto t0 = Clock::now();
    std::vector<std::shared_ptr<WebRequest>> reqs;
    for (int i = 0; i < kFiles; ++i) reqs.push_back(WebRequest::get(base + "/small/" + std::to_string(i) + ".json"));
    for (;;) {
      const auto f0 = Clock::now();
      world.stepFrame();
      const auto f1 = Clock::now();
      frameMs.push_back(std::chrono::duration<double, std::milli>(f1 - f0).count());
      bool all = true;
      for (auto& r : reqs) all = all && r->isDone();
      if (all) break;
      if (cadence) std::this_thread::sleep_until(f0 + std::chrono::microseconds(16667));
    }
    seconds += std::chrono::duration<double>(Clock::now() - t0).count();
    for (auto& r : reqs) failures += r->error().empty() ? 0 : 1;
  }
  std::printf("%-26s %7.0f files/s  frames %5zu  frame p50 %.3f ms  p99 %.3f ms  max %.3f ms  failures %d\n",
              cadence ? "100 files, 60 Hz frames" : "100 files, back to back", kRounds * kFiles / seconds,
              frameMs.size(), percentile(frameMs, 0.5), percentile(frameMs, 0.99),
              *std::max_element(frameMs.begin(), frameMs.end()), failures);
}

// Runs frames until the request is done, sampling the resident set; returns the peak in kB.
long runSampling(stage::HeadlessWorld& world, const std::shared_ptr<WebRequest>& r, double& seconds, double& p99) {
  long peak = 0;
  std::vector<double> frameMs;
  const auto t0 = Clock::now();
  while (!r->isDone()) {
    const auto f0 = Clock::now();
    world.stepFrame();
    frameMs.push_back(std::chrono::duration<double, std::milli>(Clock::now() - f0).count());
    peak = std::max(peak, statusKb("VmRSS"));
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  seconds = std::chrono::duration<double>(Clock::now() - t0).count();
  p99 = percentile(frameMs, 0.99);
  return std::max(peak, statusKb("VmRSS"));
}

}  // namespace

int main(int argc, char** argv) {
  std::string bin = argc > 1 ? argv[1] : std::string(RHYMES_CONTENT_BIN);
  const fs::path root = fs::temp_directory_path() / ("net-bench-" + std::to_string(getpid()));
  fs::create_directories(root / "small");
  fs::create_directories(root / "bundles");
  for (int i = 0; i < 100; ++i)
    std::ofstream(root / "small" / (std::to_string(i) + ".json")) << std::string(2000, 'a' + i % 26);
  constexpr std::size_t kBundle = 50u << 20;
  {
    std::ofstream big(root / "bundles" / "big.bundle", std::ios::binary);
    std::string block(1 << 20, '\0');
    for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<char>((i * 2654435761u) >> 24);
    for (std::size_t i = 0; i < kBundle / block.size(); ++i) big.write(block.data(), static_cast<std::streamsize>(block.size()));
  }

  Child server = startServer(bin, root, root / "feedback.db");
  if (server.port <= 0) {
    std::fprintf(stderr, "net_bench: cannot start %s\n", bin.c_str());
    return 1;
  }
  const std::string base = "http://127.0.0.1:" + std::to_string(server.port);
  stage::HeadlessWorld world;
  stage::installNet(world);

  smallFiles(world, base, true);
  smallFiles(world, base, false);

  const long before = statusKb("VmRSS");
  double seconds = 0, p99 = 0;
  auto d = WebRequest::download(base + "/bundles/big.bundle", root / "downloaded.bundle");
  const long streamedPeak = runSampling(world, d, seconds, p99);
  std::printf("50 MB bundle to a file:   %s, %.0f MB/s, resident before %ld kB, peak %ld kB (+%ld kB), frame p99 %.3f ms\n",
              d->error().empty() ? "ok" : d->error().c_str(), 50 / seconds, before, streamedPeak, streamedPeak - before, p99);

  const long before2 = statusKb("VmRSS");
  auto m = WebRequest::get(base + "/bundles/big.bundle");
  const long memoryPeak = runSampling(world, m, seconds, p99);
  std::printf("50 MB bundle in memory:   %s, %.0f MB/s, resident before %ld kB, peak %ld kB (+%ld kB) (for contrast)\n",
              m->error().empty() ? "ok" : m->error().c_str(), 50 / seconds, before2, memoryPeak, memoryPeak - before2);

  kill(server.pid, SIGTERM);
  waitpid(server.pid, nullptr, 0);
  std::error_code ec;
  fs::remove_all(root, ec);
  return 0;
}
