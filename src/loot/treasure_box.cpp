/*
 * Adds a loot drop to the death handling inherited from DamageManager, spawning before the base
 * class takes over.
 */
#include "loot/treasure_box.h"

#include "items/item_spawn.h"
#include "loot/loot_placement.h"
#include "platform/engine/world.h"
#include "platform/net/network_client.h"

namespace kelto {

void TreasureBox::Describe(TypeBuilder<TreasureBox>& type) {
  type.Field("DropRate", &TreasureBox::DropRate)
      .Field("Item", &TreasureBox::Item)
      .Field("Offset", &TreasureBox::Offset);
}

void TreasureBox::OnThisThingDead() {
  World& world = GetWorld();
  // The roll comes before the test for an empty list, so a box without items still advances the
  // world's random generator.
  if (Net().IsMasterClient() && RollForLoot(world, DropRate) && !Item.empty()) {
    const TemplateRef& chosen = Item[world.random.Range(0, int(Item.size()))];
    Vec3 point =
        DropToGround(world, gameObject().Position() + Vec3(0, 1, 0), Offset, &gameObject());
    if (chosen.IsSet()) SpawnRoomObject(world, chosen.name, point, QuatIdentity);
  }
  // This stays outside the condition: the base handling must run on every peer and whether or not
  // loot dropped.
  DamageManager::OnThisThingDead();
}

}  // namespace kelto
