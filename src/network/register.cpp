/*
 * Calls StaticType() on each networked component type for its effect alone, which is why the
 * results are cast to void.
 */
#include "network/register.h"

#include "network/game_network.h"
#include "network/object_activators.h"

namespace kelto {

void RegisterNetworkTypes() {
  (void)NetworkView::StaticType();
  (void)SimpleRoomStartPoint::StaticType();
  (void)SimpleRoomNetworkManager::StaticType();
  (void)GameNetwork::StaticType();
  (void)OnlineObjectActivator::StaticType();
  (void)RoomOnlineObjectActivator::StaticType();
}

}  // namespace kelto
