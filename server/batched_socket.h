#pragma once
// Fewer system calls for the server's UDP socket. ENet reads and writes its socket only through
// enet_socket_receive and enet_socket_send, and batched_socket.cpp defines both for the program
// (an executable's definitions take precedence over the shared library's). For the socket
// batched on the calling thread, sends are gathered and leave together in one sendmmsg when the
// caller flushes, and receives are served from one recvmmsg of up to kDatagramsPerBatch
// datagrams. Every other socket, and every other thread, goes straight to the kernel with one
// call per datagram, as ENet would. The datagrams on the wire are the same, in the same order:
// batching changes only how many system calls carry them.
#include <cstddef>
#include <cstdint>

namespace kelto::server {

inline constexpr std::size_t kDatagramsPerBatch = 64;
// The largest datagram ENet makes or accepts; a larger one that arrives is dropped.
inline constexpr std::size_t kMaxDatagramBytes = 4096;

struct DatagramCounts {
  uint64_t sent = 0;
  uint64_t sendCalls = 0;
  uint64_t sendsFailed = 0;  // refused by the kernel; ENet resends what was reliable
  uint64_t received = 0;
  uint64_t receiveCalls = 0;
  uint64_t oversized = 0;  // dropped on arrival
};

// Batches `socket` on the calling thread until UnbatchSocket (one socket per thread).
void BatchSocket(int socket);
// Sends what is gathered, then lets the thread's socket go straight to the kernel again.
void UnbatchSocket();
// Sends what is gathered. Call after the ENet calls that may send (service, flush) and before
// waiting on the socket, or the datagrams wait until the next batch fills. A read that came
// back short tells the next read that the socket is empty without asking the kernel; a flush
// ends that, so the next read after it asks again.
void FlushDatagrams();
// Whether datagrams read from the kernel still wait for ENet: the socket may look empty then,
// so the caller must not wait on it.
bool HasReadDatagrams();
// Calls `emptied(context)` each time a read of the thread's socket finds nothing more to hand
// out (null: no call). ENet reads until that happens and then walks its peers to send.
void OnReadEmptied(void (*emptied)(void*), void* context);
// The thread's counts since BatchSocket.
DatagramCounts BatchedCounts();

}  // namespace kelto::server
