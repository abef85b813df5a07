#pragma once
// A subscription that ends with its owner: a component keeps one as a member for each world
// event it listens to, and its listener is removed when the component is freed. The event must
// outlive the subscription (world-local events do: a world frees its objects before its locals).
// Listeners still check a handle to their component, since a destroyed component stays in memory
// until the end of the frame.
#include <functional>
#include <utility>

#include "platform/engine/event.h"

namespace kelto {

class Subscription {
 public:
  Subscription() = default;
  template <class... Args, class Listener>
  Subscription(Event<Args...>& event, Listener&& listener)
      : cancel([&event, token = event.Subscribe(std::forward<Listener>(listener))] {
          event.Unsubscribe(token);
        }) {}
  Subscription(Subscription&& other) noexcept : cancel(std::exchange(other.cancel, nullptr)) {}
  Subscription& operator=(Subscription&& other) noexcept {
    if (this != &other) {
      Reset();
      cancel = std::exchange(other.cancel, nullptr);
    }
    return *this;
  }
  Subscription(const Subscription&) = delete;
  Subscription& operator=(const Subscription&) = delete;
  ~Subscription() { Reset(); }

  void Reset() {
    if (auto done = std::exchange(cancel, nullptr)) done();
  }

 private:
  std::function<void()> cancel;
};

}  // namespace kelto
