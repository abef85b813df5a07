/*
 * Adds a melee attack to CharacterSystem. Starting an attack sets spdMovAtkMult to 0 and stamps
 * timeTmp, and the frame hook restores the multiplier later; the damage itself waits for the
 * clip's event. Each override does its own part first and then hands on to the base class.
 */
#include "characters/animal_character.h"

#include "characters/human_character.h"
#include "core/kelto.h"
#include "match/network_gameplay_manager.h"
#include "match/score_manager.h"
#include "platform/animation/animator.h"
#include "platform/engine/time.h"
#include "platform/engine/world.h"

namespace kelto {

namespace {
// Above this move value the animal plays its moving state.
constexpr float kMovingThreshold = 0.4f;
}  // namespace

void AnimalCharacter::Describe(TypeBuilder<AnimalCharacter>& type) {
  // The "DoAttack" message is bound to AttackEvent, not to the method of that name, so the control
  // and alive checks come first.
  type.Field("DamageDirection", &AnimalCharacter::DamageDirection)
      .Field("Force", &AnimalCharacter::Force)
      .Field("StandAttackDuration", &AnimalCharacter::StandAttackDuration)
      .Message("DoAttack", &AnimalCharacter::AttackEvent);
}

AnimalCharacter::AnimalCharacter() = default;

void AnimalCharacter::DoAttack() {
  Vec3 origin = gameObject().Position() + DamageOffset;
  Vec3 direction = gameObject().Forward() * Force;
  DoOverlapDamage(origin, direction, Damage, DamageLength, DamageDirection, NetID(), Team());
}

void AnimalCharacter::AttackEvent() {
  if (IsControlledHere() && IsAlive) DoAttack();
}

void AnimalCharacter::OnFrame() {
  // An attack started at 10.0 with the default 0.5 frees the animal on the first frame after 10.5.
  if (Clock().time > timeTmp + StandAttackDuration) spdMovAtkMult = 1;
  CharacterSystem::OnFrame();
}

void AnimalCharacter::SetEnable(bool enable) {
  human::SetControlsEnabled(*this, enable);
  CharacterSystem::SetEnable(enable);
}

void AnimalCharacter::OnThisThingDead() {
  if (NetID() != -1) RemoveCharacterData();
  gameObject().SendMessage("DropItem");  // its loot, when it carries an after-death drop
  NetworkGameplayManager* match = Kelto::Current().NetworkGameplay.Get();
  if (ScoreManager* scores = match ? match->scoreManager.Get() : nullptr) {
    scores->AddDead(1, NetID());
    // An animal that hit itself last counts as a death but earns nobody a point.
    if (LastHitByID() != NetID()) scores->AddScore(1, LastHitByID());
  }
  CharacterSystem::OnThisThingDead();
}

void AnimalCharacter::PlayAttackAnimation(bool attacking, int attacktype) {
  Animator* anim = animator.Get();
  if (anim && attacking) {
    anim->SetTrigger("Attacking");
    spdMovAtkMult = 0;  // stands still while the attack plays out
    // Another attack during the hold restarts it from here.
    timeTmp = Clock().time;
  }
  CharacterSystem::PlayAttackAnimation(attacking, attacktype);
}

void AnimalCharacter::PlayMoveAnimation(float magnitude, float side) {
  // The comparison becomes 1 or 0; exactly 0.4 still counts as idle.
  if (Animator* anim = animator.Get()) anim->SetInt("StateAnimation", magnitude > kMovingThreshold);
  CharacterSystem::PlayMoveAnimation(magnitude, side);
}

}  // namespace kelto
