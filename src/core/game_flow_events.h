#pragma once
// The game flow's world events. GameManager raises them when a menu restarts or quits the
// match; the subsystems that act on them (the match's chat, the player manager, the game
// network, the AI manager) live above core and subscribe, so core never calls up into them.
// Each listener acts only for the manager the registry names (or, for the chat, the running
// match's chat log), so a stray second copy of a manager is left alone.
//
// Quitting is three events raised in this order, because the disconnect must come after the
// match's local state is reset and the AI's target lists are emptied only once it has run:
//   1. leavingMatch: the running match's chat log empties, the player manager resets (the two
//      touch disjoint state, so their relative order does not matter);
//   2. disconnectRequested: the game network disconnects (which loads the menu scene);
//   3. leftMatch: the AI manager clears its target lists.
#include "platform/engine/event.h"

namespace kelto {

struct GameFlowEvents {
  // The events of the current world.
  static GameFlowEvents& Current();

  Event<> restartRequested;
  Event<> leavingMatch;
  Event<> disconnectRequested;
  Event<> leftMatch;
};

}  // namespace kelto
