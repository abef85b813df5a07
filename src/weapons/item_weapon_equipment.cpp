/*
 * Replays a character's shot on its body weapon as sound, flash and tracer, and defines the two
 * helpers that the toggle view also calls. TakeHolder runs at start and fills the handles; Action
 * does not search again, so without a speaker the shot is silent but still shows its effects.
 */
#include "weapons/item_weapon_equipment.h"

#include "characters/character_system.h"
#include "characters/fps_ray_active.h"
#include "platform/audio/audio.h"
#include "platform/engine/game_object.h"
#include "platform/engine/world.h"

namespace kelto {

namespace {
constexpr float kMuzzleFlashLife = 2;  // seconds
}  // namespace

void ItemWeaponEquipment::Describe(TypeBuilder<ItemWeaponEquipment>& type) {
  using W = ItemWeaponEquipment;
  type.Field("MuzzleFX", &W::MuzzleFX)
      .Field("ProjectileFX", &W::ProjectileFX)
      .Field("audioSource", &W::audioSource)
      .Field("SoundFire", &W::SoundFire)
      .Field("DamageSound", &W::DamageSound);
}

void TakeHolder(ItemEquipment& view, Handle<CharacterSystem>& character,
                Handle<AudioSource>& audioSource, const std::vector<SoundRef>& damageSound) {
  GameObject& root = view.gameObject().Root();
  if (!character) character = root.GetComponent<CharacterSystem>();
  if (!audioSource) audioSource = view.gameObject().GetComponentInChildren<AudioSource>(true);
  // Needs the character resolved above; a speaker that was preset or found under the view takes
  // precedence.
  if (!audioSource)
    if (CharacterSystem* c = character.Get()) audioSource = c->Audiosource;
  // Replaces the whole list, even with an empty one, so the last view to start decides.
  if (CharacterSystem* c = character.Get()) c->DamageSound = damageSound;
}

void PlayViewSound(AudioSource* source, const SoundRef& clip) {
  if (source && clip.IsSet() && source->IsActiveAndEnabled()) source->PlayOneShot(clip, 1);
}

void ItemWeaponEquipment::OnStart() {
  TakeHolder(*this, character, audioSource, DamageSound);
}

void ItemWeaponEquipment::Action(const Vec3& direction, uint8_t num, uint8_t spread, uint8_t seed) {
  PlayViewSound(audioSource.Get(), SoundFire);
  World& world = GetWorld();
  GameObject& self = gameObject();
  if (MuzzleFX.IsSet())
    if (GameObject* flash =
            world.Instantiate(MuzzleFX.name, self.Position(), self.Rotation(), &self))
      world.Destroy(flash, kMuzzleFlashLife);
  // A spray of pellets would draw a fan of lines from one body; only single shots get one.
  if (!ProjectileFX.IsSet() || num > 1) return;
  // Here num is 0 or 1. Unlike the flash, the tracer gets no destroy timer, so its template must
  // end itself, as ProjectileMove does.
  for (const Vec3& ray : FPSRayActive::ShotDirections(direction, num, spread, seed))
    world.Instantiate(ProjectileFX.name, self.Position(), LookRotation(ray));
}

}  // namespace kelto
