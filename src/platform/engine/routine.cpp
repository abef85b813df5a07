/*
 * Manages ownership of coroutine frames and records in a suspended routine's promise what it waits
 * for; nothing here resumes a routine.
 */
#include "platform/engine/routine.h"

#include "platform/engine/world.h"

namespace kelto {

namespace detail {

Routine RoutinePromise::get_return_object() {
  return Routine(RoutineHandle::from_promise(*this));
}

void ChildAwaiter::await_suspend(RoutineHandle parent) const noexcept {
  // Linked both ways, so the child can be reached from the parent and the parent from the child.
  parent.promise().wait = WaitKind::Child;
  parent.promise().child = child;
  child.promise().parent = parent;
}

}  // namespace detail

Routine& Routine::operator=(Routine&& other) noexcept {
  if (this != &other) {
    if (handle) handle.destroy();
    handle = other.handle;
    other.handle = {};
  }
  return *this;
}

Routine::~Routine() {
  if (handle) handle.destroy();
}

// Leaves this object empty so its destructor spares the frame, which the caller must now destroy.
detail::RoutineHandle Routine::Release() {
  auto h = handle;
  handle = {};
  return h;
}

void WaitSeconds::await_suspend(detail::RoutineHandle h) const {
  h.promise().wait = detail::WaitKind::Seconds;
  // Stores an absolute deadline: at time 10, waiting 2 seconds gives 12.
  h.promise().until = World::Current().time.time + seconds;
}

void WaitRealSeconds::await_suspend(detail::RoutineHandle h) const {
  h.promise().wait = detail::WaitKind::RealSeconds;
  h.promise().until = World::Current().time.unscaledTime + seconds;
}

}  // namespace kelto
