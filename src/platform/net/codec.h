#pragma once
// The binary codec shared by the client and the room server.
//
// A packet is a header ('K', 'N', protocol version) followed by messages, each a type byte, a
// length (unsigned LEB128) and a body of exactly that length. Every message type has one
// Serialize function (protocol.h) that both streams below run, so reading and writing cannot
// drift apart. Integers are little-endian, floats IEEE-754 and always finite.
//
// Reading never trusts the input: every length, count and nesting depth has a bound (Limits),
// every read is bounds-checked, a body must be consumed exactly, and a failure names what was
// being read and where. Writing checks the same bounds, so a peer never sends what its peers
// would reject.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/math.h"
#include "platform/net/net_value.h"

namespace kelto::net {

inline constexpr uint8_t kProtocolVersion = 3;
inline constexpr uint8_t kPacketMagic0 = 'K';
inline constexpr uint8_t kPacketMagic1 = 'N';
inline constexpr std::size_t kPacketHeaderBytes = 3;

namespace Limits {
inline constexpr std::size_t kPacketBytes = 1 << 20;     // one packet as received
inline constexpr std::size_t kMessageBytes = 512 << 10;  // one message body
inline constexpr std::size_t kMessagesPerPacket = 8192;
inline constexpr std::size_t kNameLength = 128;      // ids, names, keys, scene, template
inline constexpr std::size_t kStringLength = 65535;  // string values (save texts fit)
inline constexpr std::size_t kBytesLength = 65535;
inline constexpr std::size_t kTableEntries = 256;
inline constexpr std::size_t kArrayLength = 1024;
inline constexpr std::size_t kArguments = 32;      // remote-call arguments
inline constexpr int kDepth = 8;                   // nested tables and arrays
inline constexpr std::size_t kListEntries = 1000;  // room list entries, players
}  // namespace Limits

// Writes one message body. Every operation returns false (and records why) when a bound is
// exceeded; the message must then not be sent.
class WriteStream {
 public:
  static constexpr bool kReading = false;
  explicit WriteStream(std::vector<uint8_t>& out) : out(out) {}

  bool U8(const uint8_t& v);
  bool Bool(const bool& v);
  bool I16(const int16_t& v);
  bool I32(const int32_t& v);
  bool U32(const uint32_t& v);
  bool VarU32(const uint32_t& v, uint32_t max);
  bool F32(const float& v);
  bool F64(const double& v);
  bool Name(const std::string& v) { return Str(v, Limits::kNameLength, "name"); }
  bool Text(const std::string& v) { return Str(v, Limits::kStringLength, "string"); }
  bool Vector(const Vec3& v);
  bool Rotation(const Quat& v);
  bool Value(const NetValue& v) { return WriteValue(v, 0); }
  bool Table(const PropertyTable& v) { return WriteTable(v, 0); }
  bool Values(const std::vector<NetValue>& v, std::size_t max);
  bool Names(const std::vector<std::string>& v, std::size_t max);
  template <class T>
  bool Records(std::vector<T>& v, std::size_t max) {
    if (!Count(v.size(), max, "list")) return false;
    for (auto& item : v)
      if (!item.Serialize(*this)) return false;
    return true;
  }

  const std::string& Error() const { return error; }

 private:
  bool Str(const std::string& v, std::size_t max, std::string_view what);
  bool Count(std::size_t n, std::size_t max, std::string_view what);
  bool WriteValue(const NetValue& v, int depth);
  bool WriteTable(const PropertyTable& v, int depth);
  bool Fail(std::string message);
  void Raw(const void* p, std::size_t n);

  std::vector<uint8_t>& out;
  std::string error;
};

// Reads one message body; the first failure sticks and every later read fails too.
class ReadStream {
 public:
  static constexpr bool kReading = true;
  explicit ReadStream(std::span<const uint8_t> in) : in(in) {}

  bool U8(uint8_t& v);
  bool Bool(bool& v);
  bool I16(int16_t& v);
  bool I32(int32_t& v);
  bool U32(uint32_t& v);
  bool VarU32(uint32_t& v, uint32_t max);
  bool F32(float& v);
  bool F64(double& v);
  bool Name(std::string& v) { return Str(v, Limits::kNameLength, "name"); }
  bool Text(std::string& v) { return Str(v, Limits::kStringLength, "string"); }
  bool Vector(Vec3& v);
  bool Rotation(Quat& v);
  bool Value(NetValue& v) { return ReadValue(v, 0); }
  bool Table(PropertyTable& v) { return ReadTable(v, 0); }
  bool Values(std::vector<NetValue>& v, std::size_t max);
  bool Names(std::vector<std::string>& v, std::size_t max);
  template <class T>
  bool Records(std::vector<T>& v, std::size_t max) {
    uint32_t n = 0;
    if (!Count(n, max, "list")) return false;
    v.clear();
    for (uint32_t i = 0; i < n; ++i) {
      T item{};
      if (!item.Serialize(*this)) return false;
      v.push_back(std::move(item));
    }
    return true;
  }

  bool AtEnd() const { return pos == in.size(); }
  std::size_t Position() const { return pos; }
  const std::string& Error() const { return error; }
  bool Fail(std::string message);

 private:
  bool Str(std::string& v, std::size_t max, std::string_view what);
  bool Count(uint32_t& n, std::size_t max, std::string_view what);
  bool ReadValue(NetValue& v, int depth);
  bool ReadTable(PropertyTable& v, int depth);
  bool Need(std::size_t n, std::string_view what);

  std::span<const uint8_t> in;
  std::size_t pos = 0;
  std::string error;
};

// Packet framing. A PacketWriter appends framed messages to a buffer that starts with the
// header; PacketReader walks them.
class PacketWriter {
 public:
  PacketWriter() { Reset(); }
  void Reset();
  // Appends an already framed message (EncodeMessage's output).
  void AppendFramed(std::span<const uint8_t> framed);
  std::size_t Size() const { return bytes.size(); }
  std::size_t MessageCount() const { return messages; }
  bool Empty() const { return messages == 0; }
  // The packet as it stands, header included; valid until the next append or Reset.
  std::span<const uint8_t> Bytes() const { return bytes; }
  std::vector<uint8_t> Take();

 private:
  std::vector<uint8_t> bytes;
  std::size_t messages = 0;
};

enum class PacketError { None, Malformed, Version };

struct RawMessage {
  uint8_t type = 0;
  std::span<const uint8_t> body;
};

// Splits a packet into its messages without decoding the bodies. On failure `error` says why;
// a Version failure carries the version the sender speaks in `version`.
PacketError SplitPacket(std::span<const uint8_t> packet, std::vector<RawMessage>& out,
                        std::string& error, uint8_t* version = nullptr);

// Frames one body: type, length, body.
void FrameMessage(uint8_t type, std::span<const uint8_t> body, std::vector<uint8_t>& out);

}  // namespace kelto::net
