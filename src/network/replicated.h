#pragma once
// A replicated value: the game's one convention for match state that every peer mirrors.
//
//   Replicated<uint8_t, "RpcSetHp"> HP{this, 100};          // the member, in the class
//   Replicate(type, &DamageManager::HP);                     // its handler, in Describe
//   HP.onChange = [this] { damageUpdate(); };                // its side effect, if any
//
// Set() acts only on the master client and only when the value changes: it stores the value,
// runs the side effect, and sends the wire name to the other peers. The handler on the other
// peers takes the value from the master client only (From::Master), stores it and runs the same
// side effect. A value that has changed (set here, or received) is resent by the master client
// to every player who enters the room later, with a call addressed to that player alone; the
// class itself lists nothing for that.
//
// `Wire` is the type that travels (an enumeration travels as its byte, for example); the value
// converts to and from it.
#include <algorithm>
#include <functional>
#include <string_view>
#include <vector>

#include "network/sender_checks.h"
#include "platform/engine/field_codec.h"
#include "platform/engine/log.h"
#include "platform/net/network_client.h"
#include "platform/net/network_view.h"

namespace kelto {

// The values of one world that the master resends to each entering player, in the order they
// first changed. Values of destroyed components drop out.
class LateJoinerResends {
 public:
  ~LateJoinerResends();
  void Track(Component& owner, std::function<void(int actor)> resend);
  void ResendTo(int actor);

 private:
  struct Entry {
    Handle<Component> owner;
    std::function<void(int)> resend;
  };
  World* world = nullptr;
  int token = 0;
  std::vector<Entry> entries;
};

// A string usable as a template argument ("RpcSetHp").
template <std::size_t N>
struct WireName {
  constexpr WireName(const char (&text)[N]) { std::copy_n(text, N, chars); }  // NOLINT
  constexpr std::string_view View() const { return {chars, N - 1}; }
  char chars[N];
};

template <class T, WireName Name, class Wire = T>
class Replicated {
 public:
  static constexpr std::string_view kCall = Name.View();

  explicit Replicated(Component* owner, T initial = T{}) : owner(owner), value(initial) {}
  Replicated(const Replicated&) = delete;
  Replicated& operator=(const Replicated&) = delete;

  const T& Get() const { return value; }
  operator const T&() const { return value; }  // NOLINT: reads as its value

  // Master client only, and only on change; false when nothing was sent.
  bool Set(const T& next) {
    NetworkClient& net = NetworkClient::Of(owner->GetWorld());
    if (!net.IsMasterClient() || next == value) return false;
    value = next;
    Changed();
    if (NetworkView* view = View())
      net.Rpc(*view, std::string(kCall), RpcTarget::Others, Wire(value));
    return true;
  }

  // The remote-call handler's work: store and run the side effect.
  void Receive(const Wire& wire) {
    value = T(wire);
    Changed();
  }

  // Sends the current value to one player (done for late joiners by LateJoinerResends); nothing
  // for an object the room does not know.
  void ResendTo(int actor) {
    if (NetworkView* view = LiveView(*owner))
      NetworkClient::Of(owner->GetWorld()).RpcTo(*view, std::string(kCall), actor, Wire(value));
  }

  // Sets the value on this peer alone, without the side effect (start-up defaults).
  void SetLocal(const T& next) { value = next; }

  std::function<void()> onChange;

 private:
  NetworkView* View() const {
    NetworkView* view = owner->gameObject().template GetComponent<NetworkView>();
    if (!view)
      Log::Error(
          Cat("[Net] \"", owner->Name(), "\" replicates ", kCall, " but has no network view."));
    return view;
  }

  void Changed() {
    if (!tracked) {
      tracked = true;
      owner->GetWorld().Local<LateJoinerResends>().Track(*owner,
                                                         [this](int actor) { ResendTo(actor); });
    }
    if (onChange) onChange();
  }

  Component* owner;
  T value;
  bool tracked = false;  // listed for late joiners (the list outlives no owner: it holds a handle)
};

// Declares the handler of a replicated member in a component's type description.
template <class Self, class C, class T, WireName Name, class Wire>
void Replicate(TypeBuilder<Self>& type, Replicated<T, Name, Wire> C::*member) {
  type.template RemoteFunction<Wire>(
      std::string(Name.View()), [member](Self& self, Wire wire) { (self.*member).Receive(wire); },
      From::Master);
}

// Level data sets a replicated value's starting value (no call, no side effect).
template <class T, WireName Name, class Wire>
struct FieldCodec<Replicated<T, Name, Wire>> {
  static std::string_view TypeName() { return FieldCodec<T>::TypeName(); }
  static void Read(const Value& v, Replicated<T, Name, Wire>& out, ReadContext& c) {
    T value = out.Get();
    FieldCodec<T>::Read(v, value, c);
    out.SetLocal(value);
  }
};

}  // namespace kelto
