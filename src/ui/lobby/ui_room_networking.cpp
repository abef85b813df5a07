/*
 * Turns connection events into visible panels and button clicks into requests to the room network
 * manager. OnEnable fills the region drop-down, shows the view for the present connection and
 * subscribes to the events; OnDisable drops the subscriptions. Button handlers do not switch the
 * connected or waiting-room views themselves: those change when the matching event arrives. Each
 * room-list update rebuilds the rows, and a row keeps the room's data so that its join button can
 * name the room later.
 */
#include "ui/lobby/ui_room_networking.h"

#include "network/simple_room_network_manager.h"
#include "platform/engine/world.h"
#include "platform/net/network_client.h"
#include "platform/ui/dropdown.h"
#include "platform/ui/graphic.h"
#include "ui/lobby/ui_room_waiting_room.h"
#include "ui/widgets/row_list.h"

namespace kelto {

void SelectableRegionEntry::Describe(RecordBuilder<SelectableRegionEntry>& record) {
  record.Field("title", &SelectableRegionEntry::title)
      .Field("regionCode", &SelectableRegionEntry::regionCode);
}

// Returns a reference to one of its arguments, so the strings passed in must outlive the use of
// the result. Fill passes the label's own content as `current`, so an unknown state assigns the
// text to itself.
const std::string& StateText(uint8_t state, const std::string& zero, const std::string& one,
                             const std::string& current) {
  if (state == 0) return zero;
  if (state == 1) return one;
  return current;
}

std::string RoomTitle(const std::string& roomName) {
  return roomName.empty() ? std::string("Untitled") : roomName;
}

void UIRoomNetworkingEntry::Describe(TypeBuilder<UIRoomNetworkingEntry>& type) {
  type.Field("textRoomName", &UIRoomNetworkingEntry::textRoomName)
      .Field("textPlayerName", &UIRoomNetworkingEntry::textPlayerName)
      .Field("textSceneName", &UIRoomNetworkingEntry::textSceneName)
      .Field("textPlayerCount", &UIRoomNetworkingEntry::textPlayerCount)
      .Field("textRoomState", &UIRoomNetworkingEntry::textRoomState)
      .Field("roomStateWaiting", &UIRoomNetworkingEntry::roomStateWaiting)
      .Field("roomStatePlaying", &UIRoomNetworkingEntry::roomStatePlaying)
      .Message("OnClickJoinButton", &UIRoomNetworkingEntry::OnClickJoinButton);
}

void UIRoomNetworkingEntry::Fill(const NetworkDiscoveryData& data) {
  // The copy stays with the row because OnClickJoinButton needs the room's name after Fill has
  // returned.
  Data = data;
  if (Text* t = textRoomName.Get()) t->Content = RoomTitle(data.roomName);
  if (Text* t = textPlayerName.Get()) t->Content = data.playerName;
  if (Text* t = textSceneName.Get()) t->Content = data.sceneName;
  if (Text* t = textPlayerCount.Get()) t->Content = Cat(data.numPlayers, "/", data.maxPlayers);
  if (Text* t = textRoomState.Get())
    t->Content = StateText(data.state, roomStateWaiting, roomStatePlaying, t->Content);
}

void UIRoomNetworkingEntry::OnClickJoinButton() {
  // Joins by the unique `name` and not by the title on show, since titles may be empty or shared.
  if (SimpleRoomNetworkManager* manager = SimpleRoomNetworkManager::Singleton())
    manager->JoinRoom(Data.name);
}

void UIRoomNetworking::Describe(TypeBuilder<UIRoomNetworking>& type) {
  type.Field("selectableRegions", &UIRoomNetworking::selectableRegions)
      .Field("dropdownRegion", &UIRoomNetworking::dropdownRegion)
      .Field("uiDisconnected", &UIRoomNetworking::uiDisconnected)
      .Field("uiConnected", &UIRoomNetworking::uiConnected)
      .Field("uiEnterNetworkAddress", &UIRoomNetworking::uiEnterNetworkAddress)
      .Field("uiWaitingRoom", &UIRoomNetworking::uiWaitingRoom)
      .Field("entryPrefab", &UIRoomNetworking::entryPrefab)
      .Field("gameListContainer", &UIRoomNetworking::gameListContainer)
      .Message("OnClickConnectToMaster", &UIRoomNetworking::OnClickConnectToMaster)
      .Message("OnClickConnectToBestCloudServer",
               &UIRoomNetworking::OnClickConnectToBestCloudServer)
      .Message("OnClickConnectToRegion", &UIRoomNetworking::OnClickConnectToRegion)
      .Message("OnClickPlayOffline", &UIRoomNetworking::OnClickPlayOffline)
      .Message("OnClickJoinRandomRoom", &UIRoomNetworking::OnClickJoinRandomRoom)
      .Message("OnClickDisconnect", &UIRoomNetworking::OnClickDisconnect)
      .Message("OnClickCreateWaitingRoom", &UIRoomNetworking::OnClickCreateWaitingRoom);
}

void UIRoomNetworking::OnEnable() {
  if (Dropdown* dropdown = dropdownRegion.Get()) {
    dropdown->ClearOptions();
    regions.clear();
    std::vector<std::string> titles;
    for (const SelectableRegionEntry& entry : selectableRegions) {
      // The number of titles so far is the index this title is about to get: the first entry goes
      // under 0, the second under 1. OnClickConnectToRegion looks up the drop-down's Value by the
      // same index, so the two must be filled in step.
      regions[int(titles.size())] = entry.regionCode;
      titles.push_back(entry.title);
    }
    dropdown->AddOptions(titles);
  }
  NetworkClient& net = NetworkClient::Of(GetWorld());
  // Read from the client directly, because the events subscribed to below report only later
  // changes.
  ShowConnectedView(net.IsConnectedAndReady());
  RoomNetworkEvents& events = RoomNetworkEvents::Current();
  Handle<UIRoomNetworking> self(this);
  // Wraps a handler so that it holds a handle and not `this`. The panel is looked up at every
  // event, and the event is ignored when the handle no longer yields one.
  auto with = [self](auto action) {
    return [self, action](auto&&... args) {
      if (UIRoomNetworking* panel = self.Get()) action(*panel, args...);
    };
  };
  // Starts from an empty list so that no event is handled twice. The room list is requested at the
  // end of the method, once these subscriptions are in place to receive it.
  subscriptions.clear();
  subscriptions.emplace_back(
      events.onReceivedRoomListUpdate,
      with([](UIRoomNetworking& p, const std::vector<NetworkDiscoveryData>& rooms) {
        p.UpdateRoomList(rooms);
      }));
  subscriptions.emplace_back(events.onJoinedLobby,
                             with([](UIRoomNetworking& p) { p.ShowConnectedView(true); }));
  subscriptions.emplace_back(events.onJoinedRoom,
                             with([](UIRoomNetworking& p) { p.ShowWaitingRoom(true); }));
  subscriptions.emplace_back(events.onLeftRoom,
                             with([](UIRoomNetworking& p) { p.ShowWaitingRoom(false); }));
  subscriptions.emplace_back(events.onDisconnected,
                             with([](UIRoomNetworking& p) { p.ShowConnectedView(false); }));
  // The list the lobby sent before this panel listened.
  if (SimpleRoomNetworkManager* manager = SimpleRoomNetworkManager::Singleton();
      manager && net.InLobby())
    manager->OnRoomListUpdate(net.RoomList());
}

void UIRoomNetworking::OnDisable() {
  // Dropping the subscriptions is what ends the listening. Changes missed while disabled are made
  // up for by OnEnable, which reads the connection state and the lobby's list again.
  subscriptions.clear();
}

void UIRoomNetworking::ShowConnectedView(bool connected) {
  // The address dialog has done its work once the lobby is reached.
  if (UIEnterNetworkAddress* dialog = uiEnterNetworkAddress.Get(); dialog && connected)
    dialog->Hide();
  // The two views are switched in opposite directions by the same flag; a view that is not set is
  // skipped.
  if (UIBase* panel = uiDisconnected.Get()) connected ? panel->Hide() : panel->Show();
  if (UIBase* panel = uiConnected.Get()) connected ? panel->Show() : panel->Hide();
}

void UIRoomNetworking::ShowWaitingRoom(bool shown) {
  if (UIRoomWaitingRoom* room = uiWaitingRoom.Get()) shown ? room->Show() : room->Hide();
}

void UIRoomNetworking::UpdateRoomList(const std::vector<NetworkDiscoveryData>& rooms) {
  GameObject* container = gameListContainer.Get();
  if (!container) return;
  // Rows and map are emptied together, so no entry is left pointing at a row of the previous list.
  ClearRows(*container);
  entries.clear();
  float rowHeight = 0;
  for (const NetworkDiscoveryData& room : rooms) {
    // The first occurrence wins. For rooms A, B, A the second A is skipped and takes no row.
    if (entries.contains(room.name)) continue;
    GameObject* row = AddRow(*container, entryPrefab.name);
    auto* entry = row ? row->GetComponent<UIRoomNetworkingEntry>() : nullptr;
    if (!entry) return;
    entry->Fill(room);
    row->SetActive(true);
    // This room is not in `entries` yet, so the map's size is the index of the new row: 0 for the
    // first, 1 for the second. Adding the entry before this line would leave a gap at the top.
    rowHeight = PlaceRow(*row, int(entries.size()), 0);
    entries[room.name] = entry;
  }
  // Uses the count of rows made, not of rooms received, and the height of the last one placed. An
  // empty list fits zero rows with height 0.
  FitRows(*container, int(entries.size()), rowHeight);
}

void UIRoomNetworking::OnClickConnectToMaster() {
  // With a dialog set, this only opens it, and connecting is left to the dialog's own button.
  // Without one, the manager connects with the address and port it already holds.
  if (UIEnterNetworkAddress* dialog = uiEnterNetworkAddress.Get()) {
    dialog->Show();
    return;
  }
  if (SimpleRoomNetworkManager* manager = SimpleRoomNetworkManager::Singleton())
    manager->ConnectToMaster();
}

void UIRoomNetworking::OnClickConnectToBestCloudServer() {
  if (SimpleRoomNetworkManager* manager = SimpleRoomNetworkManager::Singleton())
    manager->ConnectToBestCloudServer();
}

void UIRoomNetworking::OnClickConnectToRegion() {
  SimpleRoomNetworkManager* manager = SimpleRoomNetworkManager::Singleton();
  if (!manager) return;
  Dropdown* dropdown = dropdownRegion.Get();
  auto code = dropdown ? regions.find(dropdown->Value) : regions.end();
  // Falls back to the best server when there is no drop-down, no region under the selected index,
  // or an empty region code.
  if (code == regions.end() || code->second.empty()) {
    manager->ConnectToBestCloudServer();
    return;
  }
  // The region has to be stored first, because ConnectToRegion takes no argument.
  manager->region = code->second;
  manager->ConnectToRegion();
}

void UIRoomNetworking::OnClickPlayOffline() {
  if (SimpleRoomNetworkManager* manager = SimpleRoomNetworkManager::Singleton())
    manager->PlayOffline();
}

void UIRoomNetworking::OnClickJoinRandomRoom() {
  if (SimpleRoomNetworkManager* manager = SimpleRoomNetworkManager::Singleton())
    manager->JoinRandomRoom();
}

void UIRoomNetworking::OnClickDisconnect() {
  if (SimpleRoomNetworkManager* manager = SimpleRoomNetworkManager::Singleton())
    manager->Disconnect();
}

void UIRoomNetworking::OnClickCreateWaitingRoom() {
  if (SimpleRoomNetworkManager* manager = SimpleRoomNetworkManager::Singleton())
    manager->CreateWaitingRoom();
}

}  // namespace kelto
