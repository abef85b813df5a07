#pragma once
// Sender checks of the vehicle requests that act for a character: the network stamps every
// delivered call with its sender, and these say whether that sender may ask.
#include <string_view>

namespace kelto {

class Component;

// True when the call running now comes from the player who owns `receiver`'s object (the
// master client for a room-owned one), or from the master client when `orMaster` is set, or was
// not delivered by the network at all. Logs the refusal otherwise.
bool SentByOwnerOf(const Component& receiver, std::string_view call, bool orMaster = false);

}  // namespace kelto
