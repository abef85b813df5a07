#include "match/network_gameplay_manager.h"

#include "core/game_manager.h"
#include "core/kelto.h"

namespace kelto {

void NetworkGameplayManager::OnCreate() {
  Kelto& kelto = Kelto::Current();
  kelto.NetworkGameplay.Set(this);
  if (GameManager* game = kelto.gameManager.Get()) game->IsPlaying = true;
}

}  // namespace kelto
