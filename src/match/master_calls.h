#pragma once
// The match state has one writer, the master client. Every remote call that carries match state
// ("RpcSet…", "Target…", the table and the kill accounting) is accepted only when the network
// stamped it as sent by the current master client; a call forged by another peer is dropped
// with a warning and changes nothing.
#include <string>
#include <string_view>

#include "network/replicated.h"
#include "platform/engine/component.h"

namespace kelto {

// True when the remote call running now on `receiver` comes from the master client, or did not
// come through the network at all (a direct call on this peer). Logs the refusal otherwise.
bool SentByMasterClient(const Component& receiver, std::string_view call);

// Replicate() for a value only the master writes: the handler drops calls from anyone else.
template <class Self, class C, class T, WireName Name, class Wire>
void ReplicateFromMaster(TypeBuilder<Self>& type, Replicated<T, Name, Wire> C::*member) {
  type.template RemoteFunction<Wire>(std::string(Name.View()), [member](Self& self, Wire wire) {
    if (SentByMasterClient(self, Name.View())) (self.*member).Receive(wire);
  });
}

}  // namespace kelto
