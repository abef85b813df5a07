#include "characters/register.h"

#include "characters/player_manager.h"

namespace kelto {

void RegisterCharacterTypes() {
  (void)PlayerManager::StaticType();
}

}  // namespace kelto
