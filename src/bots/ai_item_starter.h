#pragma once
// A bot's equipment, given in timed steps on the master client: the first set TimeWait / 2 ..
// TimeWait seconds after start, each later one NextTime .. 1.5 × NextTime seconds after the one
// before. A set gives one of its items at random (RandomEquipOne) or all of them, one of each.
// Every set given turns the brain's fighting on, and the first firearm is taken in hand through
// the character's controls.
//
// The master draws the set's item and tells every peer ("RpcGiveItemSet", buffered for late
// joiners), so every copy of the bot's inventory holds what the master's does: the other peers
// check the bot's shots against the weapons their copy carries.
#include <vector>

#include "items/item_records.h"
#include "platform/engine/component.h"
#include "platform/net/network_view.h"

namespace kelto {

class AICharacterShooterNav;
class CharacterSystem;

class AIItemStarter : public NetworkCallbacks {
  KELTO_COMPONENT(AIItemStarter, NetworkCallbacks)
 public:
  static void Describe(TypeBuilder<AIItemStarter>& type);

  Handle<CharacterSystem> character;  // found on start
  Handle<AICharacterShooterNav> ai;   // found on start
  std::vector<ItemSet> ItemSets;
  float TimeWait = 60;  // seconds before the first set (drawn from its half to it on start)
  double timeTmp = 0;
  int CurrentSet = 0;

  // Master client: gives set `k` (drawing its item) to every peer; false without a character
  // or inventory, or with no such set.
  bool GiveItemSet(int k);

  void OnStart() override;
  void OnFrame() override;

  // Every peer: adds set `set`'s item `item` (-1: all of them) to the bot's inventory.
  void RpcGiveItemSet(int set, int item);

 private:
  bool AddSet(int set, int item);
  void HoldFirstFirearm();
};

}  // namespace kelto
