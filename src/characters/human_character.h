#pragma once
// The human character of the players (the HUD and the consumable items address this class). On
// top of the character core it drives the human animator, keeps the pill stock (a slow heal of
// RegetRate a second while pills last), heals, reacts to death, kills and respawns, and keeps
// damage off before the battle starts.
//
// Animator parameters, set on every peer from what every peer knows:
//   "BodyState"   int    the stance (the replicated MovementIndex), every frame
//   "Falling"     bool   the motor's free fall, every frame (with a motor)
//   "Velocity"    float  signed move speed along the facing (PlayMoveAnimation)
//   "SideVelocity" float smoothed sideways speed (PlayMoveAnimation)
//   "Shoot_Type"  int    the attack type: on start, on each attack and on "OnEquipChanged"
//   "Shoot"       trigger each attack ("RpcAttackAnimation" reaches every peer)
// The controller (content/animations/controllers/human.json) blends walk and run by Velocity,
// turns to crouch and prone by BodyState and plays the recoil on Shoot.
//
// Authority: the pill stock and health change on the master client only; "CmdUsepill" and
// "CmdUseheal" are honoured only from the character's owner (the master for a room-owned one).
// Pills, medkits and food are consumables the owner's peer takes from its inventory before
// asking: the master takes a remote owner's "CmdUseheal" or "CmdUsepill" only while its copy of
// that inventory holds one of PillItems, and removes it there; a consumable asks for a heal and
// then a pill gain, and the heal pays for the pill gain that follows it.
// The pill tick pauses while the character is dead, so pills never raise a body from 0 outside
// the respawn handshake; likewise a dead character cannot be healed.
#include <cstdint>
#include <vector>

#include "characters/character_system.h"

namespace kelto {

class HumanCharacter : public CharacterSystem {
  KELTO_COMPONENT(HumanCharacter, CharacterSystem)
 public:
  static void Describe(TypeBuilder<HumanCharacter>& type);
  HumanCharacter();

  uint8_t PillMax = 100;
  uint8_t RegetRate = 1;               // health restored per pill tick
  bool SpectreOnDead = true;           // the spectator camera follows this character's dead body
  std::vector<TemplateRef> PillItems;  // the consumables whose use heals and raises the pills

  // --- replicated value (the setter acts on the master client only, and only on change) ---
  uint8_t Pill() const { return pill; }
  void SetPill(uint8_t value) { pill.Set(value); }

  // Asked of the master by consumable items on the character that uses them.
  void UsePill(uint8_t num);
  void UseHeal(uint8_t num);

  // One pill tick (every second from a second after start; the master does the work).
  void PillUpdate();

  // --- hooks ---
  void OnStart() override;
  void OnFrame() override;
  void DoApplyDamage(uint8_t damage, Vec3 direction, int attackerID, uint8_t attackerTeam) override;
  void SetEnable(bool enable) override;
  void OnKilled(int killer, int me, std::string killtype) override;
  void OnThisThingDead() override;
  void OnRespawn(int spawner) override;
  void OnDestroyed() override;
  // The local player's own dead body is what the spectator camera follows (SpectreOnDead).
  void OnDeadBodySpawned(GameObject* deadbody) override;
  void PlayAttackAnimation(bool attacking, int attacktype) override;
  void PlayMoveAnimation(float magnitude, float side) override;
  void OnEquipChanged(int type);

  // --- remote calls ---
  void CmdUsepill(uint8_t num);
  // Removes one of PillItems from this peer's copy of the inventory; false when there is none.
  bool TakePillItem();
  void CmdUseheal(uint8_t num);

 protected:
  Replicated<uint8_t, "RpcSetPill"> pill{this, 0};

 private:
  bool pillPaidByHeal = false;  // master: the last heal took a consumable, the pill gain is paid
};

// The pieces the human characters share (HumanCharacter, PlayerCharacter): each one skips what
// the character does not carry.
namespace human {
// "BodyState" and, when `falling` is asked for and a motor exists, "Falling".
void SetStanceParameters(CharacterSystem& character, bool falling);
void SetMoveParameters(CharacterSystem& character, float magnitude, float side);
void SetAttackParameters(CharacterSystem& character, bool attacking, int attacktype);
// The damage gate: false while the game settings exist and the battle has not started.
bool BattleAllowsDamage();
// Enables or disables the view, the controls, the motor (reset) and the movement capsule.
void SetControlsEnabled(CharacterSystem& character, bool enable);
// The kill report to the match: the owner's end of match, then the kill score.
void ReportKill(CharacterSystem& character, int killer, int me);
// The master drops the character's row from the match's player table.
void RemoveFromPlayers(CharacterSystem& character);
// Pill stock and heal sums, formed before the bound so they cannot wrap in 8 bits.
uint8_t AddBounded(uint8_t value, uint8_t num, uint8_t max);
}  // namespace human

}  // namespace kelto
