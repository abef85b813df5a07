#include "persistence/register.h"

#include "persistence/player_save.h"

namespace kelto {

void RegisterPersistenceTypes() {
  (void)PlayerSave::StaticType();
}

}  // namespace kelto
