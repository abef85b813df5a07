#pragma once
// The generator's clients acknowledge as the game client does. The game client polls its link
// once a frame, so everything that arrived during a frame is acknowledged together, in one
// datagram, when the frame polls; the generator's threads instead poll as soon as a datagram
// arrives (to time each message when it lands), which on its own would answer every datagram
// the server sends with an acknowledgement of its own. So on a thread that paces its socket,
// datagrams that carry nothing but acknowledgements are held per peer (their acknowledgements
// gathered into one datagram) until that player's frame releases them. Everything else leaves
// at once, unchanged.
//
// paced_acks.cpp defines ENet's send call for the program (an executable's definition takes
// precedence over the shared library's); every socket not paced goes straight to the kernel.
#include <cstdint>

namespace kelto::bench {

// Paces `socket` on the calling thread until Unpace (one socket per thread).
void PaceAcks(int socket);
// Sends what is held, then lets the thread's socket send at once again.
void UnpaceAcks();
// Sends what is held for the peer ENet knows as `outgoingPeerId` on the thread's socket: its
// frame has come. Nothing held, nothing sent.
void ReleaseAcks(uint16_t outgoingPeerId);

struct PacedCounts {
  uint64_t held = 0;      // acknowledgement-only datagrams ENet handed over
  uint64_t released = 0;  // the datagrams that carried them
};
PacedCounts PacedAckCounts();

}  // namespace kelto::bench
