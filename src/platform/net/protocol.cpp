/*
 * Turns received packets into typed messages, and disconnect causes into text. A packet is split
 * into raw messages, each type number is matched against the alternatives of the client or server
 * variant, and the matching struct's Serialize reads the body. A failure at any of these steps
 * stops the decoding and passes an error text back to the caller.
 */
#include "platform/net/protocol.h"

#include "platform/engine/strings.h"

namespace kelto {

std::string_view DisconnectCauseName(DisconnectCause cause) {
  switch (cause) {
    case DisconnectCause::None: return "None";
    case DisconnectCause::ClientRequest: return "DisconnectByClientLogic";
    case DisconnectCause::Timeout: return "ServerTimeout";
    case DisconnectCause::ServerShutdown: return "DisconnectByServerShutdown";
    case DisconnectCause::Refused: return "DisconnectByServerRefused";
    case DisconnectCause::TransportError: return "ExceptionOnConnect";
  }
  // Reached only by a value outside the enumerators, such as one cast from an integer.
  return "Unknown";
}

}  // namespace kelto

namespace kelto::net {
namespace {

// Reads into a local message and moves it to out only after both checks pass, so a failed decode
// leaves out untouched.
template <class M, class Variant>
bool DecodeBody(const RawMessage& raw, Variant& out, std::string& error) {
  M message{};
  ReadStream r(raw.body);
  if (!message.Serialize(r)) {
    error = Cat("message ", int(M::kType), ": ", r.Error());
    return false;
  }
  // A body must be used up exactly. JoinLobbyMsg (type 3) reads nothing, so a 2-byte body fails
  // with "message 3: 2 unread bytes after the body".
  if (!r.AtEnd()) {
    error = Cat("message ", int(M::kType), ": ", raw.body.size() - r.Position(),
                " unread bytes after the body");
    return false;
  }
  out = std::move(message);
  return true;
}

// Finds the alternative whose kType matches, by index (a plain recursion: clang 14, which builds
// the fuzz target, cannot compile the equivalent fold over a lambda).
template <class Variant, std::size_t I = 0>
bool DecodeAny(const RawMessage& raw, Variant& out, std::string& error) {
  // Ends the recursion once every alternative was tried. Type 32 given to DecodeClientMessage
  // lands here, as it exists only in ServerMessage.
  if constexpr (I == std::variant_size_v<Variant>) {
    error = Cat("unknown message type ", int(raw.type));
    return false;
  } else {
    using M = std::variant_alternative_t<I, Variant>;
    if (M::kType == raw.type) return DecodeBody<M>(raw, out, error);
    return DecodeAny<Variant, I + 1>(raw, out, error);
  }
}

template <class Variant>
PacketError DecodePacket(std::span<const uint8_t> packet, std::vector<Variant>& out,
                         std::string& error, uint8_t* version) {
  out.clear();
  std::vector<RawMessage> raw;
  PacketError split = SplitPacket(packet, raw, error, version);
  // Split errors keep their own PacketError value, while a bad body or unknown type below becomes
  // Malformed.
  if (split != PacketError::None) return split;
  out.reserve(raw.size());
  for (auto& message : raw) {
    Variant decoded;
    if (!DecodeAny(message, decoded, error)) {
      // Drops the messages already decoded, so a packet whose third message is bad yields none of
      // the first two.
      out.clear();
      return PacketError::Malformed;
    }
    out.push_back(std::move(decoded));
  }
  return PacketError::None;
}

}  // namespace

bool DecodeClientMessage(const RawMessage& raw, ClientMessage& out, std::string& error) {
  return DecodeAny(raw, out, error);
}
bool DecodeServerMessage(const RawMessage& raw, ServerMessage& out, std::string& error) {
  return DecodeAny(raw, out, error);
}

PacketError DecodeClientPacket(std::span<const uint8_t> packet, std::vector<ClientMessage>& out,
                               std::string& error, uint8_t* version) {
  return DecodePacket(packet, out, error, version);
}
PacketError DecodeServerPacket(std::span<const uint8_t> packet, std::vector<ServerMessage>& out,
                               std::string& error) {
  return DecodePacket(packet, out, error, nullptr);
}

}  // namespace kelto::net
