/*
 * Registers the fields of the third-person view by name and gives Action an empty body, so a view
 * with nothing to replay need not override it.
 */
#include "items/item_equipment.h"

namespace kelto {

void ItemEquipment::Describe(TypeBuilder<ItemEquipment>& type) {
  type.Field("itemType", &ItemEquipment::itemType)
      .Field("AutoToggle", &ItemEquipment::AutoToggle)
      .Field("AutoEquip", &ItemEquipment::AutoEquip)
      .Field("UsingType", &ItemEquipment::UsingType)
      .Field("Armor", &ItemEquipment::Armor)
      .Field("EffectPoint", &ItemEquipment::EffectPoint);
}

void ItemEquipment::Action(const Vec3& /*direction*/, uint8_t /*num*/, uint8_t /*spread*/,
                           uint8_t /*seed*/) {}

}  // namespace kelto
