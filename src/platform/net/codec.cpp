/*
 * Turns values into bytes and back, and packs message bodies into packets. Both streams apply the
 * same bounds and type tags, so a change to one side's layout needs the same change on the other.
 * Each keeps its first error, and a false result travels up through the nested calls. For sending,
 * a body is framed by FrameMessage and gathered by PacketWriter; on receipt SplitPacket cuts the
 * packet into body spans, which a ReadStream can then decode.
 */
#include "platform/net/codec.h"

#include <bit>
#include <cmath>
#include <cstring>

#include "platform/engine/strings.h"

namespace kelto::net {

// Multi-byte numbers are copied straight from and to memory, so on a big-endian machine the bytes
// would go out reversed.
static_assert(std::endian::native == std::endian::little, "the codec copies little-endian words");

// --- WriteStream ---

bool WriteStream::Fail(std::string message) {
  // Only the first message is kept, since later failures are mere consequences of it.
  if (error.empty()) error = std::move(message);
  return false;
}

void WriteStream::Raw(const void* p, std::size_t n) {
  auto* b = static_cast<const uint8_t*>(p);
  out.insert(out.end(), b, b + n);
}

bool WriteStream::U8(const uint8_t& v) {
  out.push_back(v);
  return true;
}
bool WriteStream::Bool(const bool& v) {
  // Writes exactly 0 or 1, the two bytes ReadStream::Bool accepts.
  return U8(v ? 1 : 0);
}
bool WriteStream::I16(const int16_t& v) {
  Raw(&v, 2);
  return true;
}
bool WriteStream::I32(const int32_t& v) {
  Raw(&v, 4);
  return true;
}
bool WriteStream::U32(const uint32_t& v) {
  Raw(&v, 4);
  return true;
}
// Seven bits go out at a time, lowest first, with the top bit set while more follow. 300 becomes
// 0xAC 0x02. The loop tests at its end so that 0 still yields one byte.
bool WriteStream::VarU32(const uint32_t& value, uint32_t max) {
  if (value > max) return Fail(Cat("count ", value, " exceeds ", max));
  uint32_t v = value;
  do {
    uint8_t byte = v & 0x7f;
    v >>= 7;
    out.push_back(byte | (v ? 0x80 : 0));
  } while (v);
  return true;
}
bool WriteStream::F32(const float& v) {
  if (!std::isfinite(v)) return Fail("float is not finite");
  Raw(&v, 4);
  return true;
}
bool WriteStream::F64(const double& v) {
  if (!std::isfinite(v)) return Fail("double is not finite");
  Raw(&v, 8);
  return true;
}
bool WriteStream::Vector(const Vec3& v) {
  return F32(v.x) && F32(v.y) && F32(v.z);
}
bool WriteStream::Rotation(const Quat& q) {
  return F32(q.x) && F32(q.y) && F32(q.z) && F32(q.w);
}

bool WriteStream::Str(const std::string& v, std::size_t max, std::string_view what) {
  // The size is in bytes, not characters. Checking it here also means the VarU32 call below cannot
  // fail, which is why its result is not looked at.
  if (v.size() > max) return Fail(Cat(what, " of ", v.size(), " bytes exceeds ", max));
  VarU32(uint32_t(v.size()), uint32_t(max));
  Raw(v.data(), v.size());
  return true;
}

bool WriteStream::Count(std::size_t n, std::size_t max, std::string_view what) {
  // Compared at full width before narrowing; a size of 2^32 + 1 would otherwise be cast to 1 and
  // pass.
  if (n > max) return Fail(Cat(what, " of ", n, " entries exceeds ", max));
  return VarU32(uint32_t(n), uint32_t(max));
}

bool WriteStream::Values(const std::vector<NetValue>& v, std::size_t max) {
  if (!Count(v.size(), max, "value list")) return false;
  // A failure part way leaves the earlier items in the output, so the caller must discard the
  // buffer's contents.
  for (auto& item : v)
    if (!WriteValue(item, 0)) return false;
  return true;
}

bool WriteStream::Names(const std::vector<std::string>& v, std::size_t max) {
  if (!Count(v.size(), max, "name list")) return false;
  for (auto& item : v)
    if (!Name(item)) return false;
  return true;
}

// The depth given is that of the table's values. A table inside a value arrives here already one
// level deeper, while a table written directly through Table() starts at 0.
bool WriteStream::WriteTable(const PropertyTable& t, int depth) {
  if (!Count(t.Size(), Limits::kTableEntries, "table")) return false;
  for (auto& [key, value] : t)
    if (!Str(key, Limits::kNameLength, "key") || !WriteValue(value, depth)) return false;
  return true;
}

bool WriteStream::WriteValue(const NetValue& v, int depth) {
  // Depths 0 to kDepth are accepted. With a limit of 8, a plain value may sit inside eight nested
  // arrays; a ninth array around it fails.
  if (depth > Limits::kDepth) return Fail(Cat("values nested deeper than ", Limits::kDepth));
  // The tag precedes the payload, and even Null takes this one byte. ReadStream::Count relies on
  // no entry being empty.
  U8(uint8_t(v.Type()));
  switch (v.Type()) {
    case NetType::Null: return true;
    case NetType::Byte: return U8(*v.As<uint8_t>());
    case NetType::Bool: return Bool(*v.As<bool>());
    case NetType::Int: return I32(*v.As<int32_t>());
    case NetType::Float: return F32(*v.As<float>());
    case NetType::String: return Text(*v.As<std::string>());
    case NetType::Vector3: return Vector(*v.As<Vec3>());
    case NetType::Rotation: return Rotation(*v.As<Quat>());
    case NetType::Bytes: {
      auto& b = *v.As<ByteArray>();
      if (b.size() > Limits::kBytesLength)
        return Fail(Cat("byte array of ", b.size(), " bytes exceeds ", Limits::kBytesLength));
      VarU32(uint32_t(b.size()), uint32_t(Limits::kBytesLength));
      Raw(b.data(), b.size());
      return true;
    }
    case NetType::Table: return WriteTable(*v.As<PropertyTable>(), depth + 1);
    case NetType::Array: {
      auto& a = *v.As<NetArray>();
      if (!Count(a.size(), Limits::kArrayLength, "array")) return false;
      for (auto& item : a)
        if (!WriteValue(item, depth + 1)) return false;
      return true;
    }
  }
  // Reached only when the type matches none of the cases.
  return Fail("unknown value type");
}

// --- ReadStream ---

bool ReadStream::Fail(std::string message) {
  // The innermost reader fails first, so its cause and position are kept, and the wider messages
  // its callers add on the way out are dropped.
  if (error.empty()) error = Cat(message, " at byte ", pos);
  return false;
}

bool ReadStream::Need(std::size_t n, std::string_view what) {
  // This check makes a failure stick: once an error is recorded, reads fail even where enough
  // bytes remain.
  if (!error.empty()) return false;
  // Since pos never passes the end, the subtraction cannot wrap, whereas pos + n could for a huge
  // n.
  if (in.size() - pos < n) return Fail(Cat("truncated ", what));
  return true;
}

bool ReadStream::U8(uint8_t& v) {
  if (!Need(1, "byte")) return false;
  v = in[pos++];
  return true;
}
bool ReadStream::Bool(bool& v) {
  uint8_t b = 0;
  if (!U8(b)) return false;
  if (b > 1) return Fail(Cat("bool holds ", int(b)));
  v = b == 1;
  return true;
}
bool ReadStream::I16(int16_t& v) {
  if (!Need(2, "int16")) return false;
  // Copied with memcpy because the position in the buffer need not be aligned for the type.
  std::memcpy(&v, in.data() + pos, 2);
  pos += 2;
  return true;
}
bool ReadStream::I32(int32_t& v) {
  if (!Need(4, "int")) return false;
  std::memcpy(&v, in.data() + pos, 4);
  pos += 4;
  return true;
}
bool ReadStream::U32(uint32_t& v) {
  if (!Need(4, "uint")) return false;
  std::memcpy(&v, in.data() + pos, 4);
  pos += 4;
  return true;
}
bool ReadStream::VarU32(uint32_t& v, uint32_t max) {
  // The sum is 64 bits wide because five groups of seven bits can reach 35 bits; in 32 bits an
  // oversized value could lose its top and slip under max.
  uint64_t value = 0;
  for (int shift = 0;; shift += 7) {
    // A shift of 28 is the fifth byte, the most a 32-bit value needs. A sixth is refused, which
    // also ends the loop on a run of continuation bytes.
    if (shift > 28) return Fail("overlong length");
    uint8_t byte = 0;
    if (!U8(byte)) return false;
    // 0xAC 0x02 gives 0x2C, which is 44, plus 2 << 7, which is 256: 300 in all.
    value |= uint64_t(byte & 0x7f) << shift;
    if (!(byte & 0x80)) break;
  }
  if (value > max) return Fail(Cat("count ", value, " exceeds ", max));
  v = uint32_t(value);
  return true;
}
bool ReadStream::F32(float& v) {
  if (!Need(4, "float")) return false;
  std::memcpy(&v, in.data() + pos, 4);
  // Tested before pos moves, so the error names the byte where the number starts. The output
  // already holds the rejected value, so callers must heed the result.
  if (!std::isfinite(v)) return Fail("float is not finite");
  pos += 4;
  return true;
}
bool ReadStream::F64(double& v) {
  if (!Need(8, "double")) return false;
  std::memcpy(&v, in.data() + pos, 8);
  if (!std::isfinite(v)) return Fail("double is not finite");
  pos += 8;
  return true;
}
bool ReadStream::Vector(Vec3& v) {
  return F32(v.x) && F32(v.y) && F32(v.z);
}
bool ReadStream::Rotation(Quat& q) {
  return F32(q.x) && F32(q.y) && F32(q.z) && F32(q.w);
}

bool ReadStream::Str(std::string& v, std::size_t max, std::string_view what) {
  uint32_t n = 0;
  if (!VarU32(n, uint32_t(max))) return Fail(Cat("bad ", what, " length"));
  // The claimed length is checked against the bytes actually left before the string is allocated.
  if (!Need(n, what)) return false;
  v.assign(reinterpret_cast<const char*>(in.data() + pos), n);
  pos += n;
  return true;
}

bool ReadStream::Count(uint32_t& n, std::size_t max, std::string_view what) {
  if (!VarU32(n, uint32_t(max))) return Fail(Cat("bad ", what, " size"));
  // Every entry takes at least one byte, so a count beyond the remaining input is a lie.
  if (n > in.size() - pos) return Fail(Cat(what, " of ", n, " entries overruns the message"));
  return true;
}

bool ReadStream::Values(std::vector<NetValue>& v, std::size_t max) {
  uint32_t n = 0;
  if (!Count(n, max, "value list")) return false;
  v.clear();
  // Count has limited n by both max and the remaining input, so a short message cannot force a
  // large reservation.
  v.reserve(n);
  for (uint32_t i = 0; i < n; ++i) {
    NetValue item;
    if (!ReadValue(item, 0)) return false;
    v.push_back(std::move(item));
  }
  return true;
}

bool ReadStream::Names(std::vector<std::string>& v, std::size_t max) {
  uint32_t n = 0;
  if (!Count(n, max, "name list")) return false;
  v.clear();
  for (uint32_t i = 0; i < n; ++i) {
    std::string item;
    if (!Name(item)) return false;
    v.push_back(std::move(item));
  }
  return true;
}

bool ReadStream::ReadTable(PropertyTable& t, int depth) {
  uint32_t n = 0;
  if (!Count(n, Limits::kTableEntries, "table")) return false;
  t = PropertyTable();
  for (uint32_t i = 0; i < n; ++i) {
    std::string key;
    NetValue value;
    if (!Str(key, Limits::kNameLength, "key") || !ReadValue(value, depth)) return false;
    // Keys must be unique, as a second Set on the same key would make the result depend on entry
    // order.
    if (t.Contains(key)) return Fail(Cat("duplicate key \"", key, "\""));
    t.Set(std::move(key), std::move(value));
  }
  return true;
}

bool ReadStream::ReadValue(NetValue& v, int depth) {
  // Tested before the tag is read; this is what bounds the recursion through ReadTable and nested
  // arrays on hostile input.
  if (depth > Limits::kDepth) return Fail(Cat("values nested deeper than ", Limits::kDepth));
  uint8_t tag = 0;
  if (!U8(tag)) return false;
  // A tag with no matching case leaves the switch and fails at the end of the function.
  switch (NetType(tag)) {
    case NetType::Null: v = NetValue(); return true;
    // Here and below the payload is read into a local first, so v is left untouched when the read
    // fails.
    case NetType::Byte: {
      uint8_t x = 0;
      if (!U8(x)) return false;
      v = NetValue(x);
      return true;
    }
    case NetType::Bool: {
      bool x = false;
      if (!Bool(x)) return false;
      v = NetValue(x);
      return true;
    }
    case NetType::Int: {
      int32_t x = 0;
      if (!I32(x)) return false;
      v = NetValue(x);
      return true;
    }
    case NetType::Float: {
      float x = 0;
      if (!F32(x)) return false;
      v = NetValue(x);
      return true;
    }
    case NetType::String: {
      std::string x;
      if (!Text(x)) return false;
      v = NetValue(std::move(x));
      return true;
    }
    case NetType::Vector3: {
      Vec3 x{};
      if (!Vector(x)) return false;
      v = NetValue(x);
      return true;
    }
    case NetType::Rotation: {
      Quat x = QuatIdentity;
      if (!Rotation(x)) return false;
      v = NetValue(x);
      return true;
    }
    case NetType::Bytes: {
      uint32_t n = 0;
      if (!VarU32(n, uint32_t(Limits::kBytesLength))) return Fail("bad byte array length");
      // Must come before the iterators are formed, as in.begin() + pos + n would otherwise point
      // past the input.
      if (!Need(n, "byte array")) return false;
      v = NetValue(ByteArray(in.begin() + pos, in.begin() + pos + n));
      pos += n;
      return true;
    }
    case NetType::Table: {
      PropertyTable t;
      if (!ReadTable(t, depth + 1)) return false;
      v = NetValue(std::move(t));
      return true;
    }
    case NetType::Array: {
      uint32_t n = 0;
      if (!Count(n, Limits::kArrayLength, "array")) return false;
      NetArray a;
      a.reserve(n);
      for (uint32_t i = 0; i < n; ++i) {
        NetValue item;
        if (!ReadValue(item, depth + 1)) return false;
        a.push_back(std::move(item));
      }
      v = NetValue(std::move(a));
      return true;
    }
  }
  return Fail(Cat("unknown value type ", int(tag)));
}

// --- packets ---

void PacketWriter::Reset() {
  // The buffer never lacks its header, so Size() is 3 when Empty() is true.
  bytes.clear();
  bytes.push_back(kPacketMagic0);
  bytes.push_back(kPacketMagic1);
  bytes.push_back(kProtocolVersion);
  messages = 0;
}

// No limit is applied here. SplitPacket refuses a packet beyond kPacketBytes or
// kMessagesPerPacket, so whoever fills the writer has to watch Size() and MessageCount().
void PacketWriter::AppendFramed(std::span<const uint8_t> framed) {
  bytes.insert(bytes.end(), framed.begin(), framed.end());
  ++messages;
}

std::vector<uint8_t> PacketWriter::Take() {
  std::vector<uint8_t> out = std::move(bytes);
  // Puts the header back after the move, leaving the writer ready for the next packet.
  Reset();
  return out;
}

// The body must already be within kMessageBytes, because the result of writing the length is not
// examined. A 300-byte body becomes 303 bytes: the type, two length bytes and the body.
void FrameMessage(uint8_t type, std::span<const uint8_t> body, std::vector<uint8_t>& out) {
  out.push_back(type);
  WriteStream w(out);
  w.VarU32(uint32_t(body.size()), uint32_t(Limits::kMessageBytes));
  out.insert(out.end(), body.begin(), body.end());
}

// The bodies returned are views into the packet, so its bytes must outlive them. After a failure
// the list is empty, and a packet with only a header succeeds with no messages.
PacketError SplitPacket(std::span<const uint8_t> packet, std::vector<RawMessage>& out,
                        std::string& error, uint8_t* version) {
  out.clear();
  if (packet.size() > Limits::kPacketBytes) {
    error = Cat("packet of ", packet.size(), " bytes exceeds ", Limits::kPacketBytes);
    return PacketError::Malformed;
  }
  if (packet.size() < kPacketHeaderBytes || packet[0] != kPacketMagic0 ||
      packet[1] != kPacketMagic1) {
    error = "not a Kelto packet (bad header)";
    return PacketError::Malformed;
  }
  // Filled in before the comparison, so the caller learns the sender's version on a mismatch too.
  if (version) *version = packet[2];
  if (packet[2] != kProtocolVersion) {
    error =
        Cat("protocol version ", int(packet[2]), " (this peer speaks ", int(kProtocolVersion), ")");
    return PacketError::Version;
  }
  ReadStream r(packet.subspan(kPacketHeaderBytes));
  // Index in the packet at which the current reader begins; r.Position() counts from there.
  std::size_t offset = kPacketHeaderBytes;
  while (!r.AtEnd()) {
    if (out.size() == Limits::kMessagesPerPacket) {
      error = Cat("more than ", Limits::kMessagesPerPacket, " messages in one packet");
      out.clear();
      return PacketError::Malformed;
    }
    uint8_t type = 0;
    uint32_t length = 0;
    if (!r.U8(type) || !r.VarU32(length, uint32_t(Limits::kMessageBytes))) {
      error = Cat("bad message frame: ", r.Error());
      out.clear();
      return PacketError::Malformed;
    }
    // For a first message with a two-byte body, offset is 3 and type and length take two bytes, so
    // start is 5 and the next offset is 7.
    std::size_t start = offset + r.Position();
    if (packet.size() - start < length) {
      error = Cat("message of type ", int(type), " claims ", length, " bytes, ",
                  packet.size() - start, " remain");
      out.clear();
      return PacketError::Malformed;
    }
    out.push_back({type, packet.subspan(start, length)});
    // The body is stepped over by starting a new reader behind it. Its position restarts at 0, so
    // offset has to move along with it.
    r = ReadStream(packet.subspan(start + length));
    offset = start + length;
  }
  return PacketError::None;
}

}  // namespace kelto::net
