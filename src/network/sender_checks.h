#pragma once
// Who may send what. Every remote call is registered with its sender policy (From::Owner,
// From::Master, From::Controller or From::Anyone with a reason; platform/engine/component_type.h),
// and this file is the one place that says what those mean on the receiving peer:
//
//  - owner: the player who owns the object's network view; the master client for room-owned
//    objects (bots, crates, the match object, scene objects);
//  - controlling peer: the peer that runs the object now, the owner's peer for a player's
//    object and the master client for room-owned ones;
//  - master: the current master client.
//
// The check runs in the dispatch before the handler (installed here for every world), on the
// sender the server stamped. A handler then trusts that sender and checks only what the receiver
// itself knows (reach, holdings, bounds); whatever it refuses goes through RefuseCall, so every
// refusal is one warning line naming the call, the sender and the reason, and changes nothing.
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/math.h"

namespace kelto {

class Component;
class ContentLibrary;
class NetworkClient;
class NetworkView;
class World;

// The network view of the owner's object when the network knows it (it has a registered id in
// the room this peer is in); null otherwise.
NetworkView* LiveView(const Component& owner);

// The actor numbers the policies name (0 when there is none).
int MasterActor(const NetworkClient& net);
int OwnerActor(const NetworkView& view, const NetworkClient& net);
int ControllingActor(const NetworkView& view, const NetworkClient& net);

// The player whose call is running on `receiver`'s peer (0 outside a delivered call).
int CallSender(const Component& receiver);

// True when the call running on `receiver` was sent by this very peer (its own copy of a call
// to all, or a request the master addressed to itself), or not delivered by the network.
bool SentFromHere(const Component& receiver);

// Logs "[Net] <call> on <object> from player <n> refused: <reason>." and returns false, for
// `return RefuseCall(...)` in a handler's checks.
bool RefuseCall(const Component& receiver, std::string_view call, std::string_view reason);

// True when `position` lies inside the running level: within half the level's edge
// (LevelPreset::MinimapSize, the square the level covers around the world origin) plus a margin
// on x and z, and within one edge of the ground on y. Finite values only.
bool InsideLevel(const Vec3& position);

// The level-data check `kelto validate` runs (registered as "network views"): every object of a
// template whose components handle remote calls carries a NetworkView, since calls reach only
// the components on the view's own object. One "file:/json/path: message" line per object.
void CheckRemoteCallViews(const ContentLibrary& library, std::vector<std::string>& errors);

}  // namespace kelto
