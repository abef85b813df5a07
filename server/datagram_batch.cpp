/*
 * Replaces ENet's socket send and receive functions so that one registered socket moves many
 * datagrams per system call. Between Open and Close, enet_socket_send copies datagrams into slots,
 * and SendHeld passes them to sendmmsg at Close or when the slots run out. enet_socket_receive
 * hands out one read-ahead datagram per call and asks recvmmsg for more once those are used up,
 * whether or not a batch is open. Both directions share one State without a lock, so the calls
 * must stay on one thread.
 */
#include "server/datagram_batch.h"

#include <enet/enet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <array>
#include <cerrno>
#include <cstring>

namespace kelto::server::datagram_batch {
namespace {

// ENet's datagrams are at most its protocol's maximum MTU.
constexpr std::size_t kSlotBytes = ENET_PROTOCOL_MAXIMUM_MTU;
constexpr std::size_t kSendSlots = 1024;  // the kernel's limit for one sendmmsg
constexpr std::size_t kReceiveSlots = 64;

struct Slot {
  sockaddr_in address{};
  std::size_t length = 0;
  std::array<uint8_t, kSlotBytes> bytes;
};

// out[0, outCount) holds datagrams to send in the order ENet made them; in[inNext, inCount) holds
// those received but not yet handed out. inNext == inCount means nothing is waiting.
struct State {
  int socket = -1;
  bool open = false;
  std::array<Slot, kSendSlots> out;
  std::size_t outCount = 0;
  std::array<Slot, kReceiveSlots> in;
  std::size_t inNext = 0, inCount = 0;
  Counters counters;
};

// One server loop per process runs on one thread; the state belongs to it.
State& Batch() {
  // On the heap because the slots take megabytes, too much for a stack, and not deleted, so it
  // stays valid until the process exits.
  static State* state = new State();
  return *state;
}

sockaddr_in ToSockaddr(const ENetAddress& a) {
  sockaddr_in sin{};
  sin.sin_family = AF_INET;
  // ENet keeps the port in host order but the address in network order, so only the port is
  // swapped.
  sin.sin_port = ENET_HOST_TO_NET_16(a.port);
  sin.sin_addr.s_addr = a.host;
  return sin;
}

// ENet's own behaviour: 0 when the socket would block, -1 on other errors.
int SendOne(int socket, const ENetAddress* address, const ENetBuffer* buffers, std::size_t count) {
  msghdr header{};
  sockaddr_in sin{};
  if (address) {
    sin = ToSockaddr(*address);
    header.msg_name = &sin;
    header.msg_namelen = sizeof sin;
  }
  header.msg_iov = reinterpret_cast<iovec*>(const_cast<ENetBuffer*>(buffers));
  header.msg_iovlen = count;
  ssize_t sent = sendmsg(socket, &header, MSG_NOSIGNAL);
  ++Batch().counters.sendCalls;
  if (sent == -1) return errno == EWOULDBLOCK ? 0 : -1;
  ++Batch().counters.datagramsSent;
  return int(sent);
}

void SendHeld(State& s) {
  std::array<mmsghdr, kSendSlots> headers;
  // The headers point into this array and into the slots, so both must stay in place until the
  // last sendmmsg returns.
  std::array<iovec, kSendSlots> vectors;
  for (std::size_t i = 0; i < s.outCount; ++i) {
    vectors[i] = {s.out[i].bytes.data(), s.out[i].length};
    headers[i] = {};
    headers[i].msg_hdr.msg_name = &s.out[i].address;
    headers[i].msg_hdr.msg_namelen = sizeof(sockaddr_in);
    headers[i].msg_hdr.msg_iov = &vectors[i];
    headers[i].msg_hdr.msg_iovlen = 1;
  }
  std::size_t done = 0;
  // One call may take only part of the list. With 100 held and 40 accepted, the next call starts
  // at 40; if that one is rejected, the loop goes on from 41.
  while (done < s.outCount) {
    int sent = sendmmsg(s.socket, headers.data() + done, unsigned(s.outCount - done), MSG_NOSIGNAL);
    ++s.counters.sendCalls;
    if (sent <= 0) {
      // What the socket refuses counts as lost, as ENet treats a datagram it could not send:
      // reliable data is sent again. A datagram the kernel rejects is skipped.
      if (sent < 0 && errno == EWOULDBLOCK) break;
      ++done;
      continue;
    }
    done += std::size_t(sent);
    s.counters.datagramsSent += uint64_t(sent);
  }
  // Also drops what was left when a full socket buffer ended the loop; it is not carried into the
  // next batch.
  s.outCount = 0;
}

}  // namespace

void Register(int socket) {
  State& s = Batch();
  s.socket = socket;
  s.open = false;
  // Held and read-ahead datagrams of the previous socket are discarded, not sent or delivered. The
  // counters carry on.
  s.outCount = s.inNext = s.inCount = 0;
}

void Open() {
  Batch().open = Batch().socket >= 0;
}

void Close() {
  State& s = Batch();
  if (s.outCount) SendHeld(s);
  s.open = false;
}

bool HasReadAhead() {
  return Batch().inNext < Batch().inCount;
}

Counters Read() {
  return Batch().counters;
}

}  // namespace kelto::server::datagram_batch

