#pragma once
// A consumable in the local player's hand (pills, a medkit, a bandage, food, water). A use takes
// one ItemUsed from the inventory and only then creates the Item effect object on the character
// (a local object on the user's peer; ApplyFood turns it into a heal and a pill gain), plays
// SoundUse and puts the previous primary item back in hand. A consumable with InfinityAmmo or
// without ItemUsed has no effect at all. With AutoUse it is used once as soon as it is equipped.
#include "platform/engine/refs.h"
#include "weapons/fps_item_use.h"

namespace kelto {

class FPSItemUsing : public FPSItemUse {
  KELTO_COMPONENT(FPSItemUsing, FPSItemUse)
 public:
  static void Describe(TypeBuilder<FPSItemUsing>& type);

  bool AutoUse = false;
  SoundRef SoundUse;

  void OnStart() override;
  void OnAction() override;
};

// The effect object of a food or medicine: on start it asks the master, for the HumanCharacter
// it was put on (the root of its object), to heal HealthPlus and to add DrinkPlus pills, then
// removes itself. Both sums stop at their maximum without wrapping in 8 bits.
class ApplyFood : public Component {
  KELTO_COMPONENT(ApplyFood, Component)
 public:
  static void Describe(TypeBuilder<ApplyFood>& type);

  uint8_t DrinkPlus = 10;   // pills added
  uint8_t HealthPlus = 10;  // health added

  void OnStart() override;
};

}  // namespace kelto
