// Attacks: the attack animation calls, the hit-scan shot, the weapon shot by catalogue index and
// the melee sweep. Every peer traces the same rays from the shot's seed (FPSRayActive), so the
// effects agree without sending hits; only the master's trace changes health (DamageManager).
//
// The traces run only for calls sent by the peer that controls this character (the declared
// policy), and only within the numbers of the attacker's weapons (MaxAttack): another peer
// cannot shoot in someone else's name, and no shot costs more than a real weapon's.
#include <algorithm>
#include <cmath>
#include <optional>

#include "characters/character_system.h"
#include "characters/fps_ray_active.h"
#include "core/kelto.h"
#include "items/character_inventory.h"
#include "items/fps_item_equipment.h"
#include "items/item_data.h"
#include "items/item_manager.h"
#include "network/sender_checks.h"
#include "platform/engine/log.h"
#include "platform/engine/strings.h"
#include "platform/engine/world.h"
#include "platform/net/network_client.h"

namespace kelto {

namespace {
// The built-in attack casts one straight ray (spread 0; seed 1 is then irrelevant).
constexpr uint8_t kBuiltInRays = 1;
constexpr uint8_t kBuiltInSpread = 0;
constexpr uint8_t kBuiltInSeed = 1;

bool FiniteRay(const Component& self, const Vec3& origin, const Vec3& direction,
               std::string_view call) {
  if (IsFinite(origin) && IsFinite(direction)) return true;
  return RefuseCall(self, call, "not a finite ray");
}

constexpr std::string_view kBeyondWeapons = "beyond the numbers of the attacker's weapons";
}  // namespace

CharacterSystem::AttackLimits CharacterSystem::MaxAttack() const {
  AttackLimits limits{kBuiltInRays, Damage, DamageLength, Penetrate};
  ItemManager* catalogue = Kelto::Current().itemManager.Get();
  const CharacterInventory* inv = inventory.Get();
  if (!catalogue || !inv) return limits;
  for (const CollectorRef& slot : inv->Items) {
    if (!slot || !slot->Item || slot->Num < 1) continue;
    FPSItemEquipment* item = catalogue->GetFPSitem(slot->ItemIndex);
    std::optional<FirearmNumbers> weapon = item ? item->Firearm() : std::nullopt;
    if (!weapon) continue;
    limits.rays = std::max<uint8_t>(limits.rays, std::max<uint8_t>(weapon->BulletNum, 1));
    limits.damage = std::max(limits.damage, weapon->Damage);
    limits.distance = std::max(limits.distance, weapon->Distance);
    limits.penetrate = std::max(limits.penetrate, weapon->MaxPenetrate);
  }
  return limits;
}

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
  if (!FiniteRay(*this, origin, direction, "RpcdoDamage")) return;
  // Each ray costs every peer a trace as long as it is: the shooter's numbers are bounded by
  // what its weapons can do.
  AttackLimits limits = MaxAttack();
  if (num > limits.rays || damage > limits.damage || !(distance >= 0) ||
      distance > limits.distance || penetrate > limits.penetrate) {
    RefuseCall(*this, "RpcdoDamage", kBeyondWeapons);
    return;
  }
  TraceShot(origin, direction, num, spread, seed, damage, distance, penetrate, id, team);
}

void CharacterSystem::RpcdoDamagebyItemIndex(Vec3 origin, Vec3 direction, int itemid,
                                             uint8_t seed) {
  if (!FiniteRay(*this, origin, direction, "RpcdoDamagebyItemIndex")) return;
  ItemManager* catalogue = Kelto::Current().itemManager.Get();
  FPSItemEquipment* item = catalogue ? catalogue->GetFPSitem(itemid) : nullptr;
  std::optional<FirearmNumbers> weapon = item ? item->Firearm() : std::nullopt;
  if (!weapon) return;  // not a firearm on this peer's catalogue: nothing to trace
  // The shot has the weapon's own numbers; the shooter must carry that weapon.
  const CharacterInventory* inv = inventory.Get();
  if (!inv || inv->GetItemNumByIndex(itemid) < 1) {
    RefuseCall(*this, "RpcdoDamagebyItemIndex", "the shooter carries no such weapon");
    return;
  }
  TraceShot(origin, direction, weapon->BulletNum, weapon->Spread, seed, weapon->Damage,
            weapon->Distance, weapon->MaxPenetrate, NetID(), Team());
}

void CharacterSystem::RpcdoOverlapDamage(Vec3 origin, Vec3 direction, uint8_t damage,
                                         float distance, float dot, int id, uint8_t team) {
  if (!FiniteRay(*this, origin, direction, "RpcdoOverlapDamage")) return;
  AttackLimits limits = MaxAttack();
  if (damage > limits.damage || !(distance >= 0) || distance > limits.distance ||
      !std::isfinite(dot)) {
    RefuseCall(*this, "RpcdoOverlapDamage", kBeyondWeapons);
    return;
  }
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