using namespace kelto::server::datagram_batch;

// The definitions ENet's own calls resolve to in kelto-server (exported by its link line).
extern "C" int enet_socket_send(ENetSocket socket, const ENetAddress* address,
                                const ENetBuffer* buffers, std::size_t bufferCount) {
  auto& s = kelto::server::datagram_batch::Batch();
  std::size_t total = 0;
  for (std::size_t i = 0; i < bufferCount; ++i) total += buffers[i].dataLength;
  if (socket != s.socket || !s.open || !address || total > kSlotBytes)
    return SendOne(socket, address, buffers, bufferCount);
  // Makes room before a slot is taken: with 1024 held, this sends them, outCount returns to 0 and
  // the new datagram goes into slot 0.
  if (s.outCount == kSendSlots) SendHeld(s);
  Slot& slot = s.out[s.outCount++];
  slot.address = ToSockaddr(*address);
  slot.length = total;
  std::size_t at = 0;
  for (std::size_t i = 0; i < bufferCount; ++i) {
    std::memcpy(slot.bytes.data() + at, buffers[i].data, buffers[i].dataLength);
    at += buffers[i].dataLength;
  }
  // Reports success once the bytes are copied, so ENet may reuse its buffers; a later refusal by
  // the kernel shows up only as a lost datagram.
  return int(total);
}

extern "C" int enet_socket_receive(ENetSocket socket, ENetAddress* address, ENetBuffer* buffers,
                                   std::size_t bufferCount) {
  auto& s = kelto::server::datagram_batch::Batch();
  // A refill writes from slot 0 up, so it must wait until every earlier datagram has been handed
  // out.
  if (socket == s.socket && bufferCount == 1 && s.inNext == s.inCount) {
    std::array<mmsghdr, kReceiveSlots> headers;
    std::array<iovec, kReceiveSlots> vectors;
    for (std::size_t i = 0; i < kReceiveSlots; ++i) {
      vectors[i] = {s.in[i].bytes.data(), kSlotBytes};
      headers[i] = {};
      headers[i].msg_hdr.msg_name = &s.in[i].address;
      headers[i].msg_hdr.msg_namelen = sizeof(sockaddr_in);
      headers[i].msg_hdr.msg_iov = &vectors[i];
      headers[i].msg_hdr.msg_iovlen = 1;
    }
    int got = recvmmsg(socket, headers.data(), kReceiveSlots, MSG_DONTWAIT, nullptr);
    ++s.counters.receiveCalls;
    if (got < 0) return errno == EWOULDBLOCK ? 0 : -1;
    s.inNext = 0;
    s.inCount = 0;
    for (int i = 0; i < got; ++i) {
      // A truncated datagram is dropped, as ENet drops one it reads truncated.
      if (headers[std::size_t(i)].msg_hdr.msg_flags & MSG_TRUNC) continue;
      // Closes the gaps left by dropped datagrams: if the second of three is truncated, the third
      // moves to slot 1 and inCount ends at 2. inCount never passes i, so no unread slot is
      // overwritten.
      Slot& slot = s.in[s.inCount++];
      if (&slot != &s.in[std::size_t(i)]) slot = s.in[std::size_t(i)];
      // Set after the copy, which brings along the slot's old length; the real one is in the
      // header at the original index.
      slot.length = headers[std::size_t(i)].msg_len;
    }
    s.counters.datagramsReceived += s.inCount;
    if (s.inCount == 0) return 0;
  }
  if (socket == s.socket && bufferCount == 1 && s.inNext < s.inCount) {
    Slot& slot = s.in[s.inNext++];
    // The slot is already taken by now, so a datagram too large for the buffer is not offered
    // again.
    if (slot.length > buffers[0].dataLength) return -1;
    std::memcpy(buffers[0].data, slot.bytes.data(), slot.length);
    if (address) {
      address->host = slot.address.sin_addr.s_addr;
      address->port = ENET_NET_TO_HOST_16(slot.address.sin_port);
    }
    return int(slot.length);
  }
  // Any other socket: ENet's own single read.
  msghdr header{};
  sockaddr_in sin{};
  header.msg_name = &sin;
  header.msg_namelen = sizeof sin;
  header.msg_iov = reinterpret_cast<iovec*>(buffers);
  header.msg_iovlen = bufferCount;
  ssize_t got = recvmsg(socket, &header, MSG_NOSIGNAL);
  if (got == -1) return errno == EWOULDBLOCK ? 0 : -1;
  if (header.msg_flags & MSG_TRUNC) return -1;
  if (address) {
    address->host = sin.sin_addr.s_addr;
    address->port = ENET_NET_TO_HOST_16(sin.sin_port);
  }
  return int(got);
}
