/*
 * Gives an object a chance to leave one item when it receives "DropItem". The master rolls against
 * DropRate first, then picks an entry and a ground point and spawns it.
 */
#include "loot/item_drop_after_dead.h"

#include "items/item_spawn.h"
#include "loot/loot_placement.h"
#include "platform/engine/world.h"
#include "platform/net/network_client.h"

namespace kelto {

void ItemDropAfterDead::Describe(TypeBuilder<ItemDropAfterDead>& type) {
  type.Field("DropRate", &ItemDropAfterDead::DropRate)
      .Field("Item", &ItemDropAfterDead::Item)
      .Field("DropNum", &ItemDropAfterDead::DropNum)
      .Field("Offset", &ItemDropAfterDead::Offset)
      .Message("DropItem", &ItemDropAfterDead::DropItem);
}

void ItemDropAfterDead::OnStart() {
  // Keeps DropNum[chosen] in range. A short list is replaced whole: 3 items with amounts {5, 2}
  // end up with {1, 1, 1}.
  if (DropNum.size() < Item.size()) DropNum.assign(Item.size(), 1);
}

void ItemDropAfterDead::DropItem() {
  if (!Net().IsMasterClient() || Item.empty()) return;
  World& world = GetWorld();
  if (!RollForLoot(world, DropRate)) return;
  int chosen = world.random.Range(0, int(Item.size()));
  Vec3 point = DropToGround(world, RandomPointInBox(world, gameObject()), Offset, &gameObject());
  // The amount comes from DropNum at the same index, not from the item's own quantity.
  if (std::optional<LootItem> item = LootItemOf(Item[chosen]))
    SpawnWorldItem(world, item->templateName, item->numTag, DropNum[chosen], point, QuatIdentity);
}

}  // namespace kelto
