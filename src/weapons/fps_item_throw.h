#pragma once
// A throwable in the local player's hand (a grenade). A use asks the master client to throw the
// Item object ("CmdRequestThrowObject"): from one unit in front of the aim, turned as the aim,
// pushed along the aim with Force1 for the primary trigger and Force2 for the secondary one. The
// master spawns it as a room object with the thrower's id and team on its DamageBase; its fuse
// and explosion are the thrown object's own (Projectile). The unit thrown leaves the inventory
// once the request is sent.
#include "platform/engine/refs.h"
#include "weapons/fps_item_use.h"

namespace kelto {

class FPSItemThrow : public FPSItemUse {
  KELTO_COMPONENT(FPSItemThrow, FPSItemUse)
 public:
  static void Describe(TypeBuilder<FPSItemThrow>& type);

  static constexpr float kThrowAhead = 1;  // units in front of the aim where the object appears

  float Force1 = 15;  // primary throw
  float Force2 = 5;   // secondary throw
  SoundRef SoundThrow;
  int throwType = 0;  // 0 primary, 1 secondary

  void Trigger() override;
  void Trigger2() override;
  void OnAction() override;
  std::optional<ItemUseNumbers> Throwable() const override;
};

}  // namespace kelto
