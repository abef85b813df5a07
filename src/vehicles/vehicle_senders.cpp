/*
 * Decides whether the call in progress may act for the receiver's character by comparing its
 * sender with the actor owning the receiver's object.
 */
#include "vehicles/vehicle_senders.h"

#include "platform/engine/component.h"
#include "platform/engine/game_object.h"
#include "platform/engine/log.h"
#include "platform/engine/strings.h"
#include "platform/net/network_client.h"
#include "platform/net/network_view.h"

namespace kelto {

bool SentByOwnerOf(const Component& receiver, std::string_view call, bool orMaster) {
  NetworkClient& net = NetworkClient::Of(receiver.GetWorld());
  int sender = net.CurrentSenderActor();
  // Sender 0, or being outside a room, marks a call that needs no ownership.
  if (sender == 0 || !net.InRoom()) return true;
  int master = net.MasterClient() ? net.MasterClient()->actorNumber : 0;
  const NetworkView* view = receiver.gameObject().GetComponent<NetworkView>();
  // A missing view or owner 0 falls back to the master: if that is actor 1, sender 1 passes and
  // sender 2 is refused.
  int owner = view && view->OwnerActor() != 0 ? view->OwnerActor() : master;
  if (sender == owner || (orMaster && sender == master)) return true;
  Log::Warning(Cat("[Vehicle] ", call, " on ", receiver.Name(), " from player ", sender,
                   " ignored: only the owner of the character", orMaster ? " or the master" : "",
                   " may send it."));
  return false;
}

}  // namespace kelto
