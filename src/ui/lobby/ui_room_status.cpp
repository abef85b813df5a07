/*
 * Formats figures and writes them into labels every frame, reading the room network manager for
 * matchmaking and the network client for statistics. Both panels run a value through a number
 * formatter and then through FormatWith, which places it in the label's format string. Neither
 * panel stores the figures, so a label follows its source on the next frame.
 */
#include "ui/lobby/ui_room_status.h"

#include <cmath>

#include "network/simple_room_network_manager.h"
#include "platform/engine/world.h"
#include "platform/net/network_client.h"
#include "platform/ui/graphic.h"

namespace kelto {

std::string FormatWith(std::string format, const std::string& value) {
  // The search resumes after the inserted value, so a value that itself contains "{0}" is not
  // expanded again and the loop ends. "{0} ms" with "45" becomes "45 ms", and the next search
  // starts at position 2.
  for (std::size_t at = format.find("{0}"); at != std::string::npos;
       at = format.find("{0}", at + value.size()))
    format.replace(at, 3, value);
  return format;
}

std::string MinutesSeconds(double seconds) {
  // Fractions are cut off and negative times count as 0. 59.9 gives "00:59"; 3725 is 62 minutes
  // and 5 seconds, which wraps to "02:05".
  long long whole = seconds > 0 ? static_cast<long long>(seconds) : 0;
  int minutes = int((whole / 60) % 60), rest = int(whole % 60);
  char text[8];
  std::snprintf(text, sizeof text, "%02d:%02d", minutes, rest);
  return text;
}

std::string GroupedNumber(double value) {
  long long whole = std::llround(value);
  std::string digits = std::to_string(whole < 0 ? -whole : whole);
  std::string out;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    // A comma goes in where the digits still to come form whole groups of three. "1234567" gets
    // one before the 2, with six left, and one before the 5, with three left.
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  // The sign is added after grouping so that it is not counted as a digit: -123 stays "-123".
  return whole < 0 ? "-" + out : out;
}

void UIRoomMatchMaking::Describe(TypeBuilder<UIRoomMatchMaking>& type) {
  type.Field("formatMatchMakingCount", &UIRoomMatchMaking::formatMatchMakingCount)
      .Field("textMatchMakingCount", &UIRoomMatchMaking::textMatchMakingCount)
      .Field("showingObjectsWhileMatchMaking", &UIRoomMatchMaking::showingObjectsWhileMatchMaking)
      .Field("hiddingObjectsWhileMatchMaking", &UIRoomMatchMaking::hiddingObjectsWhileMatchMaking);
}

void UIRoomMatchMaking::OnFrame() {
  const SimpleRoomNetworkManager* manager = SimpleRoomNetworkManager::Singleton();
  bool matching = manager && manager->isMatchMaking;
  if (Text* text = textMatchMakingCount.Get()) {
    // Both times must come from the same clock for the difference to mean anything. While nothing
    // is matching, the label shows "00:00".
    double since = matching ? manager->DeadlineNow() - manager->startMatchMakingTime : 0;
    text->Content = FormatWith(formatMatchMakingCount, MinutesSeconds(since));
  }
  for (const Handle<GameObject>& o : showingObjectsWhileMatchMaking)
    if (GameObject* object = o.Get()) object->SetActive(matching);
  // Runs after the list above, so an object in both lists ends up following this one.
  for (const Handle<GameObject>& o : hiddingObjectsWhileMatchMaking)
    if (GameObject* object = o.Get()) object->SetActive(!matching);
}

void UIRoomStats::Describe(TypeBuilder<UIRoomStats>& type) {
  type.Field("formatPing", &UIRoomStats::formatPing)
      .Field("formatCountOfPlayers", &UIRoomStats::formatCountOfPlayers)
      .Field("formatCountOfPlayersInRoom", &UIRoomStats::formatCountOfPlayersInRoom)
      .Field("formatCountOfPlayersOnMaster", &UIRoomStats::formatCountOfPlayersOnMaster)
      .Field("formatCountOfRooms", &UIRoomStats::formatCountOfRooms)
      .Field("textPing", &UIRoomStats::textPing)
      .Field("textCountOfPlayers", &UIRoomStats::textCountOfPlayers)
      .Field("textCountOfPlayersInRoom", &UIRoomStats::textCountOfPlayersInRoom)
      .Field("textCountOfPlayersOnMaster", &UIRoomStats::textCountOfPlayersOnMaster)
      .Field("textCountOfRooms", &UIRoomStats::textCountOfRooms);
}

void UIRoomStats::OnFrame() {
  const NetworkStats& stats = NetworkClient::Of(GetWorld()).Stats();
  // Each row pairs a label with its format and figure. Pointers avoid copying the handles and
  // strings every frame, and the counts become doubles to share one formatter.
  const std::pair<const Handle<Text>*, std::pair<const std::string*, double>> lines[] = {
      {&textPing, {&formatPing, stats.roundTripMs}},
      {&textCountOfPlayers, {&formatCountOfPlayers, stats.playersOnServer}},
      {&textCountOfPlayersInRoom, {&formatCountOfPlayersInRoom, stats.playersInRooms}},
      {&textCountOfPlayersOnMaster, {&formatCountOfPlayersOnMaster, stats.playersOnMaster}},
      {&textCountOfRooms, {&formatCountOfRooms, stats.rooms}}};
  for (const auto& [text, line] : lines)
    if (Text* t = text->Get()) t->Content = FormatWith(*line.first, GroupedNumber(line.second));
}

}  // namespace kelto
