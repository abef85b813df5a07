#pragma once
// A multicast event: listeners subscribe with a callback and get a token to unsubscribe.
// Raising copies the listener list, so a listener may subscribe or unsubscribe while it runs.
// The game's "static" events are world-local values (World::Local<T>) holding Events.
#include <functional>
#include <utility>
#include <vector>

namespace kelto {

template <class... Args>
class Event {
 public:
  using Listener = std::function<void(Args...)>;

  int Subscribe(Listener listener) {
    int token = nextToken++;
    listeners.push_back({token, std::move(listener)});
    return token;
  }
  void Unsubscribe(int token) {
    std::erase_if(listeners, [token](const Entry& e) { return e.token == token; });
  }
  void Raise(Args... args) const {
    auto copy = listeners;
    for (auto& entry : copy) entry.listener(args...);
  }
  bool Empty() const { return listeners.empty(); }
  void Clear() { listeners.clear(); }

 private:
  struct Entry {
    int token;
    Listener listener;
  };
  std::vector<Entry> listeners;
  int nextToken = 1;
};

}  // namespace kelto
