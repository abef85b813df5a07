#pragma once
// The room network manager's events, one set per world, so that screens can follow the
// connection without holding the manager. Raising an event nobody listens to does nothing.
#include <cstdint>
#include <string>
#include <vector>

#include "network/room_types.h"
#include "platform/engine/event.h"
#include "platform/net/net_types.h"
#include "platform/net/net_value.h"

namespace kelto {

struct NetPlayer;

struct RoomNetworkEvents {
  static RoomNetworkEvents& Current();

  Event<const std::vector<NetworkDiscoveryData>&> onReceivedRoomListUpdate;
  Event<DisconnectCause> onConnectionError;
  Event<int16_t, const std::string&> onRoomConnectError;
  Event<> onConnectingToMaster;
  Event<> onConnectedToMaster;
  Event<> onJoiningLobby;
  Event<> onJoinedLobby;
  Event<> onJoiningRoom;
  Event<> onJoinedRoom;
  Event<> onLeftRoom;
  Event<> onDisconnected;
  Event<> onMatchMakingStarted;
  Event<> onMatchMakingStopped;
  Event<const NetPlayer&> onPlayerConnected;
  Event<const NetPlayer&> onPlayerDisconnected;
  Event<const NetPlayer&, const PropertyTable&> onPlayerPropertiesChanged;
  Event<const NetPlayer&> onMasterClientSwitched;
  Event<const PropertyTable&> onCustomRoomPropertiesChanged;
  // The master could not load the match scene (named here) for the room.
  Event<const std::string&> onOnlineSceneLoadFailed;
};

}  // namespace kelto
