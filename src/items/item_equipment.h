#pragma once
// The third-person view of an item: what is attached to a character's body (a holstered rifle,
// a helmet, the item in hand seen by the others). The kinds that replay shots and toggles
// derive from it and override Action.
#include <cstdint>

#include "items/equip_type.h"
#include "platform/engine/component.h"
#include "platform/engine/game_object.h"
#include "platform/engine/math.h"

namespace kelto {

class ItemEquipment : public Component {
  KELTO_COMPONENT(ItemEquipment, Component)
 public:
  static void Describe(TypeBuilder<ItemEquipment>& type);

  EquipType itemType = EquipType::None;  // which attachment points accept it
  bool AutoToggle = false;               // attach when added by index or by slot record
  bool AutoEquip = false;                // attach when added by any path that auto-attaches
  // Animation class announced to the character when attached; the catalogue overwrites it
  // with the first-person weapon's UsingType at start.
  int UsingType = 0;
  float Armor = 0;  // fraction of damage absorbed by the hit zones linked to its sticker
  Handle<GameObject> EffectPoint;  // where shot effects appear when the first-person model hides

  // Replays a shot (or a use) on this view; `seed` is the shot's one-byte spread seed.
  virtual void Action(const Vec3& direction, uint8_t num, uint8_t spread, uint8_t seed);
};

}  // namespace kelto
