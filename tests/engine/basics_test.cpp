// Notifications, the random generator, the log and time.
#include <gtest/gtest.h>

#include <set>

#include "engine/core/log.h"
#include "engine/core/notification.h"
#include "engine/core/random.h"
#include "engine/headless/headless_world.h"

using namespace stage;

TEST(Notification, MulticastInOrderAndChangesDuringARaiseWaitForTheNext) {
  Notification<int> n;
  std::vector<std::string> got;
  Notification<int>::Id second = 0;
  n.subscribe([&](int v) {
    got.push_back("a" + std::to_string(v));
    n.unsubscribe(second);                                         // takes effect now for b...
    n.subscribe([&](int w) { got.push_back("c" + std::to_string(w)); });  // ...c waits for the next raise
  });
  second = n.subscribe([&](int v) { got.push_back("b" + std::to_string(v)); });
  n.raise(1);
  EXPECT_EQ(got, (std::vector<std::string>{"a1"}));
  got.clear();
  n.raise(2);
  EXPECT_EQ(got, (std::vector<std::string>{"a2", "c2"}));
  n.clear();
  EXPECT_TRUE(n.empty());
}

TEST(RandomTest, RangesAndSeeding) {
  Random r(42);
  std::set<int> ints;
  for (int i = 0; i < 2000; ++i) {
    int v = r.range(1, 5);
    ASSERT_GE(v, 1);
    ASSERT_LT(v, 5);
    ints.insert(v);
    float f = r.range(-2.0f, 3.0f);
    ASSERT_GE(f, -2.0f);
    ASSERT_LE(f, 3.0f);
  }
  EXPECT_EQ(ints, (std::set<int>{1, 2, 3, 4}));
  EXPECT_EQ(r.range(3, 3), 3) << "an empty range gives its minimum";
  EXPECT_EQ(r.range(5, 2), 5);
  float swapped = r.range(3.0f, 1.0f);
  EXPECT_TRUE(swapped >= 1.0f && swapped <= 3.0f);
  Random a(7), b(7);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(a.range(0, 1000), b.range(0, 1000));
}

TEST(LogTest, SinksLevelsAndCapture) {
  LogCapture cap;
  std::vector<LogLevel> levels;
  int id = Log::addSink([&](const LogLine& l) { levels.push_back(l.level); });
  logInfo("hello");
  logWarning("careful");
  logException("loading", std::runtime_error("bad thing"));
  Log::removeSink(id);
  logError("after removal");
  EXPECT_EQ(levels, (std::vector<LogLevel>{LogLevel::Info, LogLevel::Warning, LogLevel::Exception}));
  EXPECT_TRUE(cap.contains(LogLevel::Exception, "loading: bad thing"));
  EXPECT_EQ(cap.count("after removal"), 1);
}

TEST(TimeTest, DeltaClampFixedStepsAndFrameCount) {
  HeadlessWorld world(0.01);
  struct FixedCounter : Component {
    int steps = 0;
    void fixedUpdate() override { ++steps; }
  };
  auto* fc = world.createObject("f")->addComponent<FixedCounter>();
  world.runSeconds(1.0);
  EXPECT_EQ(world.time().frameCount, 100);
  EXPECT_NEAR(world.time().time, 1.0, 1e-9);
  EXPECT_NEAR(fc->steps, 50, 1) << "0.02 s steps";
  world.step(5.0);  // a stalled frame
  EXPECT_NEAR(world.time().deltaTime, 1.0 / 3.0, 1e-6);
  EXPECT_NEAR(world.time().realtimeSinceStartup, 6.0, 1e-9) << "real time is not clamped";
  EXPECT_FLOAT_EQ(world.time().fixedDeltaTime, 0.02f);
}
