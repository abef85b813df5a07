/*
 * Takes the hits on one object and passes on their damage, crosshair mark and particle effect.
 * OnHit scales the damage, gives it to the DamageManager with the shooter's id and team, then
 * marks and spawns the effect; OnHitTest does only the last two.
 */
#include "weapons/hit_mark.h"

#include <algorithm>
#include <cmath>

#include "characters/damage_manager.h"
#include "characters/player_manager.h"
#include "core/game_manager.h"
#include "core/kelto.h"
#include "items/character_inventory.h"
#include "items/fps_item_equipment.h"
#include "items/item_equipment.h"
#include "items/item_sticker.h"
#include "platform/engine/world.h"
#include "platform/net/network_client.h"
#include "platform/net/network_view.h"

namespace kelto {

void HitMark::Describe(TypeBuilder<HitMark>& type) {
  type.Field("DamageManage", &HitMark::DamageManage)
      .Field("Armor", &HitMark::Armor)
      .Field("HitFX", &HitMark::HitFX)
      .Field("DamageMult", &HitMark::DamageMult)
      .Field("HitboxPhysicLayer", &HitMark::HitboxPhysicLayer)
      .Message("OnHit", &HitMark::OnHit)
      .Message("OnHitTest", &HitMark::OnHitTest)
      .Message("ParticleFX", &HitMark::ParticleFX);
}

void HitMark::OnCreate() {
  gameObject().layer = HitboxPhysicLayer;
}

void HitMark::OnStart() {
  // A manager set beforehand is kept. If the root has none either, OnHit shows the particle effect
  // and nothing else.
  if (!DamageManage) DamageManage = gameObject().Root().GetComponent<DamageManager>();
}

uint8_t HitMark::ScaledDamage(uint8_t damage) const {
  float factor = 1;
  if (ItemSticker* sticker = Armor.Get())
    if (ItemEquipment* worn = sticker->GetEquipped()) factor = 1 - worn->Armor;
  // The fraction is dropped: worn armor of 0.5, a DamageMult of 0.5 and a damage of 25 make 6.25,
  // so 6 is applied.
  float scaled = std::trunc(factor * DamageMult * float(damage));
  // Armor above 1 makes the factor negative, and converting a negative or NaN float to uint8_t is
  // undefined, so both end here as 0.
  if (!(scaled > 0)) return 0;  // also NaN from a broken multiplier
  // Capped before the conversion for the same reason: a scaled 300 becomes 255.
  return uint8_t(std::min(scaled, 255.0f));
}

void HitMark::OnHit(DamagePackage pack) {
  if (DamageManager* owner = DamageManage.Get()) {
    owner->ApplyDamage(ScaledDamage(pack.Damage), pack.Direction, pack.ID, pack.Team);
    MarkCrosshair(pack);
  }
  ParticleFX(pack.Position, pack.Normal);
}

void HitMark::OnHitTest(DamagePackage pack) {
  MarkCrosshair(pack);
  ParticleFX(pack.Position, pack.Normal);
}

void HitMark::ParticleFX(Vec3 position, Vec3 normal) {
  SpawnHitEffect(GetWorld(), HitFX, position, normal);
}

void HitMark::MarkCrosshair(const DamagePackage& pack) {
  GameManager* settings = Kelto::Current().gameManager.Get();
  // The test for -1 stands on its own so that a hit whose ID is also -1 does not count as the
  // local player's.
  if (!settings || settings->PlayerNetID == -1 || pack.ID != settings->PlayerNetID) return;
  // The local playing character: the player manager's once it has found it, else the object
  // behind the settings' id.
  GameObject* character = nullptr;
  if (PlayerManager* players = Kelto::Current().playerManager.Get())
    if (Component* playing = players->PlayingCharacter.Get()) character = &playing->gameObject();
  if (!character)
    if (NetworkView* view = NetworkClient::Of(GetWorld()).FindView(settings->PlayerNetID))
      character = &view->gameObject();
  auto* inventory = character ? character->GetComponent<CharacterInventory>() : nullptr;
  FPSItemEquipment* inHand = inventory ? inventory->FPSEquipment.Get() : nullptr;
  // The crosshair sits on the item or below it; an item without one leaves this unanswered.
  if (inHand) inHand->gameObject().BroadcastMessage("Hit");
}

GameObject* SpawnHitEffect(World& world, const TemplateRef& effect, const Vec3& position,
                           const Vec3& normal) {
  // Returns null for an unset effect or a failed spawn. An instance it does return is already due
  // for removal after kHitEffectLifeTime, so a caller must not hold on to it for longer.
  if (!effect.IsSet()) return nullptr;
  GameObject* instance = world.Instantiate(effect.name, position, LookRotation(normal));
  if (instance) world.Destroy(instance, kHitEffectLifeTime);
  return instance;
}

}  // namespace kelto
