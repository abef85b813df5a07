#pragma once
// Small rules the item subsystems apply to networked calls.
#include <string_view>

#include "network/replicated.h"
#include "platform/engine/component.h"
#include "platform/engine/field_codec.h"

namespace kelto {

class NetworkView;
class World;

// The network view of the owner's object when the network knows it (has a registered id).
NetworkView* LiveView(const Component& owner);

// True when the call running now may change a replicated value: it was stamped by the master
// client, or it was not delivered by the network at all. Logs the refusal otherwise.
bool SentByMaster(World& world, std::string_view call);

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
