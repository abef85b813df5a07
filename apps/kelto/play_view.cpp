/*
 * Searches the world on each call for a character that is this client's own and not being
 * destroyed, names it the playing character if none is set, and applies the one-time third-person
 * request.
 */
#include "apps/kelto/play_view.h"

#include "characters/character_system.h"
#include "characters/player_manager.h"
#include "characters/player_view.h"
#include "core/kelto.h"
#include "platform/engine/game_object.h"
#include "platform/engine/log.h"
#include "platform/engine/world.h"

namespace kelto {

CharacterSystem* FollowLocalCharacter(World& world, bool& startThirdPerson) {
  PlayerManager* players = Kelto::Current().playerManager.Get();
  CharacterSystem* mine = nullptr;
  // No break here: if several match, the last one found wins.
  for (CharacterSystem* c : world.FindObjectsOfType<CharacterSystem>())
    if (c->IsMine() && !c->gameObject().IsDestroying()) mine = c;
  if (!mine) return nullptr;
  if (players && !players->PlayingCharacter) {
    players->PlayingCharacter = mine;
    Log::Info("[Play] Following the local player's character.");
  }
  if (startThirdPerson)
    if (auto* view = mine->gameObject().GetComponent<PlayerView>()) {
      // The flag clears only once a PlayerView exists, so a later call can try again.
      view->View = PlayerViewType::ThirdView;
      startThirdPerson = false;
    }
  return mine;
}

}  // namespace kelto
