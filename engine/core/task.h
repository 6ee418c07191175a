#pragma once
// Resumable tasks: C++20 coroutines owned by the component that hosts them.
#include <coroutine>
#include <cstdint>
#include <functional>
#include <string>
#include <type_traits>
#include <utility>

namespace stage {

class Component;
struct TaskRunner;

// Identifies a started task; stays valid (and reads as not running) after the task ends.
struct TaskHandle {
  std::uint64_t id = 0;
  explicit operator bool() const { return id != 0; }
  bool operator==(const TaskHandle&) const = default;
};

// A coroutine that has not been started, or a nested task being awaited. Start it with
// Component::startTask (the first step runs inside that call) or await it from another task.
class [[nodiscard]] Task {
 public:
  struct promise_type;
  using Handle = std::coroutine_handle<promise_type>;

  struct FinalAwaiter {
    bool await_ready() noexcept { return false; }
    std::coroutine_handle<> await_suspend(Handle h) noexcept;
    void await_resume() noexcept {}
  };

  struct promise_type {
    TaskRunner* runner = nullptr;           // set when started or awaited
    std::coroutine_handle<> continuation;   // the task awaiting this one, if nested
    bool failed = false;
    Task get_return_object() { return Task(Handle::from_promise(*this)); }
    std::suspend_always initial_suspend() noexcept { return {}; }
    FinalAwaiter final_suspend() noexcept { return {}; }
    void return_void() {}
    void unhandled_exception();
  };

  Task() = default;
  explicit Task(Handle h) : h_(h) {}
  Task(Task&& o) noexcept : h_(std::exchange(o.h_, {})) {}
  Task& operator=(Task&& o) noexcept {
    if (this != &o) {
      reset();
      h_ = std::exchange(o.h_, {});
    }
    return *this;
  }
  ~Task() { reset(); }

  bool valid() const { return static_cast<bool>(h_); }
  // Gives up ownership of the coroutine frame (used by the world when it starts the task).
  Handle release() { return std::exchange(h_, {}); }

  // Awaiting runs the nested task at once; the awaiting task resumes when it finishes.
  bool await_ready() const noexcept { return !h_ || h_.done(); }
  std::coroutine_handle<> await_suspend(Handle outer) noexcept;
  void await_resume() const noexcept {}

 private:
  void reset() {
    if (h_) h_.destroy();
    h_ = {};
  }
  Handle h_;
};

// co_await nextFrame(): resume in the next frame's task phase.
struct NextFrameAwaiter {
  bool await_ready() const noexcept { return false; }
  void await_suspend(Task::Handle h) noexcept;
  void await_resume() const noexcept {}
};
inline NextFrameAwaiter nextFrame() { return {}; }

// co_await seconds(s): resume in the first frame whose game time has reached now + s
// (never in the same frame, even for s <= 0).
struct SecondsAwaiter {
  double seconds;
  bool await_ready() const noexcept { return false; }
  void await_suspend(Task::Handle h) noexcept;
  void await_resume() const noexcept {}
};
inline SecondsAwaiter seconds(double s) { return {s}; }

// A predicate that until() may take. g++ 12 destroys the members of a brace-initialised
// temporary (a lambda's captures included) twice when the temporary sits in a co_await
// expression, so a temporary predicate must have nothing to destroy: capture `this`, plain
// values or references (`[&req]`), or name the lambda first and pass the name.
template <class F>
concept UntilPredicate = std::is_invocable_r_v<bool, F&> &&
                         (std::is_lvalue_reference_v<F> || std::is_trivially_destructible_v<std::remove_cvref_t<F>>);

// co_await until(pred): resume in the first later frame in which pred() is true.
// A copy of the predicate is owned by the waiting task and destroyed with it.
class UntilAwaiter {
 public:
  bool await_ready() const noexcept { return false; }
  void await_suspend(Task::Handle h) noexcept;
  void await_resume() const noexcept {}

 private:
  // Not an aggregate and not public: `co_await UntilAwaiter{[owner] {...}}` cannot be written.
  explicit UntilAwaiter(std::function<bool()> pred) : pred_(std::move(pred)) {}
  template <class F>
    requires UntilPredicate<F>
  friend UntilAwaiter until(F&& pred);
  std::function<bool()> pred_;
};

template <class F>
  requires UntilPredicate<F>
UntilAwaiter until(F&& pred) {
  return UntilAwaiter(std::function<bool()>(std::forward<F>(pred)));
}

// co_await finished(handle): resume once a started task is no longer running.
UntilAwaiter finished(TaskHandle handle);

// The state of one started task; owned by the world, destroyed with its coroutine frames.
struct TaskRunner {
  enum class Wait { None, NextFrame, Seconds, Until };

  std::uint64_t id = 0;
  std::string name;
  Component* host = nullptr;
  Task::Handle root;
  std::coroutine_handle<> leaf;  // innermost suspended coroutine, resumed next
  Wait wait = Wait::None;
  double wakeTime = 0;
  std::int64_t waitFrame = 0;
  std::function<bool()> pred;
  bool running = false;   // inside resume()
  bool finished = false;  // root reached its end (or threw)
  bool stopped = false;   // frames destroyed; to be removed from the world's list

  // Runs until the next wait; returns with finished set if the task ended.
  void resumeStep();
  // Destroys the coroutine frames (at once, or right after the step that is running).
  void stop();
  void destroyFrames();
  ~TaskRunner() { destroyFrames(); }
};

}  // namespace stage
