/*
 * Calls StaticType on both components for its registering effect and adds two record types to the
 * global registry by name.
 */
#include "persistence/register.h"

#include "persistence/character_manager.h"
#include "persistence/player_save.h"
#include "platform/engine/component_type.h"

namespace kelto {

void RegisterPersistenceTypes() {
  (void)PlayerSave::StaticType();
  (void)CharacterManager::StaticType();
  RecordRegistry::Global().Add<CharacterPreset>("CharacterPreset");
  RecordRegistry::Global().Add<CharacterSaveData>("CharacterSaveData");
}

}  // namespace kelto
