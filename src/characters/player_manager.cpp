#include "characters/player_manager.h"

namespace kelto {

void PlayerManager::Describe(TypeBuilder<PlayerManager>& type) {
  type.Field("ShowDeadUI", &PlayerManager::ShowDeadUI);
}

}  // namespace kelto
