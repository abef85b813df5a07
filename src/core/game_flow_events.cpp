/*
 * Takes the events from the current world's local storage, not from a global.
 */
#include "core/game_flow_events.h"

#include "platform/engine/world.h"

namespace kelto {

GameFlowEvents& GameFlowEvents::Current() {
  return World::Current().Local<GameFlowEvents>();
}

}  // namespace kelto
