#pragma once
// Step-per-frame routines: coroutines owned by a component and advanced by the world once per
// frame, after the per-frame hooks. A routine runs synchronously up to its first wait when it
// is started, and stops for good when its component is destroyed or its object is deactivated
// (disabling the component alone does not stop it). Every wait lasts at least until the next
// frame.
//
//   Routine Probe() {
//     while (true) {
//       co_await WaitUntil([this] { return request.Done(); });
//       co_await WaitSeconds(1);
//     }
//   }
#include <coroutine>
#include <cstdint>
#include <exception>
#include <functional>

namespace kelto {

class Routine;

namespace detail {

enum class WaitKind { None, NextFrame, Seconds, RealSeconds, Condition, Child };

struct RoutinePromise {
  WaitKind wait = WaitKind::None;
  double until = 0;                             // Seconds / RealSeconds: the clock value to reach
  std::function<bool()> condition;              // Condition: resume when it returns true
  std::coroutine_handle<RoutinePromise> child;  // Child: resume when that routine finished
  std::coroutine_handle<RoutinePromise> parent;
  int64_t suspendFrame = -1;  // frame in which it last suspended; it resumes in a later one

  Routine get_return_object();
  std::suspend_always initial_suspend() noexcept { return {}; }
  std::suspend_always final_suspend() noexcept { return {}; }
  void return_void() {}
  void unhandled_exception() { std::terminate(); }  // game code throws nothing

  // Awaiting another routine runs it as a child; this one resumes after the child finished.
  auto await_transform(Routine&& child);
  template <class A>
  A&& await_transform(A&& awaitable) {
    return static_cast<A&&>(awaitable);
  }
};

using RoutineHandle = std::coroutine_handle<RoutinePromise>;

// Base of the wait awaitables: records the wait in the promise and suspends.
struct WaitBase {
  bool await_ready() const noexcept { return false; }
  void await_resume() const noexcept {}
};

}  // namespace detail

// A coroutine returned by a routine function. Hand it to Component::StartRoutine, or co_await
// it from another routine.
class [[nodiscard]] Routine {
 public:
  using promise_type = detail::RoutinePromise;
  Routine() = default;
  explicit Routine(detail::RoutineHandle h) : handle(h) {}
  Routine(Routine&& other) noexcept : handle(other.handle) { other.handle = {}; }
  Routine& operator=(Routine&& other) noexcept;
  Routine(const Routine&) = delete;
  Routine& operator=(const Routine&) = delete;
  ~Routine();

  // Gives up ownership of the coroutine frame (the scheduler then owns it).
  detail::RoutineHandle Release();

 private:
  detail::RoutineHandle handle;
};

// co_await NextFrame{} — resume on the next frame.
struct NextFrame : detail::WaitBase {
  void await_suspend(detail::RoutineHandle h) const noexcept {
    h.promise().wait = detail::WaitKind::NextFrame;
  }
};

// co_await WaitSeconds(s) — resume on the first frame at which scaled game time has advanced by
// at least `seconds`.
struct WaitSeconds : detail::WaitBase {
  explicit WaitSeconds(double seconds) : seconds(seconds) {}
  void await_suspend(detail::RoutineHandle h) const;
  double seconds;
};

// co_await WaitRealSeconds(s) — the same on unscaled time.
struct WaitRealSeconds : detail::WaitBase {
  explicit WaitRealSeconds(double seconds) : seconds(seconds) {}
  void await_suspend(detail::RoutineHandle h) const;
  double seconds;
};

// co_await WaitUntil(condition) — resume on the first frame at which the condition holds
// (checked once per frame, starting the frame after the wait began).
struct WaitUntil : detail::WaitBase {
  explicit WaitUntil(std::function<bool()> condition) : condition(std::move(condition)) {}
  void await_suspend(detail::RoutineHandle h) {
    h.promise().wait = detail::WaitKind::Condition;
    h.promise().condition = std::move(condition);
  }
  std::function<bool()> condition;
};

struct WaitWhile : WaitUntil {
  explicit WaitWhile(std::function<bool()> condition)
      : WaitUntil([c = std::move(condition)] { return !c(); }) {}
};

// Identifies a started routine so that it can be stopped.
struct RoutineId {
  uint64_t value = 0;
  explicit operator bool() const { return value != 0; }
  friend bool operator==(const RoutineId&, const RoutineId&) = default;
};

namespace detail {

struct ChildAwaiter {
  RoutineHandle child;
  bool await_ready() const noexcept { return !child || child.done(); }
  void await_suspend(RoutineHandle parent) const noexcept;
  void await_resume() const noexcept {}
};

inline auto RoutinePromise::await_transform(Routine&& child) {
  return ChildAwaiter{child.Release()};
}

}  // namespace detail

}  // namespace kelto
