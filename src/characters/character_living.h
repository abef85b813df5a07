#pragma once
// Hunger and thirst of a character (a component beside its character core): food (Hungry) and
// water (Water) fall by one every 15 s and every 10 s, and once a second a character with no
// water loses 2 health and one with no food 1, its own attacker on team 0 (so 100 health last
// 34 s with neither, 50 s without water alone). Eating, drinking and healing ask the master,
// whose sums are formed before the bound so they never wrap in 8 bits; a respawn (the
// character's "Respawn" message) fills both again.
//
// Authority: the ticks and every change run on the master client; the values replicate
// ("RpcSetHungry", "RpcSetWater", resent to late joiners). "CmdEatUpdate", "CmdDrinkUpdate" and
// "CmdHealthUpdate" are taken from the character's owner only (the master for a room-owned
// one), and healing not for the dead.
#include <cstdint>

#include "network/replicated.h"
#include "platform/engine/component.h"
#include "platform/engine/object.h"

namespace kelto {

class CharacterSystem;

class CharacterLiving : public Component {
  KELTO_COMPONENT(CharacterLiving, Component)
 public:
  static void Describe(TypeBuilder<CharacterLiving>& type);
  CharacterLiving();

  uint8_t HungryMax = 100;
  uint8_t WaterMax = 100;
  Handle<CharacterSystem> character;  // found on start

  // --- replicated values (the setters act on the master client only, and only on change) ---
  uint8_t Hungry() const { return hungry; }
  void SetHungry(uint8_t value) { hungry.Set(value); }
  uint8_t Water() const { return water; }
  void SetWater(uint8_t value) { water.Set(value); }

  // Asked of the master by the items that feed, water or heal the character.
  void Eating(uint8_t num);
  void Drinking(uint8_t num);
  void Healing(uint8_t num);
  // The character's "Respawn" message: both needs full again.
  void Respawn();

  // The ticks (the master does the work): the stomach once a second, hunger every 15 s,
  // thirst every 10 s, each first a second after start.
  void StomachUpdate();
  void HungryUpdate();
  void ThirstUpdate();

  void OnStart() override;
  void OnFrame() override;

  // --- remote calls ---
  void CmdEatUpdate(uint8_t num);
  void CmdDrinkUpdate(uint8_t num);
  void CmdHealthUpdate(uint8_t num);

 private:
  // Sends `call` to the master, or runs `local` where the character is not networked.
  void AskMaster(const char* call, uint8_t num, void (CharacterLiving::*local)(uint8_t));

  Replicated<uint8_t, "RpcSetHungry"> hungry{this, 100};
  Replicated<uint8_t, "RpcSetWater"> water{this, 100};
};

}  // namespace kelto
