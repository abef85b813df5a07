/*
 * Replays a toggle item's use on the peers that only see its holder, sharing start-up and sound
 * with the firearm view. Action never writes IsActive: each use sets the part to that one state,
 * so repeating it flips nothing back.
 */
#include "weapons/item_toggle_equipment.h"

#include "platform/audio/audio.h"
#include "platform/engine/game_object.h"
#include "weapons/item_weapon_equipment.h"

namespace kelto {

void ItemToggleEquipment::Describe(TypeBuilder<ItemToggleEquipment>& type) {
  using T = ItemToggleEquipment;
  type.Field("ItemToggle", &T::ItemToggle)
      .Field("IsActive", &T::IsActive)
      .Field("audioSource", &T::audioSource)
      .Field("SoundFire", &T::SoundFire)
      .Field("DamageSound", &T::DamageSound);
}

void ItemToggleEquipment::OnStart() {
  TakeHolder(*this, character, audioSource, DamageSound);
}

void ItemToggleEquipment::Action(const Vec3& /*direction*/, uint8_t /*num*/, uint8_t /*spread*/,
                                 uint8_t /*seed*/) {
  // Comes before the switch because PlayViewSound skips an inactive source.
  PlayViewSound(audioSource.Get(), SoundFire);
  if (GameObject* part = ItemToggle.Get()) part->SetActive(IsActive);
}

}  // namespace kelto
