/*
 * Dresses a menu model by taking the items in the order given, resolving each to a catalogue entry
 * and its view, and pairing that view with an attachment point of the same kind. An item that
 * fails a step costs one warning and is skipped, while a missing catalogue ends the whole call.
 */
#include "ui/menu/preview_items.h"

#include <algorithm>

#include "items/item_data.h"
#include "items/item_equipment.h"
#include "items/item_manager.h"
#include "items/item_sticker.h"
#include "platform/engine/game_object.h"
#include "platform/engine/log.h"
#include "platform/engine/strings.h"
#include "platform/engine/world.h"

namespace kelto {

void WearForShow(World& world, GameObject& model, const std::vector<ItemDataPackage>& items) {
  if (items.empty()) return;
  const ItemManager* catalogue = ItemManager::Current();
  if (!catalogue) {
    Log::Warning(Cat("[Menu] \"", model.name, "\" wears no items: there is no item catalogue."));
    return;
  }
  // The points are gathered once, before the first copy is made, so stickers inside a copied view
  // never become candidates for later items.
  std::vector<ItemSticker*> free = model.GetComponentsInChildren<ItemSticker>(true);
  for (const ItemDataPackage& package : items) {
    const ItemData* entry = catalogue->GetItemByTemplate(package.item);
    const ItemEquipment* view = entry ? catalogue->GetEquipment(entry) : nullptr;
    if (!view) {
      Log::Warning(Cat("[Menu] \"", model.name, "\" cannot wear \"", package.item.name,
                       "\": no catalogue item with a third-person view."));
      continue;
    }
    auto point = std::find_if(free.begin(), free.end(), [&](const ItemSticker* sticker) {
      return sticker->equipType == view->itemType;
    });
    if (point == free.end()) {
      Log::Warning(
          Cat("[Menu] \"", model.name, "\" has no free place for \"", package.item.name, "\"."));
      continue;
    }
    GameObject& at = (*point)->gameObject();
    if (GameObject* copy = world.Instantiate(entry->ItemEquip.name, {}, QuatIdentity, &at)) {
      copy->SetLocalPosition({0, 0, 0});
      copy->SetLocalRotation(Euler((*point)->RotationOffset));
    }
    // A used point leaves the list: with two points of one kind, the first two items of that kind
    // take them and a third gets the warning.
    free.erase(point);
  }
}

}  // namespace kelto
