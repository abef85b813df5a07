#pragma once
// Two small panels: the matchmaking progress (the time matchmaking has run, and objects shown
// or hidden while it runs) and the service's statistics (round trip, players, rooms).
#include <string>
#include <vector>

#include "platform/engine/component.h"
#include "platform/engine/game_object.h"
#include "ui/lobby/ui_base.h"

namespace kelto {

class Text;

// "{0}" in `format` replaced by `value` (every occurrence).
std::string FormatWith(std::string format, const std::string& value);
// Whole seconds as "mm:ss", minutes 00..59 (an hour and more wraps round).
std::string MinutesSeconds(double seconds);
// A count with digit grouping and no decimals: 1234 -> "1,234".
std::string GroupedNumber(double value);

class UIRoomMatchMaking : public UIBase {
  KELTO_COMPONENT(UIRoomMatchMaking, UIBase)
 public:
  static void Describe(TypeBuilder<UIRoomMatchMaking>& type);

  std::string formatMatchMakingCount = "Matching...\n {0}";
  Handle<Text> textMatchMakingCount;
  std::vector<Handle<GameObject>> showingObjectsWhileMatchMaking;
  std::vector<Handle<GameObject>> hiddingObjectsWhileMatchMaking;

  void OnFrame() override;
};

class UIRoomStats : public Component {
  KELTO_COMPONENT(UIRoomStats, Component)
 public:
  static void Describe(TypeBuilder<UIRoomStats>& type);

  std::string formatPing = "{0} ms";
  std::string formatCountOfPlayers = "<color=green>ONLINE :</color> {0}";
  std::string formatCountOfPlayersInRoom = "<color=green>ONLINE :</color> {0}";
  std::string formatCountOfPlayersOnMaster = "<color=green>ONLINE :</color> {0}";
  std::string formatCountOfRooms = "<color=green>ROOM :</color> {0}";
  Handle<Text> textPing, textCountOfPlayers, textCountOfPlayersInRoom, textCountOfPlayersOnMaster,
      textCountOfRooms;

  void OnFrame() override;
};

}  // namespace kelto
