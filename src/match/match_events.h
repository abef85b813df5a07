#pragma once
// The running match's world events, for the modules above the match (the player manager in
// characters) that act on them; the match never calls up into them.
#include "platform/engine/event.h"

namespace kelto {

class NetworkGameplayManager;

struct MatchEvents {
  // The events of the current world.
  static MatchEvents& Current();

  // A match object was created (on every peer), from its creation hook; the player manager
  // takes the match's dead-screen option from it.
  Event<NetworkGameplayManager&> created;
  // The master ended the local player's match with a kill rank while a HUD is present; the
  // player manager opens the lose page unless the match turned the dead screen off.
  Event<> localPlayerLost;
};

}  // namespace kelto
