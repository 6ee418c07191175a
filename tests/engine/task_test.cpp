// Resumable tasks: waits, nesting, ownership by the host, stopping. Run under ASan too.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/describe.h"
#include "engine/core/log.h"
#include "engine/core/world.h"
#include "engine/headless/headless_world.h"

using namespace stage;

namespace {

std::vector<std::string> trace;

// Marks its own destruction so a resumed frame after it would show up (and ASan would flag it).
struct Guard {
  std::string label;
  ~Guard() { trace.push_back(label + ".frame-destroyed"); }
};

class Worker : public Component {
 public:
  static void describe(Describe<Worker>& d) {
    d.op("Count", &Worker::count).op("Named", &Worker::named);
  }
  int steps = 0;
  bool flag = false;
  std::int64_t firstStepFrame = -1;

  Task count(int n) {
    for (int i = 0; i < n; ++i) {
      ++steps;
      co_await nextFrame();
    }
  }
  Task named() {
    Guard g{"named"};
    for (;;) {
      ++steps;
      co_await nextFrame();
    }
  }
  Task waitSeconds(double s) {
    trace.push_back("before");
    co_await seconds(s);
    trace.push_back("after@" + std::to_string(world().time().frameCount));
  }
  Task waitFlag() {
    co_await until([this] { return flag; });
    trace.push_back("flag");
  }
  Task inner(std::string label) {
    Guard g{label};
    trace.push_back(label + ".begin");
    co_await nextFrame();
    co_await nextFrame();
    trace.push_back(label + ".end");
  }
  Task outer() {
    Guard g{"outer"};
    trace.push_back("outer.begin");
    co_await inner("inner");
    trace.push_back("outer.after-inner");
    co_await inner("inner2");
    trace.push_back("outer.end");
  }
  Task instant() {
    trace.push_back("instant");
    co_return;
  }
  Task callsInstant() {
    co_await instant();
    trace.push_back("continued-same-step");
    co_await nextFrame();
  }
  Task throws() {
    co_await nextFrame();
    throw std::runtime_error("task failure");
  }
  Task destroysOwnObject() {
    Guard g{"self"};
    world().destroy(gameObject());
    trace.push_back("after-destroy-same-step");
    co_await nextFrame();
    trace.push_back("resumed-after-destroy");  // must never run
  }
};

struct Tasks : ::testing::Test {
  void SetUp() override {
    trace.clear();
    Registry::global().add<Worker>("Worker");
    host = world.createObject("host");
    w = host->addComponent<Worker>();
  }
  HeadlessWorld world;
  SceneObject* host = nullptr;
  Worker* w = nullptr;
};

}  // namespace

TEST_F(Tasks, FirstStepRunsInsideStartThenOnePerFrame) {
  TaskHandle h = w->startTask(w->count(3));
  EXPECT_EQ(w->steps, 1);
  EXPECT_TRUE(w->isTaskRunning(h));
  world.stepFrame();
  EXPECT_EQ(w->steps, 2);
  world.stepFrame();
  EXPECT_EQ(w->steps, 3);
  world.stepFrame();
  EXPECT_FALSE(w->isTaskRunning(h));
  EXPECT_EQ(world.runningTaskCount(), 0u);
}

TEST_F(Tasks, SecondsWaitUsesGameTimeAndNeverResumesInTheSameFrame) {
  world.setFrameDelta(0.1);
  world.stepFrame();  // time 0.1, frame 1
  w->startTask(w->waitSeconds(0.25));
  world.runFrames(2);  // 0.2, 0.3
  EXPECT_EQ(trace, (std::vector<std::string>{"before"}));
  world.stepFrame();  // 0.4 >= 0.35
  EXPECT_EQ(trace, (std::vector<std::string>{"before", "after@4"}));
  trace.clear();
  w->startTask(w->waitSeconds(0));
  EXPECT_EQ(trace, (std::vector<std::string>{"before"}));
  world.stepFrame();
  EXPECT_EQ(trace, (std::vector<std::string>{"before", "after@5"}));
}

TEST_F(Tasks, UntilWaitsForTheCondition) {
  w->startTask(w->waitFlag());
  world.runFrames(5);
  EXPECT_TRUE(trace.empty());
  w->flag = true;
  world.stepFrame();
  EXPECT_EQ(trace, (std::vector<std::string>{"flag"}));
}

