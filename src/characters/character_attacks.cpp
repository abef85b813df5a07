// Attacks: the attack animation calls, the hit-scan shot, the weapon shot by catalogue index and
// the melee sweep. Every peer traces the same rays from the shot's seed (FPSRayActive), so the
// effects agree without sending hits; only the master's trace changes health (DamageManager).
//
// The traces run only for calls sent by the peer that controls this character (its owner, or
// the master client for a room-owned one): another peer cannot shoot in someone else's name.
#include "characters/character_system.h"
#include "core/kelto.h"
#include "items/character_inventory.h"
#include "items/fps_item_equipment.h"
#include "items/item_manager.h"
#include "network/sender_checks.h"
#include "platform/engine/log.h"
#include "platform/engine/strings.h"
#include "platform/engine/world.h"
#include "platform/net/network_client.h"
#include "weapons/fps_ray_active.h"

namespace kelto {

namespace {
// The built-in attack casts one straight ray (spread 0; seed 1 is then irrelevant).
constexpr uint8_t kBuiltInRays = 1;
constexpr uint8_t kBuiltInSpread = 0;
constexpr uint8_t kBuiltInSeed = 1;

bool FiniteRay(const Vec3& origin, const Vec3& direction, const std::string& name,
               std::string_view call) {
  if (IsFinite(origin) && IsFinite(direction)) return true;
  Log::Warning(Cat("[Character] ", call, " on ", name, " ignored: not a finite ray."));
  return false;
}
}  // namespace

void CharacterSystem::AttackAnimation(int attacktype) {
  AttackType = attacktype;
  AttackAnimation();
}

void CharacterSystem::AttackAnimation() {
  if (NetworkView* view = LiveView(*this))
    Net().Rpc(*view, "RpcAttackAnimation", RpcTarget::All, uint8_t(AttackType));
}

void CharacterSystem::RpcAttackAnimation(uint8_t attacktype) {
  PlayAttackAnimation(true, attacktype);
}

void CharacterSystem::AttackTo(Vec3 direction, uint8_t attacktype) {
  if (NetworkView* view = LiveView(*this))
    Net().Rpc(*view, "CmdattackTo", RpcTarget::MasterClient, direction, attacktype);
}

void CharacterSystem::CmdattackTo(Vec3 /*direction*/, uint8_t attacktype) {
  if (!Net().IsMasterClient()) return;
  PlayAttackAnimation(true, attacktype);
}

void CharacterSystem::DoDamage(Vec3 origin, Vec3 direction, uint8_t num, uint8_t spread,
                               uint8_t seed, uint8_t damage, float distance, uint8_t penetrate,
                               int id, uint8_t team) {
  if (NetworkView* view = LiveView(*this))
    Net().Rpc(*view, "RpcdoDamage", RpcTarget::All, origin, direction, num, spread, seed, damage,
              distance, penetrate, int32_t(id), team);
}

void CharacterSystem::DoDamage() {
  GameObject& self = gameObject();
  DoDamage(self.Position() + DamageOffset, self.Forward(), kBuiltInRays, kBuiltInSpread,
           kBuiltInSeed, Damage, DamageLength, Penetrate, NetID(), Team());
}

void CharacterSystem::DoDamageByItemIndex(Vec3 origin, Vec3 direction, int itemid, uint8_t seed) {
  if (NetworkView* view = LiveView(*this))
    Net().Rpc(*view, "RpcdoDamagebyItemIndex", RpcTarget::All, origin, direction, int32_t(itemid),
              seed);
}

void CharacterSystem::DoOverlapDamage(Vec3 origin, Vec3 direction, uint8_t damage, float distance,
                                      float dot, int id, uint8_t team) {
  if (FPSRayActive* rays = rayActive.Get())
    if (rays->OverlapTest(origin, direction, damage, distance, dot, id, team)) PlayDamageSound();
  if (NetworkView* view = LiveView(*this))
    Net().Rpc(*view, "RpcdoOverlapDamage", RpcTarget::All, origin, direction, damage, distance, dot,
              int32_t(id), team);
}

void CharacterSystem::TraceShot(Vec3 origin, Vec3 direction, uint8_t num, uint8_t spread,
                                uint8_t seed, uint8_t damage, float distance, uint8_t penetrate,
                                int id, uint8_t team) {
  if (FPSRayActive* rays = rayActive.Get())
    if (rays->ShootRay(origin, direction, num, spread, seed, damage, distance, penetrate, id, team))
      PlayDamageSound();
  // The owner's first-person weapon made its own effects when it fired; the others replay the
  // shot on the third-person weapon.
  if (!IsMine())
    if (CharacterInventory* inv = inventory.Get())
      inv->EquipmentOnAction(direction, num, spread, seed);
}

void CharacterSystem::RpcdoDamage(Vec3 origin, Vec3 direction, uint8_t num, uint8_t spread,
                                  uint8_t seed, uint8_t damage, float distance, uint8_t penetrate,
                                  int id, uint8_t team) {
  if (!FiniteRay(origin, direction, Name(), "RpcdoDamage")) return;
  TraceShot(origin, direction, num, spread, seed, damage, distance, penetrate, id, team);
}

void CharacterSystem::RpcdoDamagebyItemIndex(Vec3 origin, Vec3 direction, int itemid,
                                             uint8_t seed) {
  if (!FiniteRay(origin, direction, Name(), "RpcdoDamagebyItemIndex")) return;
  ItemManager* catalogue = Kelto::Current().itemManager.Get();
  FPSItemEquipment* item = catalogue ? catalogue->GetFPSitem(itemid) : nullptr;
  auto* weapon = item ? item->gameObject().GetComponent<FPSWeaponEquipment>() : nullptr;
  if (!weapon) return;  // not a firearm on this peer's catalogue: nothing to trace
  TraceShot(origin, direction, weapon->BulletNum, weapon->Spread, seed, weapon->Damage,
            weapon->Distance, weapon->MaxPenetrate, NetID(), Team());
}

void CharacterSystem::RpcdoOverlapDamage(Vec3 origin, Vec3 direction, uint8_t damage,
                                         float distance, float dot, int id, uint8_t team) {
  if (!FiniteRay(origin, direction, Name(), "RpcdoOverlapDamage")) return;
  if (FPSRayActive* rays = rayActive.Get())
    if (rays->Overlap(origin, direction, damage, distance, dot, id, team)) PlayDamageSound();
  if (!IsMine())
    if (CharacterInventory* inv = inventory.Get()) inv->EquipmentOnAction(direction, 1, 0, 0);
}

void CharacterSystem::PlayDamageSound() {
  AudioSource* source = Audiosource.Get();
  if (source && !DamageSound.empty())
    source->PlayOneShot(DamageSound[GetWorld().random.Range(0, int(DamageSound.size()))], 1);
}

void CharacterSystem::PlayIdleSound() {
  AudioSource* source = Audiosource.Get();
  if (source && !SoundIdle.empty())
    source->PlayOneShot(SoundIdle[GetWorld().random.Range(0, int(SoundIdle.size()))], 1);
}

}  // namespace kelto
