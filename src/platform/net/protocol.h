#pragma once
// The messages between clients and the room server, each described once by its Serialize
// function (codec.h runs it for reading and for writing).
//
// Client to server messages never carry a sender: the server knows who sent a packet and stamps
// the actor number itself on everything it relays.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "platform/net/codec.h"
#include "platform/net/net_types.h"

namespace kelto::net {

template <class S, class E>
bool SerializeEnum(S& s, E& e, uint8_t maxValue) {
  uint8_t raw = uint8_t(e);
  if (!s.U8(raw)) return false;
  if constexpr (S::kReading) {
    if (raw > maxValue) return s.Fail("enumeration value out of range");
    e = E(raw);
  }
  return true;
}

// --- records used inside messages ---

struct WirePlayer {
  int32_t actor = 0;
  std::string nickname;
  std::string userId;  // empty when the room does not publish user ids
  PropertyTable properties;
  template <class S>
  bool Serialize(S& s) {
    return s.I32(actor) && s.Name(nickname) && s.Name(userId) && s.Table(properties);
  }
};

struct WireRoomInfo {
  std::string name;
  PropertyTable properties;  // the lobby-visible ones only
  int32_t playerCount = 0;
  uint8_t maxPlayers = 0;
  bool isOpen = true;
  template <class S>
  bool Serialize(S& s) {
    return s.Name(name) && s.Table(properties) && s.I32(playerCount) && s.U8(maxPlayers) &&
           s.Bool(isOpen);
  }
};

struct WireRoomOptions {
  uint8_t maxPlayers = 0;
  bool isOpen = true;
  bool isVisible = true;
  bool publishUserId = false;
  std::vector<std::string> lobbyProperties;
  PropertyTable customProperties;
  template <class S>
  bool Serialize(S& s) {
    return s.U8(maxPlayers) && s.Bool(isOpen) && s.Bool(isVisible) && s.Bool(publishUserId) &&
           s.Names(lobbyProperties, Limits::kTableEntries) && s.Table(customProperties);
  }
};

// --- client to server ---

// `userSecret` proves the user id: the one the server issued for it, or empty the first time.
struct HelloMsg {
  static constexpr uint8_t kType = 1;
  std::string appId, nickname, userId, userSecret;
  template <class S>
  bool Serialize(S& s) {
    return s.Name(appId) && s.Name(nickname) && s.Name(userId) && s.Name(userSecret);
  }
};
struct PingMsg {
  static constexpr uint8_t kType = 2;
  double clientTime = 0;
  template <class S>
  bool Serialize(S& s) {
    return s.F64(clientTime);
  }
};
struct JoinLobbyMsg {
  static constexpr uint8_t kType = 3;
  template <class S>
  bool Serialize(S&) {
    return true;
  }
};
struct LeaveLobbyMsg {
  static constexpr uint8_t kType = 4;
  template <class S>
  bool Serialize(S&) {
    return true;
  }
};
struct CreateRoomMsg {
  static constexpr uint8_t kType = 5;
  std::string name;  // empty: the server picks a unique one
  WireRoomOptions options;
  template <class S>
  bool Serialize(S& s) {
    return s.Name(name) && options.Serialize(s);
  }
};
struct JoinRoomMsg {
  static constexpr uint8_t kType = 6;
  std::string name;
  template <class S>
  bool Serialize(S& s) {
    return s.Name(name);
  }
};
struct JoinRandomMsg {
  static constexpr uint8_t kType = 7;
  PropertyTable filter;
  uint8_t expectedMaxPlayers = 0;  // 0: any capacity
  template <class S>
  bool Serialize(S& s) {
    return s.Table(filter) && s.U8(expectedMaxPlayers);
  }
};
struct LeaveRoomMsg {
  static constexpr uint8_t kType = 8;
  bool becomeInactive = false;
  template <class S>
  bool Serialize(S& s) {
    return s.Bool(becomeInactive);
  }
};
struct SetRoomPropsMsg {
  static constexpr uint8_t kType = 9;
  PropertyTable changes;
  template <class S>
  bool Serialize(S& s) {
    return s.Table(changes);
  }
};
struct SetPlayerPropsMsg {
  static constexpr uint8_t kType = 10;
  int32_t actor = 0;
  PropertyTable changes;
  template <class S>
  bool Serialize(S& s) {
    return s.I32(actor) && s.Table(changes);
  }
};
struct SetRoomFlagsMsg {
  static constexpr uint8_t kType = 11;
  bool isOpen = true;
  bool isVisible = true;
  template <class S>
  bool Serialize(S& s) {
    return s.Bool(isOpen) && s.Bool(isVisible);
  }
};
struct SetMasterMsg {
  static constexpr uint8_t kType = 12;
  int32_t actor = 0;
  template <class S>
  bool Serialize(S& s) {
    return s.I32(actor);
  }
};
struct LoadLevelMsg {
  static constexpr uint8_t kType = 13;
  std::string scene;
  template <class S>
  bool Serialize(S& s) {
    return s.Name(scene);
  }
};
struct InstantiateMsg {
  static constexpr uint8_t kType = 14;
  int32_t netId = 0;
  std::string templateName;
  Vec3 position{0, 0, 0};
  Quat rotation{1, 0, 0, 0};
  uint8_t group = 0;
  bool roomObject = false;
  std::vector<NetValue> data;
  template <class S>
  bool Serialize(S& s) {
    return s.I32(netId) && s.Name(templateName) && s.Vector(position) && s.Rotation(rotation) &&
           s.U8(group) && s.Bool(roomObject) && s.Values(data, Limits::kArguments);
  }
};
struct DestroyMsg {
  static constexpr uint8_t kType = 15;
  int32_t netId = 0;
  template <class S>
  bool Serialize(S& s) {
    return s.I32(netId);
  }
};
struct RpcMsg {
  static constexpr uint8_t kType = 16;
  int32_t netId = 0;
  std::string method;
  RpcTarget target = RpcTarget::All;
  int32_t targetActor = 0;  // for RpcTarget::Player
  std::vector<NetValue> args;
  template <class S>
  bool Serialize(S& s) {
    return s.I32(netId) && s.Name(method) && SerializeEnum(s, target, uint8_t(RpcTarget::Player)) &&
           s.I32(targetActor) && s.Values(args, Limits::kArguments);
  }
};
struct SetNicknameMsg {
  static constexpr uint8_t kType = 17;
  std::string nickname;
  template <class S>
  bool Serialize(S& s) {
    return s.Name(nickname);
  }
};
// Matchmaking in one request: join the oldest open room matching the filter, or, when none
// does, create one with `options` (a unique name from the server). The server answers each
// request before it reads the next, so players asking at once fill one room instead of each
// creating their own. The options' properties should hold the filter, so that the new room is
// found by the next request at once.
struct JoinOrCreateMsg {
  static constexpr uint8_t kType = 18;
  PropertyTable filter;
  uint8_t expectedMaxPlayers = 0;  // 0: any capacity
  WireRoomOptions options;
  template <class S>
  bool Serialize(S& s) {
    return s.Table(filter) && s.U8(expectedMaxPlayers) && options.Serialize(s);
  }
};

// --- server to client ---

// `userSecret` is set when the server bound the user id to a secret just now: the client keeps
// it and proves the id with it from then on.
struct WelcomeMsg {
  static constexpr uint8_t kType = 32;
  std::string region;
  std::string userSecret;
  template <class S>
  bool Serialize(S& s) {
    return s.Name(region) && s.Name(userSecret);
  }
};
// Sent just before the server closes a connection: why (refused, shutting down) and a text the
// client can show.
struct DisconnectNoticeMsg {
  static constexpr uint8_t kType = 33;
  DisconnectCause cause = DisconnectCause::Refused;
  std::string message;
  template <class S>
  bool Serialize(S& s) {
    return SerializeEnum(s, cause, uint8_t(DisconnectCause::TransportError)) && s.Text(message);
  }
};
struct PongMsg {
  static constexpr uint8_t kType = 34;
  double clientTime = 0;
  template <class S>
  bool Serialize(S& s) {
    return s.F64(clientTime);
  }
};
struct LobbyJoinedMsg {
  static constexpr uint8_t kType = 35;
  template <class S>
  bool Serialize(S&) {
    return true;
  }
};
struct RoomListMsg {
  static constexpr uint8_t kType = 36;
  std::vector<WireRoomInfo> rooms;
  template <class S>
  bool Serialize(S& s) {
    return s.Records(rooms, Limits::kListEntries);
  }
};
struct OpFailedMsg {
  static constexpr uint8_t kType = 37;
  RoomOp op = RoomOp::Create;
  int16_t code = 0;
  std::string message;
  template <class S>
  bool Serialize(S& s) {
    return SerializeEnum(s, op, uint8_t(RoomOp::Other)) && s.I16(code) && s.Text(message);
  }
};
struct JoinedRoomMsg {
  static constexpr uint8_t kType = 38;
  bool created = false;
  std::string name;
  int32_t localActor = 0;
  int32_t masterActor = 0;
  WireRoomOptions options;  // custom properties hold the room's current ones
  std::string scene;        // the room's current level, empty before the master loads one
  std::vector<WirePlayer> players;
  template <class S>
  bool Serialize(S& s) {
    return s.Bool(created) && s.Name(name) && s.I32(localActor) && s.I32(masterActor) &&
           options.Serialize(s) && s.Name(scene) && s.Records(players, Limits::kListEntries);
  }
};
struct PlayerJoinedMsg {
  static constexpr uint8_t kType = 39;
  WirePlayer player;
  template <class S>
  bool Serialize(S& s) {
    return player.Serialize(s);
  }
};
struct PlayerLeftMsg {
  static constexpr uint8_t kType = 40;
  int32_t actor = 0;
  template <class S>
  bool Serialize(S& s) {
    return s.I32(actor);
  }
};
struct RoomPropsChangedMsg {
  static constexpr uint8_t kType = 41;
  int32_t sender = 0;
  PropertyTable changes;
  template <class S>
  bool Serialize(S& s) {
    return s.I32(sender) && s.Table(changes);
  }
};
struct PlayerPropsChangedMsg {
  static constexpr uint8_t kType = 42;
  int32_t sender = 0;
  int32_t actor = 0;
  PropertyTable changes;
  template <class S>
  bool Serialize(S& s) {
    return s.I32(sender) && s.I32(actor) && s.Table(changes);
  }
};
struct RoomFlagsChangedMsg {
  static constexpr uint8_t kType = 43;
  bool isOpen = true;
  bool isVisible = true;
  template <class S>
  bool Serialize(S& s) {
    return s.Bool(isOpen) && s.Bool(isVisible);
  }
};
struct MasterChangedMsg {
  static constexpr uint8_t kType = 44;
  int32_t actor = 0;
  template <class S>
  bool Serialize(S& s) {
    return s.I32(actor);
  }
};
struct LevelLoadMsg {
  static constexpr uint8_t kType = 45;
  std::string scene;
  template <class S>
  bool Serialize(S& s) {
    return s.Name(scene);
  }
};
struct InstantiatedMsg {
  static constexpr uint8_t kType = 46;
  int32_t creator = 0;
  int32_t owner = 0;  // 0: the room
  InstantiateMsg object;
  template <class S>
  bool Serialize(S& s) {
    return s.I32(creator) && s.I32(owner) && object.Serialize(s);
  }
};
struct DestroyedMsg {
  static constexpr uint8_t kType = 47;
  int32_t sender = 0;
  int32_t netId = 0;
  template <class S>
  bool Serialize(S& s) {
    return s.I32(sender) && s.I32(netId);
  }
};
struct RpcCallMsg {
  static constexpr uint8_t kType = 48;
  int32_t sender = 0;
  int32_t netId = 0;
  std::string method;
  std::vector<NetValue> args;
  template <class S>
  bool Serialize(S& s) {
    return s.I32(sender) && s.I32(netId) && s.Name(method) && s.Values(args, Limits::kArguments);
  }
};
struct LeftRoomMsg {
  static constexpr uint8_t kType = 49;
  template <class S>
  bool Serialize(S&) {
    return true;
  }
};
struct AppStatsMsg {
  static constexpr uint8_t kType = 50;
  int32_t playersOnServer = 0, playersInRooms = 0, playersInLobby = 0, rooms = 0;
  template <class S>
  bool Serialize(S& s) {
    return s.I32(playersOnServer) && s.I32(playersInRooms) && s.I32(playersInLobby) && s.I32(rooms);
  }
};
struct NicknameChangedMsg {
  static constexpr uint8_t kType = 51;
  int32_t actor = 0;
  std::string nickname;
  template <class S>
  bool Serialize(S& s) {
    return s.I32(actor) && s.Name(nickname);
  }
};
// A room action the server refused (destruction, room object, level load...). For a refused
// creation the client removes its local copy.
struct DeniedMsg {
  static constexpr uint8_t kType = 52;
  RoomOp op = RoomOp::Other;
  int32_t netId = 0;
  std::string message;
  template <class S>
  bool Serialize(S& s) {
    return SerializeEnum(s, op, uint8_t(RoomOp::Other)) && s.I32(netId) && s.Text(message);
  }
};

using ClientMessage =
    std::variant<HelloMsg, PingMsg, JoinLobbyMsg, LeaveLobbyMsg, CreateRoomMsg, JoinRoomMsg,
                 JoinRandomMsg, LeaveRoomMsg, SetRoomPropsMsg, SetPlayerPropsMsg, SetRoomFlagsMsg,
                 SetMasterMsg, LoadLevelMsg, InstantiateMsg, DestroyMsg, RpcMsg, SetNicknameMsg,
                 JoinOrCreateMsg>;

using ServerMessage =
    std::variant<WelcomeMsg, DisconnectNoticeMsg, PongMsg, LobbyJoinedMsg, RoomListMsg, OpFailedMsg,
                 JoinedRoomMsg, PlayerJoinedMsg, PlayerLeftMsg, RoomPropsChangedMsg,
                 PlayerPropsChangedMsg, RoomFlagsChangedMsg, MasterChangedMsg, LevelLoadMsg,
                 InstantiatedMsg, DestroyedMsg, RpcCallMsg, LeftRoomMsg, AppStatsMsg,
                 NicknameChangedMsg, DeniedMsg>;

// Encodes one message framed for a packet; false (with `error`) when a bound is exceeded.
// (Serialize takes a mutable message for the reading side; writing never changes it.)
template <class M>
bool EncodeMessage(const M& message, std::vector<uint8_t>& framed, std::string* error = nullptr) {
  // The body is written to a per-thread scratch buffer first (its length leads the frame), so
  // a relay encoding thousands of calls a second allocates no body for each.
  thread_local std::vector<uint8_t> body;
  body.clear();
  WriteStream w(body);
  if (!const_cast<M&>(message).Serialize(w) || body.size() > Limits::kMessageBytes) {
    if (error) *error = w.Error().empty() ? "message too large" : w.Error();
    return false;
  }
  FrameMessage(M::kType, body, framed);
  return true;
}

// Decodes one message body of a packet into the matching alternative. False when the type is
// unknown for this direction or the body is malformed; `error` names the message and why.
bool DecodeClientMessage(const RawMessage& raw, ClientMessage& out, std::string& error);
bool DecodeServerMessage(const RawMessage& raw, ServerMessage& out, std::string& error);

// Splits and decodes a whole packet: all of it or nothing, so a bad packet changes no state.
PacketError DecodeClientPacket(std::span<const uint8_t> packet, std::vector<ClientMessage>& out,
                               std::string& error, uint8_t* version = nullptr);
PacketError DecodeServerPacket(std::span<const uint8_t> packet, std::vector<ServerMessage>& out,
                               std::string& error);

}  // namespace kelto::net
