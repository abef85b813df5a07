#pragma once
// A melee creature: it walks and stands ("StateAnimation" 0 idle, 1 moving), and its attack
// ("Attacking") holds it still for StandAttackDuration while a cone sweep in front of it lands.
//
// The sweep: from its position + DamageOffset along its forward × Force (not normalised: the
// victims are handed that 70-unit direction), every hit box within DamageLength whose direction
// has a dot product of at least DamageDirection with it — with 0.5, everything less than about
// 89.6° off the forward, nothing behind. DoAttack sends it to every peer, so it must run on one
// peer only: the attack clip's "DoAttack" event calls it where the animal is controlled (the
// master for a room-owned animal).
//
// Its death scores differently from a player's: a death to itself and a point to whoever hit
// it last, with no end of match.
#include "characters/character_system.h"

namespace kelto {

class AnimalCharacter : public CharacterSystem {
  KELTO_COMPONENT(AnimalCharacter, CharacterSystem)
 public:
  static void Describe(TypeBuilder<AnimalCharacter>& type);
  AnimalCharacter();

  float DamageDirection = 0.5f;      // minimum dot product of the attack cone
  float Force = 70;                  // length of the attack direction
  float StandAttackDuration = 0.5f;  // seconds standing still after an attack starts
  double timeTmp = 0;                // when the last attack started

  void DoAttack();
  // The attack clip's event: the attack lands, on the peer that controls the animal.
  void AttackEvent();

  void OnFrame() override;
  void SetEnable(bool enable) override;
  void OnThisThingDead() override;
  void PlayAttackAnimation(bool attacking, int attacktype) override;
  void PlayMoveAnimation(float magnitude, float side) override;
};

}  // namespace kelto
