// libFuzzer target for the packet decoder, both directions. Whatever the decoder accepts must
// re-encode (the writer enforces the same bounds) and decode again to as many messages. The
// same bytes, read as a nickname, must come out clean: no control bytes, within the length,
// unchanged by a second cleaning, and still within the length with a uniqueness suffix.
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "platform/net/names.h"
#include "platform/net/protocol.h"

namespace {

template <class Message, class Decode>
void CheckRoundTrip(const std::vector<Message>& messages, Decode decode) {
  kelto::net::PacketWriter writer;
  for (auto& message : messages) {
    std::vector<uint8_t> framed;
    bool ok = std::visit([&](auto& m) { return kelto::net::EncodeMessage(m, framed); }, message);
    if (!ok) std::abort();  // accepted by the reader, refused by the writer
    writer.AppendFramed(framed);
  }
  std::vector<Message> again;
  std::string error;
  auto packet = writer.Take();
  if (decode(packet, again, error) != kelto::net::PacketError::None) std::abort();
  if (again.size() != messages.size()) std::abort();
}

std::size_t Characters(const std::string& s) {
  std::size_t n = 0;
  for (unsigned char ch : s) n += (ch & 0xc0) != 0x80;
  return n;
}

void CheckNickname(std::string_view raw) {
  std::string clean = kelto::net::SanitizeNickname(raw);
  for (unsigned char ch : clean)
    if (ch < 0x20 || ch == 0x7f) std::abort();
  if (clean.empty() || Characters(clean) > kelto::net::kNicknameLength) std::abort();
  if (kelto::net::SanitizeNickname(clean) != clean) std::abort();
  std::string unique =
      kelto::net::UniqueNickname(clean, [&](std::string_view name) { return name == clean; });
  if (Characters(unique) > kelto::net::kNicknameLength || unique == clean) std::abort();
  for (unsigned char ch : kelto::net::Printable(raw))
    if (ch < 0x20 || ch == 0x7f) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::span<const uint8_t> packet(data, size);
  std::string error;
  std::vector<kelto::net::ClientMessage> fromClient;
  if (kelto::net::DecodeClientPacket(packet, fromClient, error) == kelto::net::PacketError::None)
    CheckRoundTrip(fromClient, [](auto p, auto& out, auto& e) {
      return kelto::net::DecodeClientPacket(p, out, e);
    });
  std::vector<kelto::net::ServerMessage> fromServer;
  if (kelto::net::DecodeServerPacket(packet, fromServer, error) == kelto::net::PacketError::None)
    CheckRoundTrip(fromServer, [](auto p, auto& out, auto& e) {
      return kelto::net::DecodeServerPacket(p, out, e);
    });
  CheckNickname(std::string_view(reinterpret_cast<const char*>(data), size));
  return 0;
}
