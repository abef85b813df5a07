/*
 * Calls StaticType on each loot component purely for its effect, discarding the result; a
 * component left out of the list is not registered from here.
 */
#include "loot/register.h"

#include "loot/air_drop.h"
#include "loot/character_item_droper.h"
#include "loot/item_drop_after_dead.h"
#include "loot/item_spawner.h"
#include "loot/objects_spawner.h"
#include "loot/treasure_box.h"

namespace kelto {

void RegisterLootTypes() {
  (void)AirDrop::StaticType();
  (void)TreasureBox::StaticType();
  (void)ItemSpawner::StaticType();
  (void)ObjectsSpawner::StaticType();
  (void)CharacterItemDroper::StaticType();
  (void)ItemDropAfterDead::StaticType();
}

}  // namespace kelto
