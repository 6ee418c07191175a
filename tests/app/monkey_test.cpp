// The monkey against a real headless world with a build list of two screens.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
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

}  // namespace
