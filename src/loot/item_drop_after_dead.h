#pragma once
// The loot a dying creature or destructible may leave: on death ("DropItem"), on the master
// client, a roll (r from 0..99 drops when r >= (1 - DropRate) × 99) and then one entry of Item,
// equally likely, DropNum[i] units of it, at a random point of the object's box dropped to the
// ground.
#include <vector>

#include "platform/engine/component.h"
#include "platform/engine/math.h"
#include "platform/engine/refs.h"
#include "platform/net/network_view.h"

namespace kelto {

class ItemDropAfterDead : public NetworkCallbacks {
  KELTO_COMPONENT(ItemDropAfterDead, NetworkCallbacks)
 public:
  static void Describe(TypeBuilder<ItemDropAfterDead>& type);

  float DropRate = 1;
  std::vector<TemplateRef> Item;  // catalogue templates; empty: drops nothing
  std::vector<int> DropNum;       // units of each entry; 1 each when shorter than Item
  Vec3 Offset{0, 0.1f, 0};

  void OnStart() override;
  void DropItem();
};

}  // namespace kelto
