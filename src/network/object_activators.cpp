/*
 * Drives two lists of objects against each other from one boolean that is read afresh each frame.
 * No last state is kept, so an object that other code switches is set back on the next frame.
 */
#include "network/object_activators.h"

#include "core/kelto.h"
#include "network/game_network.h"
#include "platform/engine/world.h"
#include "platform/net/network_client.h"

namespace kelto {

namespace {
// The offline list is applied second, so an object in both lists ends up as that list says. Empty
// handles are skipped.
void ShowWhen(bool online, const std::vector<Handle<GameObject>>& onlineObjects,
              const std::vector<Handle<GameObject>>& offlineObjects) {
  for (auto& o : onlineObjects)
    if (o) o->SetActive(online);
  for (auto& o : offlineObjects)
    if (o) o->SetActive(!online);
}
}  // namespace

void OnlineObjectActivator::Describe(TypeBuilder<OnlineObjectActivator>& type) {
  type.Field("onlineObjects", &OnlineObjectActivator::onlineObjects)
      .Field("offlineObjects", &OnlineObjectActivator::offlineObjects);
}

void OnlineObjectActivator::OnFrame() {
  // A missing game network counts as offline.
  GameNetwork* network = Kelto::Current().gameNetwork.Get();
  ShowWhen(network && network->isOnline(), onlineObjects, offlineObjects);
}

void RoomOnlineObjectActivator::Describe(TypeBuilder<RoomOnlineObjectActivator>& type) {
  type.Field("onlineObjects", &RoomOnlineObjectActivator::onlineObjects)
      .Field("offlineObjects", &RoomOnlineObjectActivator::offlineObjects);
}

void RoomOnlineObjectActivator::OnFrame() {
  ShowWhen(!NetworkClient::Of(GetWorld()).OfflineMode(), onlineObjects, offlineObjects);
}

}  // namespace kelto
