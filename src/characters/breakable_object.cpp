/*
 * Requests the drop before the base class handles the death, and on one peer only, so that the
 * peers do not each spawn one.
 */
#include "characters/breakable_object.h"

#include "core/kelto.h"
#include "network/game_network.h"
#include "platform/engine/world.h"

namespace kelto {

void BreakableObject::Describe(TypeBuilder<BreakableObject>& type) {
  type.Field("Drops", &BreakableObject::Drops);
}

void BreakableObject::OnThisThingDead() {
  GameNetwork* network = Kelto::Current().gameNetwork.Get();
  if (Net().IsMasterClient() && network && !Drops.empty()) {
    const DropInstance& drop = Drops[GetWorld().random.Range(0, int(Drops.size()))];
    // An entry without an item still takes its share of the draw.
    if (drop.Item.IsSet())
      network->RequestSpawnItem(drop.Item.name, -1, drop.Number, gameObject().Position(),
                                QuatIdentity);
  }
  DamageManager::OnThisThingDead();
}

}  // namespace kelto
