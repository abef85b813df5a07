#pragma once
// The third-person firearm: the weapon on a character's body as the other players see it. When
// that character shoots, every peer but the shooter's own replays the shot here: the sound, the
// muzzle flash and, for a single-ray shot, the tracer along the very ray the shot traced (the
// same seeded directions as the trace). Multi-pellet shots show no tracers.
#include <cstdint>
#include <vector>

#include "items/item_equipment.h"
#include "platform/engine/refs.h"

namespace kelto {

class AudioSource;
class CharacterSystem;

class ItemWeaponEquipment : public ItemEquipment {
  KELTO_COMPONENT(ItemWeaponEquipment, ItemEquipment)
 public:
  static void Describe(TypeBuilder<ItemWeaponEquipment>& type);

  Handle<CharacterSystem> character;  // found on start, on the root
  TemplateRef MuzzleFX;
  TemplateRef ProjectileFX;
  Handle<AudioSource> audioSource;  // found on start when unset
  SoundRef SoundFire;
  std::vector<SoundRef> DamageSound;  // copied to the character on start

  void Action(const Vec3& direction, uint8_t num, uint8_t spread, uint8_t seed) override;
  void OnStart() override;
};

// What every third-person view does on start: finds its holder's character on its root and a
// speaker (its own, else the character's), and hands the character its hit sounds.
void TakeHolder(ItemEquipment& view, Handle<CharacterSystem>& character,
                Handle<AudioSource>& audioSource, const std::vector<SoundRef>& damageSound);
// Plays `clip` once on `source` when both are there and the source is enabled and active.
void PlayViewSound(AudioSource* source, const SoundRef& clip);

// Markers on sticker and weapon effect objects; they carry no behaviour.
class StickerEffect : public Component {
  KELTO_COMPONENT(StickerEffect, Component)
};

class WeaponEffect : public StickerEffect {
  KELTO_COMPONENT(WeaponEffect, StickerEffect)
};

}  // namespace kelto
