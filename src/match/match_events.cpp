/*
 * Fetches the event set held by the current world, so raisers and subscribers must run in the same
 * world to meet.
 */
#include "match/match_events.h"

#include "platform/engine/world.h"

namespace kelto {

MatchEvents& MatchEvents::Current() {
  return World::Current().Local<MatchEvents>();
}

}  // namespace kelto
