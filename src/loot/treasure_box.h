#pragma once
// A breakable loot box. When it dies the master client rolls for loot (r from 0..99 drops when
// r >= (1 - DropRate) × 99, so rate 1 always drops and rate 0 only on r = 99) and spawns one
// item of Item, equally likely, as a plain networked object on the ground below the box (the
// ray starts 1 unit above it). Health and death are the DamageManager's.
#include <vector>

#include "characters/damage_manager.h"
#include "platform/engine/math.h"
#include "platform/engine/refs.h"

namespace kelto {

class TreasureBox : public DamageManager {
  KELTO_COMPONENT(TreasureBox, DamageManager)
 public:
  static void Describe(TypeBuilder<TreasureBox>& type);

  float DropRate = 1;
  std::vector<TemplateRef> Item;  // empty: drops nothing
  Vec3 Offset{0, 0.1f, 0};

  void OnThisThingDead() override;
};

}  // namespace kelto