TEST_F(Tasks, NestedTaskRunsAtOnceAndOuterResumesWhenItEnds) {
  w->startTask(w->outer());
  EXPECT_EQ(trace, (std::vector<std::string>{"outer.begin", "inner.begin"}));
  world.runFrames(2);
  EXPECT_EQ(trace, (std::vector<std::string>{"outer.begin", "inner.begin", "inner.end", "inner.frame-destroyed",
                                             "outer.after-inner", "inner2.begin"}));
  world.runFrames(2);
  EXPECT_EQ(trace.back(), "outer.frame-destroyed");
  EXPECT_EQ(world.runningTaskCount(), 0u);
}

TEST_F(Tasks, AwaitingAnInstantTaskDoesNotCostAFrame) {
  w->startTask(w->callsInstant());
  EXPECT_EQ(trace, (std::vector<std::string>{"instant", "continued-same-step"}));
}

// Every way a task can lose its host: its frames, nested ones included, are destroyed at once
// and nothing is resumed afterwards.
TEST_F(Tasks, HostLossDestroysFramesIncludingNestedOnes) {
  struct Case {
    const char* name;
    std::function<void(Tasks&)> kill;
  };
  const std::vector<Case> cases = {
      {"deactivate", [](Tasks& t) { t.host->setActive(false); }},
      {"deactivate parent", [](Tasks& t) {
         SceneObject* p = t.world.createObject("p");
         t.host->setParent(p);
         p->setActive(false);
       }},
      {"destroy object", [](Tasks& t) { t.world.destroy(t.host); }},
      {"destroy component", [](Tasks& t) { t.world.destroy(t.w); }},
      {"stopAllTasks", [](Tasks& t) { t.w->stopAllTasks(); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    trace.clear();
    host = world.createObject("host");
    w = host->addComponent<Worker>();
    w->startTask(w->outer());
    world.stepFrame();  // outer waits inside inner
    c.kill(*this);
    world.runFrames(6);
    EXPECT_EQ(trace, (std::vector<std::string>{"outer.begin", "inner.begin", "inner.frame-destroyed",
                                               "outer.frame-destroyed"}));
    EXPECT_EQ(world.runningTaskCount(), 0u);
  }
}

TEST_F(Tasks, DestroyingTheHostDuringAWaitNeverResumes) {
  w->startTask(w->destroysOwnObject());
  EXPECT_EQ(trace, (std::vector<std::string>{"after-destroy-same-step", "self.frame-destroyed"}));
  world.runFrames(3);
  EXPECT_EQ(trace.size(), 2u);
}

TEST_F(Tasks, StopByHandleAndByName) {
  TaskHandle a = w->startTask(w->count(100));
  TaskHandle b = w->startTask("Named");
  ASSERT_TRUE(b);
  world.stepFrame();
  w->stopTask(a);
  EXPECT_FALSE(w->isTaskRunning(a));
  EXPECT_TRUE(w->isTaskRunning(b));
  w->stopTask("Named");
  EXPECT_FALSE(w->isTaskRunning(b));
  EXPECT_EQ(trace, (std::vector<std::string>{"named.frame-destroyed"}));
  const int steps = w->steps;
  world.runFrames(3);
  EXPECT_EQ(w->steps, steps);
}

TEST_F(Tasks, TaskHostedOnAnotherObjectOutlivesTheStarter) {
  // The plug-in style: a short-lived component starts a task on a persistent root.
  static int counter;
  counter = 0;
  struct Count {
    static Task run(int n) {
      for (int i = 0; i < n; ++i) {
        ++counter;
        co_await nextFrame();
      }
    }
  };
  SceneObject* root = world.createObject("root");
  Worker* rootWorker = root->addComponent<Worker>();
  world.dontDestroyOnLoad(root);
  TaskHandle h = rootWorker->startTask(Count::run(4));
  world.destroy(host);
  world.runFrames(5);
  EXPECT_EQ(counter, 4);
  EXPECT_FALSE(world.isTaskRunning(h));
}

TEST_F(Tasks, StartingOnAnInactiveObjectIsRefusedWithALogLine) {
  LogCapture log;
  host->setActive(false);
  TaskHandle h = w->startTask(w->count(2));
  EXPECT_FALSE(h);
  EXPECT_TRUE(log.contains("inactive"));
  EXPECT_FALSE(w->startTask("NoSuchTask"));
  EXPECT_TRUE(log.contains("no task named 'NoSuchTask'"));
}

TEST_F(Tasks, ExceptionEndsTheTaskWithALogLine) {
  LogCapture log;
  TaskHandle h = w->startTask(w->throws(), "thrower");
  world.runFrames(2);
  EXPECT_FALSE(w->isTaskRunning(h));
  EXPECT_TRUE(log.contains(LogLevel::Exception, "task failure"));
  EXPECT_TRUE(log.contains("thrower"));
}

TEST_F(Tasks, WaitForAStartedTask) {
  TaskHandle inner = w->startTask(w->count(3));
  struct Waiter : Component {
    TaskHandle target;
    bool done = false;
    Task run() {
      co_await finished(target);
      done = true;
    }
  };
  auto* waiter = world.createObject("waiter")->addComponent<Waiter>();
  waiter->target = inner;
  waiter->startTask(waiter->run());
  world.runFrames(2);
  EXPECT_FALSE(waiter->done);
  world.runFrames(2);
  EXPECT_TRUE(waiter->done);
}

// g++ 12 destroys the captures of a lambda temporary in a co_await expression twice, so until()
// refuses a temporary with something to destroy; the forms it takes are checked at run time below.
template <class F>
constexpr bool untilTakes = requires(F&& f) { until(std::forward<F>(f)); };
namespace {
auto owningClosure = [p = std::shared_ptr<int>()] { return p != nullptr; };
auto plainClosure = [n = 0] { return n == 0; };
}  // namespace
static_assert(!untilTakes<decltype(owningClosure)>, "a temporary owning lambda is refused");
static_assert(!untilTakes<std::function<bool()>>, "a temporary std::function is refused");
static_assert(untilTakes<decltype(owningClosure)&>, "a named owning lambda is taken");
static_assert(untilTakes<decltype(plainClosure)>, "a temporary with nothing to destroy is taken");
static_assert(!std::is_constructible_v<UntilAwaiter, std::function<bool()>>, "no public way around until()");

TEST_F(Tasks, UntilKeepsOwnedCapturesAliveUntilTheTaskEnds) {
  // Each form waits on the shared flag; the copies of `flag` the waits hold must all be released
  // exactly once (a double destruction shows as a wrong count here and under ASan).
  struct Owner : Component {
    std::shared_ptr<bool> flag;
    int done = 0;
    Task named() {
      std::shared_ptr<bool> mine = flag;
      auto set = [mine] { return *mine; };
      co_await until(set);
      ++done;
    }
    Task byReference() {
      std::shared_ptr<bool> mine = flag;
      co_await until([&mine] { return *mine; });
      ++done;
    }
    Task nested(TaskHandle other) {
      co_await named();
      co_await finished(other);
      ++done;
    }
  };
  auto flag = std::make_shared<bool>(false);
  auto* o = world.createObject("owner")->addComponent<Owner>();
  o->flag = flag;
  TaskHandle a = o->startTask(o->named());
  o->startTask(o->byReference());
  o->startTask(o->nested(a));
  world.runFrames(3);
  EXPECT_EQ(o->done, 0);
  // ours, the member, 3 per named() wait (its local, the lambda, the runner's copy), 1 by reference
  EXPECT_EQ(flag.use_count(), 9);
  *flag = true;
  world.runFrames(3);
  EXPECT_EQ(o->done, 4);  // nested() counts its named() wait too
  EXPECT_EQ(world.runningTaskCount(), 0u);
  o->flag.reset();
  EXPECT_EQ(flag.use_count(), 1);
}

TEST_F(Tasks, LoadWhileTasksWaitOnASurvivingRoot) {
  world.setBuildList({{"Empty", "/nonexistent/empty.json"}});
  SceneObject* root = world.createObject("root");
  world.dontDestroyOnLoad(root);
  Worker* rw = root->addComponent<Worker>();
  TaskHandle keep = rw->startTask(rw->count(10));
  TaskHandle lose = w->startTask(w->named());
  LogCapture log;  // the scene file is missing: logged, the scene is empty
  world.loadSceneNow(0);
  world.stepFrame();
  EXPECT_TRUE(rw->isTaskRunning(keep));
  EXPECT_FALSE(world.isTaskRunning(lose));
  EXPECT_EQ(world.find("host"), nullptr);
  EXPECT_EQ(world.find("root"), root);
  world.runFrames(10);
  EXPECT_FALSE(rw->isTaskRunning(keep));
  EXPECT_EQ(rw->steps, 10);
}
