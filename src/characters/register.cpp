#include "characters/register.h"

#include "characters/character_system.h"
#include "characters/player_manager.h"

namespace kelto {

void RegisterCharacterTypes() {
  (void)PlayerManager::StaticType();
  (void)CharacterSystem::StaticType();
}

}  // namespace kelto
