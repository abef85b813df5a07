#include "paced_acks.h"

#include <enet/enet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <memory>
#include <vector>

namespace kelto::bench {
namespace {

constexpr uint16_t kPeerIdMask =
    uint16_t(~(ENET_PROTOCOL_HEADER_FLAG_MASK | ENET_PROTOCOL_HEADER_SESSION_MASK) & 0xFFFF);
// The header of a datagram without a sent time: the peer field alone.
constexpr std::size_t kShortHeader = sizeof(enet_uint16);

std::atomic<uint64_t> heldCount{0}, releasedCount{0};

// One datagram, one system call, as ENet sends: bytes sent, 0 when the kernel would block.
int SendDatagram(int socket, const ENetAddress& address, const ENetBuffer* buffers,
                 std::size_t count) {
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(address.port);
  to.sin_addr.s_addr = address.host;
  msghdr header{};
  header.msg_name = &to;
  header.msg_namelen = sizeof to;
  static_assert(sizeof(ENetBuffer) == sizeof(iovec));
  header.msg_iov = reinterpret_cast<iovec*>(const_cast<ENetBuffer*>(buffers));
  header.msg_iovlen = count;
  ssize_t sent = sendmsg(socket, &header, MSG_NOSIGNAL);
  if (sent < 0) return errno == EWOULDBLOCK || errno == EAGAIN ? 0 : -1;
  return int(sent);
}

// The peer field of a datagram of acknowledgements alone (no sent time, not compressed, every
// command an acknowledgement), or -1 for any other datagram.
int AckOnlyPeerField(const std::vector<uint8_t>& bytes) {
  if (bytes.size() <= kShortHeader) return -1;
  uint16_t field = uint16_t(bytes[0] << 8 | bytes[1]);
  if (field & ENET_PROTOCOL_HEADER_FLAG_MASK) return -1;
  if ((field & kPeerIdMask) == ENET_PROTOCOL_MAXIMUM_PEER_ID) return -1;  // not connected yet
  std::size_t at = kShortHeader;
  while (at < bytes.size()) {
    if (at + sizeof(ENetProtocolAcknowledge) > bytes.size()) return -1;
    if ((bytes[at] & ENET_PROTOCOL_COMMAND_MASK) != ENET_PROTOCOL_COMMAND_ACKNOWLEDGE) return -1;
    at += sizeof(ENetProtocolAcknowledge);
  }
  return field;
}

struct Pacer {
  int socket = -1;
  struct Held {
    std::vector<uint8_t> bytes;  // the peer field, then the acknowledgements
    ENetAddress address{};
  };
  std::vector<Held> byPeer = std::vector<Held>(ENET_PROTOCOL_MAXIMUM_PEER_ID + 1);
  std::vector<uint8_t> scratch;

  void Release(Held& held) {
    if (held.bytes.empty()) return;
    ENetBuffer buffer{held.bytes.data(), held.bytes.size()};
    SendDatagram(socket, held.address, &buffer, 1);  // a lost one is resent by the server
    ++releasedCount;
    held.bytes.clear();
  }

  // Holds the datagram when it carries acknowledgements alone; false to send it as it is.
  bool Hold(const ENetAddress& address, const ENetBuffer* buffers, std::size_t count) {
    scratch.clear();
    for (std::size_t i = 0; i < count; ++i) {
      auto* data = static_cast<const uint8_t*>(buffers[i].data);
      scratch.insert(scratch.end(), data, data + buffers[i].dataLength);
    }
    int field = AckOnlyPeerField(scratch);
    if (field < 0) return false;
    Held& held = byPeer[std::size_t(field & kPeerIdMask)];
    // A new session or another address, or more than one datagram takes: what is held goes.
    bool sameLink = !held.bytes.empty() && held.bytes[0] == scratch[0] &&
                    held.bytes[1] == scratch[1] && held.address.host == address.host &&
                    held.address.port == address.port;
    if (!held.bytes.empty() &&
        (!sameLink || held.bytes.size() + scratch.size() - kShortHeader > ENET_HOST_DEFAULT_MTU))
      Release(held);
    if (held.bytes.empty()) {
      held.bytes.assign(scratch.begin(), scratch.end());
      held.address = address;
    } else {
      held.bytes.insert(held.bytes.end(), scratch.begin() + kShortHeader, scratch.end());
    }
    ++heldCount;
    return true;
  }

  void ReleaseAll() {
    for (auto& held : byPeer) Release(held);
  }
};

thread_local std::unique_ptr<Pacer> current;

}  // namespace

void PaceAcks(int socket) {
  UnpaceAcks();
  current = std::make_unique<Pacer>();
  current->socket = socket;
}

void UnpaceAcks() {
  if (!current) return;
  current->ReleaseAll();
  current.reset();
}

void ReleaseAcks(uint16_t outgoingPeerId) {
  if (current && outgoingPeerId <= ENET_PROTOCOL_MAXIMUM_PEER_ID)
    current->Release(current->byPeer[outgoingPeerId]);
}

PacedCounts PacedAckCounts() {
  return {heldCount.load(), releasedCount.load()};
}

}  // namespace kelto::bench

// ENet's send call, as the program's own: the library calls it for every datagram.
extern "C" int enet_socket_send(ENetSocket socket, const ENetAddress* address,
                                const ENetBuffer* buffers, size_t bufferCount) {
  using namespace kelto::bench;
  if (current && current->socket == socket && address &&
      current->Hold(*address, buffers, bufferCount)) {
    std::size_t total = 0;
    for (std::size_t i = 0; i < bufferCount; ++i) total += buffers[i].dataLength;
    return int(total);
  }
  if (!address) {
    msghdr header{};
    header.msg_iov = reinterpret_cast<iovec*>(const_cast<ENetBuffer*>(buffers));
    header.msg_iovlen = bufferCount;
    ssize_t sent = sendmsg(socket, &header, MSG_NOSIGNAL);
    if (sent < 0) return errno == EWOULDBLOCK || errno == EAGAIN ? 0 : -1;
    return int(sent);
  }
  return SendDatagram(socket, *address, buffers, bufferCount);
}
