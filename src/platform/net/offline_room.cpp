// Offline mode: one local room with the local player as actor 1 and master. Callbacks run from
// inside the call that causes them; nothing is sent.
#include "platform/net/network_client_impl.h"

namespace kelto {

// Switching on needs the Disconnected state and goes straight to ConnectedToMaster. Switching off
// drops the room and raises no callback itself, unlike OfflineDisconnect.
void NetworkClient::SetOfflineMode(bool on) {
  if (on == offline) return;
  if (on) {
    if (state != ClientState::Disconnected) {
      Log::Warning("[Net] Disconnect before switching to offline mode.");
      return;
    }
    offline = true;
    state = ClientState::ConnectedToMaster;
    impl->Notify([](NetworkCallbacks& l) { l.OnConnectedToMaster(); });
    events.connectedToMaster.Raise();
    return;
  }
  impl->ClearRoom();
  offline = false;
  state = ClientState::Disconnected;
}

void NetworkClient::Impl::OfflineCreateRoom(const std::string& name, const RoomOptions& options) {
  NetRoom r;
  r.name = name.empty() ? "offline room" : name;
  r.maxPlayers = options.maxPlayers;
  r.isOpen = options.isOpen;
  r.isVisible = options.isVisible;
  r.publishUserId = options.publishUserId;
  r.lobbyProperties = options.lobbyProperties;
  r.customProperties = options.customProperties;
  r.masterActor = 1;
  // The actor number here must agree with masterActor and with the local actor given to EnterRoom:
  // all three are 1.
  r.players.push_back({1, self.nickname, self.userId, {}, true, true});
  EnterRoom(std::move(r), 1);
  // The room is entered before any callback, so handlers already find it. Created comes before
  // joined, and for each the component hooks run before the event.
  Notify([](NetworkCallbacks& l) { l.OnCreatedRoom(); });
  self.events.createdRoom.Raise();
  Notify([](NetworkCallbacks& l) { l.OnJoinedRoom(); });
  self.events.joinedRoom.Raise();
}

void NetworkClient::Impl::OfflineLeaveRoom() {
  // The room is gone and the state is back at ConnectedToMaster before OnLeftRoom runs, so a
  // handler sees the state after leaving.
  ClearRoom();
  self.state = ClientState::ConnectedToMaster;
  Notify([](NetworkCallbacks& l) { l.OnLeftRoom(); });
  self.events.leftRoom.Raise();
  Notify([](NetworkCallbacks& l) { l.OnConnectedToMaster(); });
  self.events.connectedToMaster.Raise();
}

void NetworkClient::Impl::OfflineDisconnect() {
  ClearRoom();
  // Both fields change before the hooks run, so a hook that calls SetOfflineMode(true) passes its
  // two checks.
  self.offline = false;
  self.state = ClientState::Disconnected;
  self.lastCause = DisconnectCause::ClientRequest;
  Notify([](NetworkCallbacks& l) { l.OnDisconnected(DisconnectCause::ClientRequest); });
  self.events.disconnected.Raise(DisconnectCause::ClientRequest);
}

void NetworkClient::Impl::OfflineJoinLobby() {
  self.state = ClientState::InLobby;
  Notify([](NetworkCallbacks& l) { l.OnJoinedLobby(); });
  self.events.joinedLobby.Raise();
}

}  // namespace kelto
