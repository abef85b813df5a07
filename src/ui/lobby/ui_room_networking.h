#pragma once
// The lobby panel: the connect buttons (address, best region, a region from the drop-down,
// offline), the room list published in the lobby (one row per room, joined by its button),
// join random, and creating a waiting room. It follows the connection through the room network
// manager's events while it is enabled: the disconnected view, the connected view once in the
// lobby, and the waiting room while in a room. It holds no network state of its own.
#include <map>
#include <string>
#include <vector>

#include "network/room_types.h"
#include "platform/engine/refs.h"
#include "platform/engine/subscription.h"
#include "ui/lobby/ui_base.h"

namespace kelto {

class Dropdown;
class Text;
class UIRoomWaitingRoom;

// A region offered in the drop-down: the title shown and the code given to the manager.
struct SelectableRegionEntry {
  static void Describe(RecordBuilder<SelectableRegionEntry>& record);
  std::string title;
  std::string regionCode;
};

// One room row: its texts and the room it shows.
class UIRoomNetworkingEntry : public Component {
  KELTO_COMPONENT(UIRoomNetworkingEntry, Component)
 public:
  static void Describe(TypeBuilder<UIRoomNetworkingEntry>& type);

  Handle<Text> textRoomName, textPlayerName, textSceneName, textPlayerCount, textRoomState;
  std::string roomStateWaiting = "Waiting";
  std::string roomStatePlaying = "Playing";
  NetworkDiscoveryData Data;

  // Shows `data`: "Untitled" for a room without a title, players as "3/10", the state text for
  // a known state (an unknown one keeps the row's text).
  void Fill(const NetworkDiscoveryData& data);
  virtual void OnClickJoinButton();
};

// The state text of a room or player state byte: `zero` for 0, `one` for 1, else `current`.
const std::string& StateText(uint8_t state, const std::string& zero, const std::string& one,
                             const std::string& current);
// A room title as the lists show it: "Untitled" when empty.
std::string RoomTitle(const std::string& roomName);

class UIRoomNetworking : public UIBase {
  KELTO_COMPONENT(UIRoomNetworking, UIBase)
 public:
  static void Describe(TypeBuilder<UIRoomNetworking>& type);

  std::vector<SelectableRegionEntry> selectableRegions;
  Handle<Dropdown> dropdownRegion;
  Handle<UIBase> uiDisconnected;
  Handle<UIBase> uiConnected;
  Handle<UIEnterNetworkAddress> uiEnterNetworkAddress;
  Handle<UIRoomWaitingRoom> uiWaitingRoom;
  TemplateRef entryPrefab;  // a row with UIRoomNetworkingEntry
  Handle<GameObject> gameListContainer;

  // The rows made by the last room-list update, by the service's unique room name.
  const std::map<std::string, Handle<UIRoomNetworkingEntry>>& Entries() const { return entries; }

  void OnEnable() override;
  void OnDisable() override;

  virtual void OnClickConnectToMaster();
  virtual void OnClickConnectToBestCloudServer();
  virtual void OnClickConnectToRegion();
  virtual void OnClickPlayOffline();
  virtual void OnClickJoinRandomRoom();
  virtual void OnClickDisconnect();
  virtual void OnClickCreateWaitingRoom();

  // Rebuilds the rows: one per room, in the update's order, a repeated room only once.
  void UpdateRoomList(const std::vector<NetworkDiscoveryData>& rooms);

 private:
  void ShowConnectedView(bool connected);
  void ShowWaitingRoom(bool shown);

  std::map<std::string, Handle<UIRoomNetworkingEntry>> entries;
  std::map<int, std::string> regions;  // drop-down index -> region code
  std::vector<Subscription> subscriptions;
};

}  // namespace kelto
