#pragma once
// Items worn by a menu preview. A preview takes no part in the game, so it has no inventory (an
// inventory holds slots, syncs its stickers with the other peers and announces what it
// attaches): the items' third-person views are placed straight onto the model's attachment
// points instead, where the inventory would attach them, and are stripped to their looks with
// the rest of the model.
#include <vector>

#include "items/item_records.h"

namespace kelto {

class GameObject;
class World;

// Puts a copy of each item's third-person view (the catalogue entry's ItemEquip) on the first
// attachment point (ItemSticker) of `model` that accepts its kind and holds nothing yet. Items
// the catalogue does not know, that have no third-person view, or that find no free point of
// their kind are left out with a warning. Call it while nothing of `model` runs yet (see
// InstantiateForShow): the copies are made under it.
void WearForShow(World& world, GameObject& model, const std::vector<ItemDataPackage>& items);

}  // namespace kelto
