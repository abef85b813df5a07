#pragma once
// The room vocabulary the game shares with its screens: custom-property keys, the room and
// player states stored under "St", room-list entries, and scene references by name.
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/engine/field_codec.h"

namespace kelto {

// Room custom properties, in the order they are published to the lobby.
namespace RoomKeys {
inline constexpr std::string_view RoomName = "R";      // title chosen by the creator
inline constexpr std::string_view MasterId = "Id";     // user id of the current master client
inline constexpr std::string_view MasterName = "P";    // nickname of the current master client
inline constexpr std::string_view Scene = "S";         // the match scene
inline constexpr std::string_view MatchMaking = "MM";  // made by matchmaking: hidden, never joined
inline constexpr std::string_view State = "St";        // RoomState byte
}  // namespace RoomKeys

// Player custom property.
namespace PlayerKeys {
inline constexpr std::string_view State = "St";  // PlayerState byte
}  // namespace PlayerKeys

enum class RoomState : uint8_t { Waiting = 0, Playing = 1 };
enum class PlayerState : uint8_t { NotReady = 0, Ready = 1 };

// One entry of the lobby's room list.
struct NetworkDiscoveryData {
  std::string name;        // the service's unique room name, used to join
  std::string roomName;    // "R"
  std::string playerId;    // "Id"
  std::string playerName;  // "P"
  std::string sceneName;   // "S"
  uint8_t state = 0;       // "St"
  int numPlayers = 0;
  int maxPlayers = 0;
};

// A scene referred to by its name.
struct SceneNameField {
  std::string sceneName;

  const std::string& SceneName() const { return sceneName; }
  void SetSceneName(std::string name) { sceneName = std::move(name); }
  bool IsSet() const { return !sceneName.empty(); }
  operator const std::string&() const { return sceneName; }  // NOLINT: reads as its name
};

// Level data writes a scene reference as the scene's name.
template <>
struct FieldCodec<SceneNameField> {
  static std::string_view TypeName() { return "scene"; }
  static void Read(const Value& v, SceneNameField& out, ReadContext& c) {
    FieldCodec<std::string>::Read(v, out.sceneName, c);
  }
};

}  // namespace kelto
