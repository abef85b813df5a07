#include "server/batched_socket.h"

#include <enet/enet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <memory>

namespace kelto::server {
namespace {

// ENet's buffer is laid out as an iovec (a pointer, then a length), so a list of them is
// handed to the kernel as it stands.
static_assert(sizeof(ENetBuffer) == sizeof(iovec) &&
              offsetof(ENetBuffer, data) == offsetof(iovec, iov_base) &&
              offsetof(ENetBuffer, dataLength) == offsetof(iovec, iov_len));

sockaddr_in ToSockaddr(const ENetAddress& address) {
  sockaddr_in out{};
  out.sin_family = AF_INET;
  out.sin_port = htons(address.port);
  out.sin_addr.s_addr = address.host;
  return out;
}

ENetAddress FromSockaddr(const sockaddr_in& address) {
  ENetAddress out{};
  out.host = address.sin_addr.s_addr;
  out.port = ntohs(address.sin_port);
  return out;
}

std::size_t TotalLength(const ENetBuffer* buffers, std::size_t count) {
  std::size_t total = 0;
  for (std::size_t i = 0; i < count; ++i) total += buffers[i].dataLength;
  return total;
}

// One datagram per call, as ENet does on its own: bytes sent, 0 when the kernel would block,
// -1 on an error.
int SendNow(int socket, const ENetAddress* address, const ENetBuffer* buffers, std::size_t count) {
  msghdr header{};
  sockaddr_in to{};
  if (address) {
    to = ToSockaddr(*address);
    header.msg_name = &to;
    header.msg_namelen = sizeof to;
  }
  header.msg_iov = reinterpret_cast<iovec*>(const_cast<ENetBuffer*>(buffers));
  header.msg_iovlen = count;
  ssize_t sent = sendmsg(socket, &header, MSG_NOSIGNAL);
  if (sent < 0) return errno == EWOULDBLOCK || errno == EAGAIN ? 0 : -1;
  return int(sent);
}

// Bytes received, 0 when nothing waits, -1 on an error or a datagram cut short.
int ReceiveNow(int socket, ENetAddress* address, ENetBuffer* buffers, std::size_t count) {
  msghdr header{};
  sockaddr_in from{};
  header.msg_name = &from;
  header.msg_namelen = sizeof from;
  header.msg_iov = reinterpret_cast<iovec*>(buffers);
  header.msg_iovlen = count;
  ssize_t length = recvmsg(socket, &header, MSG_NOSIGNAL);
  if (length < 0) return errno == EWOULDBLOCK || errno == EAGAIN ? 0 : -1;
  if (header.msg_flags & MSG_TRUNC) return -1;
  if (address) *address = FromSockaddr(from);
  return int(length);
}

// The gathered sends and the read-ahead receives of one socket. Slots are fixed buffers of the
// largest datagram, kept for the life of the batch, so a steady load allocates nothing.
struct Batch {
  int socket = -1;
  DatagramCounts counts;

  struct Slot {
    std::array<uint8_t, kMaxDatagramBytes> bytes;
    sockaddr_in address;
    iovec part;
  };
  std::array<Slot, kDatagramsPerBatch> out{};
  std::array<mmsghdr, kDatagramsPerBatch> outHeaders{};
  std::size_t gathered = 0;

  std::array<Slot, kDatagramsPerBatch> in{};
  std::array<mmsghdr, kDatagramsPerBatch> inHeaders{};
  std::size_t read = 0;        // datagrams the last recvmmsg brought
  std::size_t next = 0;        // the first of them not yet handed to ENet
  bool socketEmptied = false;  // the last read brought less than a full batch
  void (*emptied)(void*) = nullptr;
  void* emptiedContext = nullptr;

  int Emptied() {
    if (emptied) emptied(emptiedContext);
    return 0;
  }

  Batch() {
    for (std::size_t i = 0; i < kDatagramsPerBatch; ++i) {
      Slot& slot = in[i];
      slot.part = {slot.bytes.data(), slot.bytes.size()};
      mmsghdr& header = inHeaders[i];
      header.msg_hdr.msg_name = &slot.address;
      header.msg_hdr.msg_iov = &slot.part;
      header.msg_hdr.msg_iovlen = 1;
    }
  }

  int Gather(const ENetAddress& address, const ENetBuffer* buffers, std::size_t count) {
    std::size_t total = TotalLength(buffers, count);
    if (total > kMaxDatagramBytes) {
      // Not one ENet makes; it still leaves after everything gathered before it.
      Flush();
      ++counts.sendCalls;
      int sent = SendNow(socket, &address, buffers, count);
      if (sent > 0) ++counts.sent;
      return sent;
    }
    Slot& slot = out[gathered];
    uint8_t* at = slot.bytes.data();
    for (std::size_t i = 0; i < count; ++i) {
      std::memcpy(at, buffers[i].data, buffers[i].dataLength);
      at += buffers[i].dataLength;
    }
    slot.address = ToSockaddr(address);
    slot.part = {slot.bytes.data(), total};
    mmsghdr& header = outHeaders[gathered];
    header = {};
    header.msg_hdr.msg_name = &slot.address;
    header.msg_hdr.msg_namelen = sizeof slot.address;
    header.msg_hdr.msg_iov = &slot.part;
    header.msg_hdr.msg_iovlen = 1;
    if (++gathered == kDatagramsPerBatch) Flush();
    return int(total);
  }

