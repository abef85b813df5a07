/*
 * Shows the current room, its players and the controls for host and guests, and asks the room
 * network manager to start, leave or change readiness. Show subscribes to the room events and
 * calls Refresh, which rebuilds everything; later events then update the header or single rows
 * until Hide drops the subscriptions. HostPlayerID, read from the room's properties by
 * RefreshHeader, decides the host marks, so the header must be refreshed before rows are filled.
 * `players` and `waitingPlayers` hold the same user ids and change together.
 */
#include "ui/lobby/ui_room_waiting_room.h"

#include "network/room_types.h"
#include "network/simple_room_network_manager.h"
#include "platform/engine/world.h"
#include "platform/ui/graphic.h"
#include "ui/lobby/ui_room_networking.h"
#include "ui/widgets/row_list.h"

namespace kelto {

namespace {

void ShowAll(const std::vector<Handle<GameObject>>& objects, bool shown) {
  for (const Handle<GameObject>& object : objects)
    if (GameObject* o = object.Get()) o->SetActive(shown);
}

// A property not found as a string reads as empty text, which RoomTitle then turns into "Untitled"
// for the room's name.
std::string TextProperty(const PropertyTable& properties, std::string_view key) {
  const std::string* value = properties.Get<std::string>(key);
  return value ? *value : std::string();
}

uint8_t StateOf(const NetPlayer& player) {
  const uint8_t* state = player.customProperties.Get<uint8_t>(PlayerKeys::State);
  // A player who has not published a state yet counts as not ready.
  return state ? *state : uint8_t(PlayerState::NotReady);
}

}  // namespace

void UIRoomWaitingPlayer::Describe(TypeBuilder<UIRoomWaitingPlayer>& type) {
  type.Field("textPlayerName", &UIRoomWaitingPlayer::textPlayerName)
      .Field("textPlayerState", &UIRoomWaitingPlayer::textPlayerState)
      .Field("playerStateReady", &UIRoomWaitingPlayer::playerStateReady)
      .Field("playerStateNotReady", &UIRoomWaitingPlayer::playerStateNotReady)
      .Field("hostObjects", &UIRoomWaitingPlayer::hostObjects)
      .Field("owningObjects", &UIRoomWaitingPlayer::owningObjects);
}

void UIRoomWaitingPlayer::Fill(const NetPlayer& player, const std::string& hostId,
                               const std::string& localId) {
  Data = player;
  if (Text* t = textPlayerName.Get()) t->Content = player.nickname;
  // StateText takes the text for 0 first and for 1 second, so the not-ready text has to come
  // before the ready one.
  if (Text* t = textPlayerState.Get())
    t->Content = StateText(StateOf(player), playerStateNotReady, playerStateReady, t->Content);
  // Host and owner marks are set both ways, on and off, so filling an existing row again also
  // clears a mark that no longer applies.
  ShowAll(hostObjects, player.userId == hostId);
  ShowAll(owningObjects, player.userId == localId);
}

void UIRoomWaitingRoom::Describe(TypeBuilder<UIRoomWaitingRoom>& type) {
  type.Field("textRoomName", &UIRoomWaitingRoom::textRoomName)
      .Field("textPlayerName", &UIRoomWaitingRoom::textPlayerName)
      .Field("textSceneName", &UIRoomWaitingRoom::textSceneName)
      .Field("textPlayerCount", &UIRoomWaitingRoom::textPlayerCount)
      .Field("textRoomState", &UIRoomWaitingRoom::textRoomState)
      .Field("roomStateWaiting", &UIRoomWaitingRoom::roomStateWaiting)
      .Field("roomStatePlaying", &UIRoomWaitingRoom::roomStatePlaying)
      .Field("waitingPlayerPrefab", &UIRoomWaitingRoom::waitingPlayerPrefab)
      .Field("waitingPlayerListRoot", &UIRoomWaitingRoom::waitingPlayerListRoot)
      .Field("waitingPlayerListContainer", &UIRoomWaitingRoom::waitingPlayerListContainer)
      .Field("hostObjects", &UIRoomWaitingRoom::hostObjects)
      .Field("nonHostObjects", &UIRoomWaitingRoom::nonHostObjects)
      .Field("hostAlwaysReady", &UIRoomWaitingRoom::hostAlwaysReady)
      .Field("autoStartWhenPlayersReadyAtLeast",
             &UIRoomWaitingRoom::autoStartWhenPlayersReadyAtLeast)
      .Field("canStartWhenPlayersReadyAtLeast", &UIRoomWaitingRoom::canStartWhenPlayersReadyAtLeast)
      .Message("OnClickLeaveRoom", &UIRoomWaitingRoom::OnClickLeaveRoom)
      .Message("OnClickStartGame", &UIRoomWaitingRoom::OnClickStartGame)
      .Message("OnClickReady", &UIRoomWaitingRoom::OnClickReady);
}

NetworkClient& UIRoomWaitingRoom::Net() const {
  return NetworkClient::Of(GetWorld());
}

void UIRoomWaitingRoom::Show() {
  UIBase::Show();
  RoomNetworkEvents& events = RoomNetworkEvents::Current();
  Handle<UIRoomWaitingRoom> self(this);
  auto with = [self](auto action) {
    return [self, action](auto&&... args) {
      if (UIRoomWaitingRoom* room = self.Get()) action(*room, args...);
    };
  };
  // Calling Show on a panel already shown replaces the subscriptions and does not double them.
  subscriptions.clear();
  subscriptions.emplace_back(events.onJoinedRoom, with([](UIRoomWaitingRoom& r) { r.Refresh(); }));
  subscriptions.emplace_back(events.onPlayerConnected,
                             with([](UIRoomWaitingRoom& r, const NetPlayer& player) {
                               // The header comes first because it updates HostPlayerID, which
                               // AddPlayerRow uses to mark the host.
                               r.RefreshHeader();
                               r.AddPlayerRow(player);
                             }));
  subscriptions.emplace_back(events.onPlayerDisconnected,
                             with([](UIRoomWaitingRoom& r, const NetPlayer& player) {
                               r.RefreshHeader();
                               r.RemovePlayerRow(player.userId);
                             }));
  subscriptions.emplace_back(events.onPlayerPropertiesChanged,
                             with([](UIRoomWaitingRoom& r, const NetPlayer& player,
                                     const PropertyTable&) { r.OnPlayerProperties(player); }));
  subscriptions.emplace_back(
      events.onCustomRoomPropertiesChanged,
      with([](UIRoomWaitingRoom& r, const PropertyTable&) { r.OnRoomProperties(); }));
  subscriptions.emplace_back(
      events.onMasterClientSwitched,
      with([](UIRoomWaitingRoom& r, const NetPlayer& master) { r.OnMasterSwitched(master); }));
  // Fills the panel with what is already known about the room, since the events only report what
  // happens from now on.
  Refresh();
}

void UIRoomWaitingRoom::Hide() {
  // The panel listens only between Show and Hide; the next Show subscribes again and rebuilds the
  // rows.
  subscriptions.clear();
  UIBase::Hide();
}

void UIRoomWaitingRoom::OnDestroy() {
  subscriptions.clear();
}

void UIRoomWaitingRoom::Refresh() {
  // Allows one automatic start again after a full rebuild, for instance in the next room joined.
  autoStarted = false;
  // Must run before the rows and the host check below, both of which compare user ids with the
  // HostPlayerID it reads.
  RefreshHeader();
  if (GameObject* container = waitingPlayerListContainer.Get()) ClearRows(*container);
  players.clear();
  waitingPlayers.clear();
  NetworkClient& net = Net();
  for (const NetPlayer& player : net.PlayerList()) AddPlayerRow(player);
  // The objects follow the host id published in the room's properties, while the readiness below
  // follows the client's own master status. The two can differ until the properties catch up with
  // a change of master.
  bool isHost = net.UserId() == HostPlayerID;
  ShowAll(hostObjects, isHost);
  ShowAll(nonHostObjects, !isHost);
  // Comes last, so that the rows and the host id are in place for a player update that follows
  // from it.
  if (net.IsMasterClient() && hostAlwaysReady)
    if (SimpleRoomNetworkManager* manager = SimpleRoomNetworkManager::Singleton())
      manager->SetPlayerState(PlayerState::Ready);
}

void UIRoomWaitingRoom::RefreshHeader() {
  const NetRoom* room = Net().CurrentRoom();
  // Outside a room the labels and HostPlayerID keep their last values.
  if (!room) return;
  const PropertyTable& p = room->customProperties;
  if (Text* t = textRoomName.Get()) t->Content = RoomTitle(TextProperty(p, RoomKeys::RoomName));
  if (Text* t = textPlayerName.Get()) t->Content = TextProperty(p, RoomKeys::MasterName);
  if (Text* t = textSceneName.Get()) t->Content = TextProperty(p, RoomKeys::Scene);
  if (Text* t = textPlayerCount.Get()) t->Content = Cat(room->PlayerCount(), "/", room->maxPlayers);
  if (Text* t = textRoomState.Get()) {
    const uint8_t* state = p.Get<uint8_t>(RoomKeys::State);
    // A room without a state property leaves the label as it is, as an unknown state does.
    if (state) t->Content = StateText(*state, roomStateWaiting, roomStatePlaying, t->Content);
  }
  if (GameObject* list = waitingPlayerListRoot.Get()) list->SetActive(true);
  HostPlayerID = TextProperty(p, RoomKeys::MasterId);
}

void UIRoomWaitingRoom::AddPlayerRow(const NetPlayer& player) {
  // Removes an existing row first, so a player reported twice still has one row.
  RemovePlayerRow(player.userId);
  GameObject* container = waitingPlayerListContainer.Get();
  GameObject* row = container ? AddRow(*container, waitingPlayerPrefab.name) : nullptr;
  auto* entry = row ? row->GetComponent<UIRoomWaitingPlayer>() : nullptr;
  if (!entry) return;
  // The row gets its room and its texts before it is activated, so it does not appear with the
  // template's content.
  entry->Room = this;
  entry->Fill(player, HostPlayerID, Net().UserId());
  row->SetActive(true);
  // Both maps are filled before PlaceRows, which places only players it finds in `waitingPlayers`.
  players[player.userId] = player;
  waitingPlayers[player.userId] = entry;
  PlaceRows();
}

void UIRoomWaitingRoom::RemovePlayerRow(const std::string& userId) {
  auto row = waitingPlayers.find(userId);
  if (row == waitingPlayers.end()) return;
  // The handle may no longer yield a row; the map entries are removed either way.
  if (UIRoomWaitingPlayer* entry = row->second.Get()) GetWorld().Destroy(&entry->gameObject());
  waitingPlayers.erase(row);
  players.erase(userId);
  PlaceRows();
}

// Rows stand in the room's join order, without gaps where players left.
void UIRoomWaitingRoom::PlaceRows() {
  // Indexes count placed rows, not players. With A, B and C in the room and no row for B, A gets
  // 0, C gets 1 and the container is fitted for 2. It therefore does not matter whether a leaving
  // player is still in PlayerList.
  int index = 0;
  float rowHeight = 0;
  for (const NetPlayer& player : Net().PlayerList()) {
    auto row = waitingPlayers.find(player.userId);
    if (row == waitingPlayers.end() || !row->second) continue;
    rowHeight = PlaceRow(row->second->gameObject(), index++, 0);
  }
  if (GameObject* container = waitingPlayerListContainer.Get())
    FitRows(*container, index, rowHeight);
}

void UIRoomWaitingRoom::OnPlayerProperties(const NetPlayer& player) {
  auto row = waitingPlayers.find(player.userId);
  // An existing row is refilled in place and keeps its position; a player without a usable row
  // gets a new one.
  if (row != waitingPlayers.end() && row->second) {
    row->second->Fill(player, HostPlayerID, Net().UserId());
    players[player.userId] = player;
  } else {
    AddPlayerRow(player);
  }
  // Only the master client starts automatically, and a threshold of 0 turns this off. With a
  // threshold of 2, the update that finds two players ready calls OnClickStartGame, which still
  // applies its own minimum.
  SimpleRoomNetworkManager* manager = SimpleRoomNetworkManager::Singleton();
  // Once: every later change of readiness would otherwise start the match again.
  if (manager && !autoStarted && Net().IsMasterClient() && autoStartWhenPlayersReadyAtLeast > 0 &&
      manager->CountPlayerWithState(PlayerState::Ready) >= autoStartWhenPlayersReadyAtLeast) {
    // Set before the call, so that a player update arriving during the start does not enter here
    // again.
    autoStarted = true;
    OnClickStartGame();
  }
}

void UIRoomWaitingRoom::OnRoomProperties() {
  const NetRoom* room = Net().CurrentRoom();
  std::string masterId = room ? TextProperty(room->customProperties, RoomKeys::MasterId) : "";
  // Compared before RefreshHeader overwrites HostPlayerID. A new host changes the marks on the
  // rows and the host objects, so everything is rebuilt; other changes touch only the header and
  // leave the rows alone.
  if (masterId != HostPlayerID)
    Refresh();
  else
    RefreshHeader();
}

void UIRoomWaitingRoom::OnMasterSwitched(const NetPlayer& master) {
  // Only the client that has just become master marks itself ready. The host marks are not changed
  // here; they follow when the room's host id property changes and OnRoomProperties sees it.
  if (hostAlwaysReady && master.isLocal)
    if (SimpleRoomNetworkManager* manager = SimpleRoomNetworkManager::Singleton())
      manager->SetPlayerState(PlayerState::Ready);
}

void UIRoomWaitingRoom::OnClickLeaveRoom() {
  // Does not hide the panel: UIRoomNetworking does that when the onLeftRoom event arrives.
  if (SimpleRoomNetworkManager* manager = SimpleRoomNetworkManager::Singleton())
    manager->LeaveRoom();
}

void UIRoomWaitingRoom::OnClickStartGame() {
  SimpleRoomNetworkManager* manager = SimpleRoomNetworkManager::Singleton();
  // Shared by the start button and the automatic start. With a minimum of 2 and one player ready,
  // the call does nothing.
  if (!manager ||
      manager->CountPlayerWithState(PlayerState::Ready) < canStartWhenPlayersReadyAtLeast)
    return;
  manager->StartGame();
}

void UIRoomWaitingRoom::OnClickReady() {
  if (SimpleRoomNetworkManager* manager = SimpleRoomNetworkManager::Singleton())
    manager->TogglePlayerState();
}

}  // namespace kelto
