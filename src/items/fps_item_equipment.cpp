/*
 * Registers four fields of a first-person item by name and switches its renderers.
 */
#include "items/fps_item_equipment.h"

#include "items/item_sticker.h"

namespace kelto {

void FPSItemEquipment::Describe(TypeBuilder<FPSItemEquipment>& type) {
  type.Field("ItemID", &FPSItemEquipment::ItemID)
      .Field("ItemIndex", &FPSItemEquipment::ItemIndex)
      .Field("Info", &FPSItemEquipment::Info)
      .Field("IsVisible", &FPSItemEquipment::IsVisible);
}

// The argument is the wanted visibility: true shows the item.
void FPSItemEquipment::Hide(bool visible) {
  SetRenderersEnabled(gameObject(), visible);
}

}  // namespace kelto
