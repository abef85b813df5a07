#pragma once
// Who may send what: the checks networked components apply to the calls they receive. The
// network stamps every delivered call with its sender; a call from the wrong peer is dropped
// with a warning and changes nothing.
#include <string_view>

namespace kelto {

class Component;
class NetworkView;
class World;

// The network view of the owner's object when the network knows it (it has a registered id in
// the room this peer is in); null otherwise.
NetworkView* LiveView(const Component& owner);

// True when the call running now may change state only the master client writes: it was stamped
// by the master client, or it was not delivered by the network at all (a direct call on this
// peer, or no room). Logs the refusal otherwise.
bool SentByMaster(World& world, std::string_view call);

}  // namespace kelto
