#include "engine/core/task.h"

#include <exception>

#include "engine/core/component.h"
#include "engine/core/log.h"
#include "engine/core/scene_object.h"
#include "engine/core/world.h"

namespace stage {

std::coroutine_handle<> Task::FinalAwaiter::await_suspend(Handle h) noexcept {
  promise_type& p = h.promise();
  if (p.continuation && !p.failed && p.runner) {
    p.runner->leaf = p.continuation;
    return p.continuation;
  }
  if (p.runner) p.runner->finished = true;
  return std::noop_coroutine();
}

void Task::promise_type::unhandled_exception() {
  failed = true;
  std::string where = "task";
  if (runner) {
    where = "task '" + (runner->name.empty() ? std::string("(unnamed)") : runner->name) + "'";
    if (runner->host) where += " of " + runner->host->typeInfo().name + " on '" + runner->host->object().path() + "'";
  }
  try {
    throw;
  } catch (const std::exception& e) {
    logException(where, e);
  } catch (...) {
    Log::write(LogLevel::Exception, where + ": unknown exception");
  }
}

std::coroutine_handle<> Task::await_suspend(Handle outer) noexcept {
  promise_type& inner = h_.promise();
  inner.runner = outer.promise().runner;
  inner.continuation = outer;
  if (inner.runner) inner.runner->leaf = h_;
  return h_;
}

namespace {
void recordWait(Task::Handle h, TaskRunner::Wait w) {
  TaskRunner* r = h.promise().runner;
  if (!r) return;
  r->leaf = h;
  r->wait = w;
  World* world = World::current();
  r->waitFrame = world ? world->time().frameCount : 0;
}
}  // namespace

void NextFrameAwaiter::await_suspend(Task::Handle h) noexcept { recordWait(h, TaskRunner::Wait::NextFrame); }

void SecondsAwaiter::await_suspend(Task::Handle h) noexcept {
  recordWait(h, TaskRunner::Wait::Seconds);
  if (TaskRunner* r = h.promise().runner) {
    World* world = World::current();
    r->wakeTime = (world ? world->time().time : 0.0) + seconds;
  }
}

void UntilAwaiter::await_suspend(Task::Handle h) noexcept {
  recordWait(h, TaskRunner::Wait::Until);
  if (TaskRunner* r = h.promise().runner) r->pred = std::move(pred_);
}

UntilAwaiter finished(TaskHandle handle) {
  return until([handle] {
    World* w = World::current();
    return !w || !w->isTaskRunning(handle);
  });  // captures a plain id: nothing for the compiler to destroy twice
}

void TaskRunner::resumeStep() {
  if (stopped || finished || !leaf) return;
  auto h = leaf;
  leaf = {};
  wait = Wait::None;
  running = true;
  h.resume();
  running = false;
  if (root && root.done()) finished = true;
  if (stopped || finished) destroyFrames();
}

void TaskRunner::stop() {
  stopped = true;
  if (!running) destroyFrames();
}

void TaskRunner::destroyFrames() {
  if (running) return;
  pred = nullptr;
  leaf = {};
  if (root) {
    auto r = root;
    root = {};
    r.destroy();  // destroys awaited nested tasks with it
  }
}

}  // namespace stage
