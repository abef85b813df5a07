// Remote calls: sending by wire name, and running a call on every component of the target
// object that declares a handler for it, with the server-stamped sender as CurrentSender().
#include <any>

#include "platform/engine/game_object.h"
#include "platform/net/names.h"
#include "platform/net/network_client_impl.h"

namespace kelto {

using namespace kelto::net;

void NetworkClient::Impl::Invoke(NetworkView& view, const std::string& method,
                                 const std::vector<NetValue>& args, int sender) {
  // Arguments are converted once, ahead of the loop, and the same list is offered to each
  // component's handler.
  std::vector<std::any> values;
  values.reserve(args.size());
  for (auto& a : args) values.push_back(a.ToAny());
  // Handles are collected before a handler runs, because a handler may add or destroy components
  // while the list would still be walked. Each handle is resolved again in the loop, and a
  // component that is gone or being destroyed by then is skipped.
  std::vector<Handle<Component>> components;
  for (auto& c : view.gameObject().Components()) components.push_back(c.get());
  bool found = false;
  // The old sender is kept because calls nest: a handler may use RpcWith, which runs Invoke again
  // with localActor. Restoring it afterwards gives the outer handler its own sender back.
  int previousSender = self.currentSender;
  self.currentSender = sender;
  for (auto& handle : components) {
    Component* c = handle.Get();
    if (!c || c->IsDestroying()) continue;
    const Invoker* invoker = c->Type().FindRemoteCall(method);
    if (!invoker) continue;
    // Set before the argument check, so a mismatch is reported as "arguments" and not also as "no
    // handler".
    found = true;
    if (!invoker->Accepts(values)) {
      std::string got;
      for (auto& a : args) got += (got.empty() ? "" : ", ") + std::string(NetTypeName(a.Type()));
      Warn(sender, "arguments",
           Cat("[Net] ", Printable(method), " on ", view.Name(), " (network id ", view.ViewId(),
               ") from actor ", sender, ": arguments (", got, ") do not match ", c->Type().name,
               "'s handler; dropped."));
      continue;
    }
    invoker->call(*c, values);
  }
  self.currentSender = previousSender;
  if (!found)
    Warn(sender, "no handler",
         Cat("[Net] ", Printable(method), " on ", view.Name(), " (network id ", view.ViewId(),
             ") from actor ", sender, ": no component handles it; dropped."));
}

// Limits are kept per sender and cause, so one actor's flood of one kind of warning does not use
// up another's allowance.
void NetworkClient::Impl::Warn(int sender, std::string_view cause, std::string_view line) {
  uint64_t held = 0;
  if (warnings.Allow(sender, cause, W().time.unscaledTime, held))
    Log::Warning(Cat(line, HeldBack(held)));
}

// A token bucket for each pair of object and sender. With a burst of 20 and 10 calls a second, an
// empty bucket holds 5 tokens after half a second and never more than 20.
bool NetworkClient::Impl::AdmitCall(const RpcCallMsg& m) {
  double now = transport ? transport->Now() : W().time.unscaledTime;
  const NetworkSettings& s = self.settings;
  auto [it, added] = callBudgets[m.netId].try_emplace(m.sender);
  CallBudget& budget = it->second;
  // A sender's first call on an object starts with a full bucket. If the clock has not moved since
  // the last refill, the tokens stay as they are.
  if (added)
    budget = {s.callsPerObjectBurst, now};
  else if (now > budget.last) {
    budget.tokens = std::min(s.callsPerObjectBurst,
                             budget.tokens + (now - budget.last) * s.callsPerObjectPerSecond);
    budget.last = now;
  }
  if (budget.tokens >= 1) {
    budget.tokens -= 1;
    return true;
  }
  Warn(m.sender, "rate",
       Cat("[Net] Dropped ", Printable(m.method), " from actor ", m.sender, " on network id ",
           m.netId, ": more than ", s.callsPerObjectPerSecond, " calls a second on one object."));
  return false;
}

// Clears the actor's budgets on every object along with its warning state, so a later sender with
// the same number starts afresh.
void NetworkClient::Impl::ForgetSender(int actor) {
  for (auto& [netId, bySender] : callBudgets) bySender.erase(actor);
  warnings.Forget(actor);
}

void NetworkClient::Impl::On(const RpcCallMsg& m) {
  NetworkView* view = self.FindView(m.netId);
  if (!view) {
    Warn(m.sender, "no object",
         Cat("[Net] ", Printable(m.method), " from actor ", m.sender,
             ": no object with network id ", m.netId, "; dropped."));
    return;
  }
  Invoke(*view, m.method, m.args, m.sender);
}

bool NetworkClient::RpcWith(NetworkView& view, const std::string& method, RpcTarget target,
                            int targetActor, std::vector<NetValue> args) {
  if (!view.registered) {
    Log::Error(Cat("[Net] ", method, " on ", view.Name(), ": the object has no network id."));
    return false;
  }
  if (!InRoom()) {
    Log::Warning(Cat("[Net] ", method, " not sent: not in a room."));
    return false;
  }
  // The two flags are independent. All runs here and is sent; MasterClient on the master, or
  // Player aimed at ourselves, only runs here. Offline nothing is sent, yet the local run still
  // happens.
  bool runHere = target == RpcTarget::All || target == RpcTarget::AllBuffered ||
                 (target == RpcTarget::MasterClient && IsMasterClient()) ||
                 (target == RpcTarget::Player && targetActor == localActor);
  bool sendOut = !offline && !(target == RpcTarget::MasterClient && IsMasterClient()) &&
                 !(target == RpcTarget::Player && targetActor == localActor);
  // Queued before the local run, so a refused message leaves no local effect, and calls made by
  // the handler itself are queued after this one.
  if (sendOut && !impl->Queue(RpcMsg{view.viewId, method, target, targetActor, args})) return false;
  if (runHere) impl->Invoke(view, method, args, localActor);
  return true;
}

const NetPlayer* NetworkClient::CurrentSender() const {
  return currentSender ? FindPlayer(currentSender) : nullptr;
}

}  // namespace kelto
