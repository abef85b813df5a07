/*
 * Both ways in, the message and the per-frame check, end in the same handler, and EquippedWeapon
 * is the state they share. The frame check hands over an item only while it differs from that
 * handle.
 */
#include "bots/ai_weapon.h"

#include "characters/character_system.h"
#include "items/character_inventory.h"
#include "platform/audio/audio.h"
#include "weapons/fps_weapon_equipment.h"

namespace kelto {

void AIWeapon::Describe(TypeBuilder<AIWeapon>& type) {
  type.Message("OnAttached", &AIWeapon::OnAttached);
}

void AIWeapon::OnAttached(GameObject* item) {
  auto* weapon = item ? item->GetComponent<FPSWeaponEquipment>() : nullptr;
  if (!weapon) return;
  // Once this is set, the frame check leaves the weapon alone; a held item without a firearm
  // component never gets here and is offered again each frame.
  EquippedWeapon = weapon;
  weapon->InfinityAmmo = true;
  weapon->IsVisible = false;
  weapon->Hide(false);
  // Only the weapon's own speaker: one it borrows from its holder is the character's voice.
  for (AudioSource* source : item->GetComponentsInChildren<AudioSource>(true))
    source->SetEnabled(false);
}

void AIWeapon::OnFrame() {
  if (!character) character = gameObject().GetComponent<CharacterSystem>();
  CharacterSystem* self = character.Get();
  CharacterInventory* inventory = self ? self->inventory.Get() : nullptr;
  FPSItemEquipment* held = inventory ? inventory->FPSEquipment.Get() : nullptr;
  if (held && held != EquippedWeapon.Get()) OnAttached(&held->gameObject());
}

}  // namespace kelto
