/*
 * The returned types are discarded: calling StaticType is what registers the network view and the
 * four match components.
 */
#include "match/register.h"

#include "match/chat_log.h"
#include "match/network_gameplay_manager.h"
#include "match/players_manager.h"
#include "match/score_manager.h"
#include "platform/net/network_view.h"

namespace kelto {

void RegisterMatchTypes() {
  (void)NetworkView::StaticType();
  (void)NetworkGameplayManager::StaticType();
  (void)PlayersManager::StaticType();
  (void)ScoreManager::StaticType();
  (void)ChatLog::StaticType();
}

}  // namespace kelto
