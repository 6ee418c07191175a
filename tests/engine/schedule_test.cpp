// Scheduled calls: timing, repetition without drift, cancelling, inactive hosts.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/core/describe.h"
#include "engine/core/log.h"
#include "engine/headless/headless_world.h"

using namespace stage;

namespace {

class Ticker : public Component {
 public:
  static void describe(Describe<Ticker>& d) {
    d.op("Tick", &Ticker::tick).op("Other", &Ticker::other).op("CancelOther", &Ticker::cancelOther);
  }
  std::vector<double> ticks;
  int others = 0;
  void tick() { ticks.push_back(world().time().time); }
  void other() { ++others; }
  void cancelOther() { cancelInvoke("Other"); }
};

struct Schedule : ::testing::Test {
  void SetUp() override {
    Registry::global().add<Ticker>("Ticker");
    obj = world.createObject("t");
    t = obj->addComponent<Ticker>();
  }
  HeadlessWorld world{0.01};
  SceneObject* obj = nullptr;
  Ticker* t = nullptr;
};

}  // namespace

TEST_F(Schedule, OnceAfterDelay) {
  t->invoke("Tick", 0.5);
  EXPECT_TRUE(t->isInvoking("Tick"));
  world.runSeconds(0.49);
  EXPECT_TRUE(t->ticks.empty());
  world.runSeconds(0.02);
  ASSERT_EQ(t->ticks.size(), 1u);
  EXPECT_NEAR(t->ticks[0], 0.5, 0.011);
  EXPECT_FALSE(t->isInvoking("Tick"));
  world.runSeconds(1);
  EXPECT_EQ(t->ticks.size(), 1u);
}

TEST_F(Schedule, RepeatingDoesNotDrift) {
  // 0.3 s frames against a 0.25 s interval: the calls keep to 0.1 + k * 0.25.
  world.setFrameDelta(0.03);
  t->invokeRepeating("Tick", 0.1, 0.25);
  world.runSeconds(100.0);
  // Expected count: due times 0.1, 0.35, ... up to the last frame's time.
  const double last = world.time().time;
  const auto expected = static_cast<std::size_t>(std::floor((last - 0.1) / 0.25 + 1e-6)) + 1;
  EXPECT_EQ(t->ticks.size(), expected);
  // Each call happens in the first frame at or after its due time.
  for (std::size_t k = 0; k < t->ticks.size(); ++k) {
    const double due = 0.1 + 0.25 * static_cast<double>(k);
    EXPECT_GE(t->ticks[k], due - 1e-6);
    EXPECT_LT(t->ticks[k], due + 0.03 + 1e-6) << "call " << k;
  }
}

TEST_F(Schedule, LongFrameCatchesUpEveryDueCall) {
  t->invokeRepeating("Tick", 0, 0.1);
  world.setFrameDelta(0.3);  // clamped to 1/3 s
  world.stepFrame();
  EXPECT_EQ(t->ticks.size(), 4u);  // due at 0, 0.1, 0.2, 0.3 <= 0.3
}

TEST_F(Schedule, CancelByNameOrAllAndFromInsideACall) {
  t->invokeRepeating("Tick", 0.1, 0.1);
  t->invokeRepeating("Other", 0.1, 0.1);
  world.runSeconds(0.25);
  t->cancelInvoke("Tick");
  EXPECT_FALSE(t->isInvoking("Tick"));
  EXPECT_TRUE(t->isInvoking());
  const auto ticks = t->ticks.size();
  world.runSeconds(0.3);
  EXPECT_EQ(t->ticks.size(), ticks);
  EXPECT_GT(t->others, 2);
  // A call that cancels another due in the same frame: the other does not run.
  t->cancelInvoke();
  t->others = 0;
  t->invoke("CancelOther", 0.1);
  t->invoke("Other", 0.1);
  world.runSeconds(0.3);
  EXPECT_EQ(t->others, 0);
  EXPECT_FALSE(t->isInvoking());
}

TEST_F(Schedule, KeepsFiringWhileInactiveUntilDestroyed) {
  t->invokeRepeating("Tick", 0.1, 0.1);
  obj->setActive(false);
  world.runSeconds(0.35);
  EXPECT_EQ(t->ticks.size(), 3u);
  t->setEnabled(false);
  world.runSeconds(0.1);
  EXPECT_EQ(t->ticks.size(), 4u);
  world.destroy(obj);
  world.runSeconds(0.5);
  EXPECT_EQ(world.find("t"), nullptr);
}

TEST_F(Schedule, UnknownOperationAndBadIntervalAreLogged) {
  LogCapture log;
  t->invoke("Nope", 0.1);
  EXPECT_TRUE(log.contains("Ticker.Nope"));
  EXPECT_FALSE(t->isInvoking("Nope"));
  t->invokeRepeating("Tick", 0, 0);
  EXPECT_TRUE(log.contains("interval must be greater than 0"));
  world.runSeconds(0.1);
  EXPECT_EQ(t->ticks.size(), 1u);
}
