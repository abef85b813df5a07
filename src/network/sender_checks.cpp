#include "network/sender_checks.h"

#include "platform/engine/game_object.h"
#include "platform/engine/log.h"
#include "platform/engine/strings.h"
#include "platform/engine/world.h"
#include "platform/net/network_client.h"
#include "platform/net/network_view.h"

namespace kelto {

NetworkView* LiveView(const Component& owner) {
  auto* view = owner.gameObject().GetComponent<NetworkView>();
  if (!view || view->ViewId() == 0) return nullptr;
  NetworkClient& net = NetworkClient::Of(owner.GetWorld());
  if (!net.InRoom() || net.FindView(view->ViewId()) != view) return nullptr;
  return view;
}

bool SentByMaster(World& world, std::string_view call) {
  NetworkClient& net = NetworkClient::Of(world);
  int sender = net.CurrentSenderActor();
  if (sender == 0 || !net.InRoom()) return true;
  const NetPlayer* master = net.MasterClient();
  if (master && master->actorNumber == sender) return true;
  Log::Warning(Cat("[Net] ", call, " from player ", sender,
                   " ignored: only the master client sets this value."));
  return false;
}

}  // namespace kelto
