#pragma once
// Small shared vocabulary of the networking service: who a remote call goes to, why a
// connection ended, which room request failed and why, and how network ids are laid out.
#include <cstdint>
#include <string_view>

namespace kelto {

// Receivers of a remote call. All and AllBuffered run the sender's own copy at once, before the
// call returns; the buffered variants are also kept by the room for players who join later
// (until the object is destroyed). Player goes to one actor.
enum class RpcTarget : uint8_t {
  All = 0,
  Others = 1,
  MasterClient = 2,
  AllBuffered = 3,
  OthersBuffered = 4,
  Player = 5,
};

enum class DisconnectCause : uint8_t {
  None = 0,
  ClientRequest = 1,   // this client asked to disconnect
  Timeout = 2,         // the other side stopped answering
  ServerShutdown = 3,  // the server is stopping
  Refused = 4,         // wrong application id or protocol version, server full
  TransportError = 5,  // could not reach the server, or the socket failed
};
// The name a screen shows for a cause ("ServerTimeout", "DisconnectByServerShutdown"...).
std::string_view DisconnectCauseName(DisconnectCause cause);

// Which room request a failure answers.
enum class RoomOp : uint8_t { Create = 0, Join = 1, JoinRandom = 2, Other = 3 };

// Failure codes of room requests (short, as the screens show them).
namespace RoomError {
inline constexpr int16_t Full = 32765;
inline constexpr int16_t Closed = 32764;
inline constexpr int16_t NotFound = 32758;
inline constexpr int16_t NoMatch = 32760;
inline constexpr int16_t NameTaken = 32766;
inline constexpr int16_t InvalidRequest = 32762;
inline constexpr int16_t NotAllowed = 32761;
}  // namespace RoomError

// Network ids. 1..999 are fixed scene ids: objects that exist on every peer because the scene
// holds them (the room manager uses 999). Every networked creation takes an id from its
// creator's own block, actor * kViewIdsPerActor + 1.. — so ids are unique in the room without a
// round trip, and a creation can return its object at once.
namespace NetIds {
inline constexpr int32_t kMaxSceneId = 999;
inline constexpr int32_t kViewIdsPerActor = 1'000'000;
inline constexpr int32_t kMaxActor = 2146;  // the last whole block below INT32_MAX
inline constexpr int32_t ActorOf(int32_t netId) {
  return netId / kViewIdsPerActor;
}
inline constexpr bool IsSceneId(int32_t netId) {
  return netId >= 1 && netId <= kMaxSceneId;
}
}  // namespace NetIds

}  // namespace kelto
