/*
 * Compares the actor number stamped on the running call with the current master client's, letting
 * direct local calls through and logging what it turns away.
 */
#include "match/master_calls.h"

#include "platform/engine/log.h"
#include "platform/engine/strings.h"
#include "platform/net/network_client.h"

namespace kelto {

bool SentByMasterClient(const Component& receiver, std::string_view call) {
  NetworkClient& net = NetworkClient::Of(receiver.GetWorld());
  int sender = net.CurrentSenderActor();
  if (sender == 0) return true;
  // The master is looked up when the call is handled: with none known, a networked call is
  // refused, and so is one from a player who is no longer master.
  const NetPlayer* master = net.MasterClient();
  if (master && master->actorNumber == sender) return true;
  Log::Warning(Cat("[Match] ", call, " from player ", sender,
                   " ignored: only the master client changes the match state."));
  return false;
}

}  // namespace kelto
