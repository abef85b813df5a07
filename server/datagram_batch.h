#pragma once
// System-call batching under ENet. ENet sends and receives one datagram per system call
// (enet_socket_send / enet_socket_receive, which it calls through the dynamic linker);
// kelto-server provides both functions itself, so for the one socket it registers:
//  - while a batch is open, every datagram ENet sends is copied aside and the batch leaves
//    with one sendmmsg when it closes (the server's loop opens it for a whole pass);
//  - a receive takes the next of up to 64 datagrams fetched with one recvmmsg.
// Any other socket, or one used outside a batch, gets the plain single-datagram calls, so
// ENet behaves as it would without this file (also where the interposition does not apply).
#include <cstddef>
#include <cstdint>

namespace kelto::server::datagram_batch {

// The socket whose datagrams are batched (-1: none).
void Register(int socket);
// Opens a send batch on the registered socket; Close() sends what it holds.
void Open();
void Close();

// Whether datagrams read ahead by recvmmsg wait to be taken: a socket wait does not see them,
// so the loop must not wait while they do.
bool HasReadAhead();

struct Counters {
  uint64_t datagramsSent = 0, sendCalls = 0;
  uint64_t datagramsReceived = 0, receiveCalls = 0;
};
Counters Read();

}  // namespace kelto::server::datagram_batch
