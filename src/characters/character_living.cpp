/*
 * Keeps a character's food and water as two 8-bit counters that repeating timers lower and remote
 * requests raise. A request passes through AskMaster to its Cmd handler, which adds the amount up
 * to a cap and stores it through a replicated setter. The stomach tick reads both counters and
 * turns an empty one into damage on the CharacterSystem held in a handle. OnStart looks for that
 * component before it starts the timers; without it, damage and healing do nothing while eating
 * and drinking still work.
 */
#include "characters/character_living.h"

#include "characters/character_system.h"
#include "characters/human_character.h"
#include "network/sender_checks.h"
#include "platform/engine/game_object.h"
#include "platform/engine/log.h"
#include "platform/engine/strings.h"
#include "platform/net/network_client.h"

namespace kelto {

namespace {
constexpr float kFirstTick = 1;
constexpr float kStomachPeriod = 1;
constexpr float kHungerPeriod = 15;
constexpr float kThirstPeriod = 10;
// Health lost per stomach tick without water, and without food.
constexpr uint8_t kThirstDamage = 2;
constexpr uint8_t kHungerDamage = 1;
}  // namespace

void CharacterLiving::Describe(TypeBuilder<CharacterLiving>& type) {
  type.Field("hungry", &CharacterLiving::hungry)
      .Field("HungryMax", &CharacterLiving::HungryMax)
      .Field("water", &CharacterLiving::water)
      .Field("WaterMax", &CharacterLiving::WaterMax)
      .Message("Respawn", &CharacterLiving::Respawn)
      .Remote("CmdEatUpdate", &CharacterLiving::CmdEatUpdate, From::Owner)
      .Remote("CmdDrinkUpdate", &CharacterLiving::CmdDrinkUpdate, From::Owner)
      .Remote("CmdHealthUpdate", &CharacterLiving::CmdHealthUpdate, From::Owner);
  Replicate(type, &CharacterLiving::hungry);
  Replicate(type, &CharacterLiving::water);
}

CharacterLiving::CharacterLiving() = default;

void CharacterLiving::OnStart() {
  if (!character) character = gameObject().GetComponent<CharacterSystem>();
  InvokeRepeating([this] { StomachUpdate(); }, kFirstTick, kStomachPeriod);
  InvokeRepeating([this] { HungryUpdate(); }, kFirstTick, kHungerPeriod);
  InvokeRepeating([this] { ThirstUpdate(); }, kFirstTick, kThirstPeriod);
}

// The caps are described fields and may differ from the 100 both counters start with, so a counter
// above its cap is pulled down: with HungryMax at 80, a hungry of 100 becomes 80.
void CharacterLiving::OnFrame() {
  if (hungry > HungryMax) SetHungry(HungryMax);
  if (water > WaterMax) SetWater(WaterMax);
}

// --- ticks ---

void CharacterLiving::HungryUpdate() {
  // The test also guards the cast: taking 1 from 0 would store 255, a full stomach.
  if (hungry > 0) SetHungry(uint8_t(hungry - 1));
}

void CharacterLiving::ThirstUpdate() {
  if (water > 0) SetWater(uint8_t(water - 1));
}

void CharacterLiving::StomachUpdate() {
  CharacterSystem* c = character.Get();
  if (!c || !c->IsAlive || !NetworkClient::Of(GetWorld()).IsMasterClient()) return;
  if (water == 0) c->ApplyDamage(kThirstDamage, Vector3::Up, c->NetID(), 0);
  if (hungry == 0) c->ApplyDamage(kHungerDamage, Vector3::Up, c->NetID(), 0);
}

// --- requests ---

void CharacterLiving::AskMaster(const char* call, uint8_t num,
                                void (CharacterLiving::*local)(uint8_t)) {
  // One path finds the handler by its name and the other by its pointer, so a caller must pass
  // both for the same handler.
  if (NetworkView* view = LiveView(*this))
    NetworkClient::Of(GetWorld()).Rpc(*view, call, RpcTarget::MasterClient, num);
  else
    (this->*local)(num);
}

void CharacterLiving::Eating(uint8_t num) {
  AskMaster("CmdEatUpdate", num, &CharacterLiving::CmdEatUpdate);
}

void CharacterLiving::Drinking(uint8_t num) {
  AskMaster("CmdDrinkUpdate", num, &CharacterLiving::CmdDrinkUpdate);
}

void CharacterLiving::Healing(uint8_t num) {
  if (character) AskMaster("CmdHealthUpdate", num, &CharacterLiving::CmdHealthUpdate);
}

void CharacterLiving::Respawn() {
  SetHungry(HungryMax);
  SetWater(WaterMax);
}

// From 90, eating 200 with a cap of 100 gives 100, not the 34 that an 8-bit sum would leave.
void CharacterLiving::CmdEatUpdate(uint8_t num) {
  SetHungry(human::AddBounded(hungry, num, HungryMax));
}

void CharacterLiving::CmdDrinkUpdate(uint8_t num) {
  SetWater(human::AddBounded(water, num, WaterMax));
}

void CharacterLiving::CmdHealthUpdate(uint8_t num) {
  CharacterSystem* c = character.Get();
  if (!c) return;
  // Healing is for the living; a dead body comes back only through the respawn.
  if (c->HP() == 0) {
    RefuseCall(*this, "CmdHealthUpdate", "the character is dead");
    return;
  }
  c->SetHP(human::AddBounded(c->HP(), num, c->HPmax));
}

}  // namespace kelto