  // A datagram the kernel refuses is dropped and the rest still go: ENet resends reliable data
  // it hears no acknowledgement for, exactly as when a single send would have blocked.
  void Flush() {
    socketEmptied = false;  // what it said holds for the reads before this flush
    std::size_t done = 0;
    while (done < gathered) {
      ++counts.sendCalls;
      int sent = sendmmsg(socket, &outHeaders[done], unsigned(gathered - done), MSG_NOSIGNAL);
      if (sent < 0) {
        if (errno == EINTR) continue;
        ++counts.sendsFailed;
        ++done;
        continue;
      }
      counts.sent += uint64_t(sent);
      done += std::size_t(sent);
    }
    gathered = 0;
  }

  // Datagrams read, 0 when none waited, -1 on an error (errno says which).
  int Refill() {
    next = read = 0;
    // The kernel writes back only the address length and the flags.
    for (std::size_t i = 0; i < kDatagramsPerBatch; ++i) {
      inHeaders[i].msg_hdr.msg_namelen = sizeof(sockaddr_in);
      inHeaders[i].msg_hdr.msg_flags = 0;
    }
    ++counts.receiveCalls;
    int got =
        recvmmsg(socket, inHeaders.data(), unsigned(kDatagramsPerBatch), MSG_DONTWAIT, nullptr);
    if (got < 0) return errno == EWOULDBLOCK || errno == EAGAIN || errno == EINTR ? 0 : -1;
    read = std::size_t(got);
    counts.received += read;
    socketEmptied = read < kDatagramsPerBatch;
    return got;
  }

  // The next datagram read ahead, reading another batch when all are handed out: bytes, 0 when
  // nothing waits, -1 on an error. A datagram larger than ENet accepts is skipped rather than
  // failing the whole read.
  int Next(ENetAddress* address, ENetBuffer* buffers, std::size_t count) {
    while (true) {
      if (next == read) {
        // A read that came back short emptied the socket: the reader is told so without asking
        // the kernel again, and what arrived since is read on its next call (a caller that then
        // waits on the socket sees it readable).
        if (socketEmptied) {
          socketEmptied = false;
          return Emptied();
        }
        int got = Refill();
        if (got == 0) return Emptied();
        if (got < 0) return got;
      }
      const mmsghdr& header = inHeaders[next];
      const Slot& slot = in[next];
      ++next;
      std::size_t length = header.msg_len;
      if ((header.msg_hdr.msg_flags & MSG_TRUNC) || length > TotalLength(buffers, count)) {
        ++counts.oversized;
        continue;
      }
      const uint8_t* from = slot.bytes.data();
      std::size_t left = length;
      for (std::size_t i = 0; i < count && left > 0; ++i) {
        std::size_t part = std::min(left, buffers[i].dataLength);
        std::memcpy(buffers[i].data, from, part);
        from += part;
        left -= part;
      }
      if (address) *address = FromSockaddr(slot.address);
      return int(length);
    }
  }
};

thread_local std::unique_ptr<Batch> current;

}  // namespace

void BatchSocket(int socket) {
  UnbatchSocket();
  current = std::make_unique<Batch>();
  current->socket = socket;
}

void UnbatchSocket() {
  if (!current) return;
  current->Flush();
  current.reset();
}

void FlushDatagrams() {
  if (current) current->Flush();
}

bool HasReadDatagrams() {
  return current && current->next < current->read;
}

void OnReadEmptied(void (*emptied)(void*), void* context) {
  if (!current) return;
  current->emptied = emptied;
  current->emptiedContext = context;
}

DatagramCounts BatchedCounts() {
  return current ? current->counts : DatagramCounts{};
}

}  // namespace kelto::server

// ENet's socket layer, as the program's own: the library calls these for every datagram.
extern "C" int enet_socket_send(ENetSocket socket, const ENetAddress* address,
                                const ENetBuffer* buffers, size_t bufferCount) {
  using namespace kelto::server;
  if (current && current->socket == socket && address)
    return current->Gather(*address, buffers, bufferCount);
  return SendNow(socket, address, buffers, bufferCount);
}

extern "C" int enet_socket_receive(ENetSocket socket, ENetAddress* address, ENetBuffer* buffers,
                                   size_t bufferCount) {
  using namespace kelto::server;
  if (current && current->socket == socket) return current->Next(address, buffers, bufferCount);
  return ReceiveNow(socket, address, buffers, bufferCount);
}
