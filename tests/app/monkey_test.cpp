// The monkey against a real headless world with a build list of two screens.
#include <gtest/gtest.h>

#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <thread>
#include <fstream>
#include <vector>

#include "app/monkey.h"
#include "engine/core/input.h"
#include "engine/core/log.h"
#include "engine/headless/headless_world.h"
#include "engine/platform/application.h"

namespace {

struct MonkeyRun : ::testing::Test {
  void SetUp() override {
    dir = std::filesystem::temp_directory_path() / ("monkey-test-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    std::vector<stage::SceneEntry> list;
    for (const char* name : {"Home", "Menu"}) {
      const auto file = dir / (std::string(name) + ".json");
      std::ofstream(file) << R"({"objects": [{"name": "Thing"}]})";
      list.push_back({name, file});
    }
    world.setBuildList(list);
    world.setScreenSize({640, 360});
    world.loadSceneNow(0);
  }
  void TearDown() override {
    stage::clearQuitRequest();
    std::filesystem::remove_all(dir);
  }
  // Runs frames until the monkey is done (at most maxFrames); calls each(frame) after each.
  void play(rhymes::Monkey& m, int maxFrames, const std::function<void(int)>& each = {}) {
    for (int f = 0; f < maxFrames && !m.finished(); ++f) {
      m.beforeFrame(world);
      if (m.finished()) break;
      world.stepFrame();
      if (each) each(f);
      m.afterFrame(world);
    }
  }
  std::filesystem::path dir;
  stage::HeadlessWorld world;
  stage::LogCapture log;
};

TEST_F(MonkeyRun, PlaysItsEventsOverEveryScreenAndEndsClean) {
  rhymes::Monkey m(450, 3);
  play(m, 100000);
  EXPECT_TRUE(m.finished());
  EXPECT_EQ(m.eventsPlayed(), 450u);
  EXPECT_EQ(m.exitCode(), 0) << m.summary();
  EXPECT_NE(m.summary().find("over 2 screens"), std::string::npos) << m.summary();
  EXPECT_TRUE(log.contains(stage::LogLevel::Info, "Monkey: 450 of 450 events")) << log.dump();
}

TEST_F(MonkeyRun, TheSameSeedPlaysTheSameTouches) {
  auto touches = [&](std::uint64_t seed) {
    world.loadSceneNow(0);
    std::vector<float> seen;
    rhymes::Monkey m(60, seed);
    play(m, 100000, [&](int) {
      for (const auto& t : world.input().touches()) seen.insert(seen.end(), {t.position.x, t.position.y});
    });
    return seen;
  };
  const auto a = touches(11);
  EXPECT_FALSE(a.empty());
  EXPECT_EQ(a, touches(11));
  EXPECT_NE(a, touches(12));
}

TEST_F(MonkeyRun, AnErrorLineFailsTheRunAndAQuitReturnsToTheHomeScreen) {
  rhymes::Monkey m(250, 5);
  play(m, 100000, [&](int f) {
    if (f == 10) stage::logError("something broke");
    if (f == 20) stage::requestQuit();
  });
  EXPECT_FALSE(stage::quitRequested()) << "the quit was taken back";
  EXPECT_EQ(m.eventsPlayed(), 250u);
  EXPECT_EQ(m.exitCode(), 1);
  EXPECT_EQ(m.errorLines(), 1);
  EXPECT_NE(m.summary().find("1 quits turned into the home screen, 1 error lines (the first: something broke)"),
            std::string::npos)
      << m.summary();
}

TEST_F(MonkeyRun, AnEventThatNeverEndsBecauseTheClockStandsStillFailsTheRun) {
  rhymes::Monkey m(400, 9);
  play(m, 100000, [&](int f) {
    if (f == 50) world.mutableTime().maximumDeltaTime = 0;  // no frame adds game time any more
  });
  EXPECT_TRUE(m.finished());
  EXPECT_LT(m.eventsPlayed(), 400u);
  EXPECT_EQ(m.exitCode(), 1);
  EXPECT_LE(world.time().frameCount, 50 + rhymes::Monkey::kEventFrameLimit + 5) << "ended soon after the limit";
  EXPECT_TRUE(log.contains(stage::LogLevel::Error, "has not ended after 3000 frames")) << log.dump();
}

// Spends this much CPU time of the calling thread in user space (the clock is read seldom:
// reading it is a system call).
void busyFor(double seconds) {
  auto userTime = [] {
    rusage ru{};
    getrusage(RUSAGE_THREAD, &ru);
    return static_cast<double>(ru.ru_utime.tv_sec) + static_cast<double>(ru.ru_utime.tv_usec) * 1e-6;
  };
  const double end = userTime() + seconds;
  volatile std::uint64_t x = 1;
  while (userTime() < end)
    for (int i = 0; i < 1000000; ++i) x = x * 6364136223846793005ull + 1;
}

// Keeps the calling thread's CPU busy with three other threads for as long as it lives.
struct SharedCpu {
  SharedCpu() {
    sched_getaffinity(0, sizeof before, &before);
    CPU_ZERO(&one);
    CPU_SET(sched_getcpu(), &one);
    sched_setaffinity(0, sizeof one, &one);
    for (int i = 0; i < 3; ++i)
      spinners.emplace_back([this] {
        pthread_setaffinity_np(pthread_self(), sizeof one, &one);
        while (!stop) {
        }
      });
  }
  ~SharedCpu() {
    stop = true;
    for (auto& t : spinners) t.join();
    sched_setaffinity(0, sizeof before, &before);
  }
  cpu_set_t before{}, one{};
  std::atomic<bool> stop{false};
  std::vector<std::thread> spinners;
};

// A frame is a stall by its own time: working or blocked, not waiting for a CPU that others
// hold. The threshold is lowered to a quarter second to keep the test short.
TEST_F(MonkeyRun, AFrameThatWorksOrBlocksTooLongIsAStallOneSlowedByTheMachineIsNot) {
  struct Case {
    const char* what;
    std::function<void()> inFrame;
    bool stall;
  };
  const Case cases[] = {
      {"blocked (a sleep)", [] { std::this_thread::sleep_for(std::chrono::milliseconds(600)); }, true},
      {"working", [] { busyFor(0.6); }, true},
      {"a little work on a CPU three others share",
       [] {
         SharedCpu shared;
         const auto start = std::chrono::steady_clock::now();
         busyFor(0.1);
         EXPECT_GT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(300)) << "the CPU was shared";
       },
       false},
  };
  for (const Case& c : cases) {
    log.clear();
    rhymes::Monkey m(100, 7, 0.25);
    play(m, 100000, [&](int f) {
      if (f == 30) c.inFrame();
    });
    EXPECT_EQ(m.exitCode(), c.stall ? 1 : 0) << c.what << ": " << m.summary();
    EXPECT_EQ(m.eventsPlayed() < 100, c.stall) << c.what << ": a stall ends the run";
    EXPECT_EQ(log.contains(stage::LogLevel::Error, "s of its own time"), c.stall) << c.what << log.dump();
  }
}

}  // namespace
