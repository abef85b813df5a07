/*
 * Turns a trigger into a throw request for the master client. Each trigger stores its choice of
 * force in throwType before calling Use(), because the action may run later, from the animation's
 * event, and reads the choice only then.
 */
#include "weapons/fps_item_throw.h"

#include <algorithm>

#include "characters/character_system.h"
#include "network/sender_checks.h"
#include "platform/engine/game_object.h"
#include "platform/net/network_client.h"

namespace kelto {

void FPSItemThrow::Describe(TypeBuilder<FPSItemThrow>& type) {
  type.Field("Force1", &FPSItemThrow::Force1)
      .Field("Force2", &FPSItemThrow::Force2)
      .Field("SoundThrow", &FPSItemThrow::SoundThrow);
}

void FPSItemThrow::Trigger() {
  if (!TriggerReady(OnFire1)) return;
  throwType = 0;
  Use();
}

void FPSItemThrow::Trigger2() {
  if (!TriggerReady(OnFire2)) return;
  throwType = 1;
  Use();
}

std::optional<ItemUseNumbers> FPSItemThrow::Throwable() const {
  // One set of numbers covers both triggers: the default forces 15 and 5 give a reach of 1 and a
  // maximum force of 15.
  return UseNumbers(kThrowAhead, std::max(Force1, Force2));
}

void FPSItemThrow::OnAction() {
  CharacterSystem* c = character.Get();
  GameObject* aim = AimPointer();
  if (Item.IsSet() && c && aim) {
    Vec3 forward = aim->Forward();
    Vec3 position = aim->Position() + forward * kThrowAhead;
    Vec3 force = forward * (throwType == 0 ? Force1 : Force2);
    if (NetworkView* view = LiveView(*c))
      NetworkClient::Of(GetWorld())
          .Rpc(*view, "CmdRequestThrowObject", RpcTarget::MasterClient, position, aim->Rotation(),
               ItemID, force);
    else
      c->CmdRequestThrowObject(position, aim->Rotation(), ItemID, force);
    PlayOnce(SoundThrow);
  }
  // Without an inventory the removal is skipped and the base action still runs.
  if (ConsumesItem() && Inventory() && !TakeUsedItem()) return;
  FPSItemEquipment::OnAction();
}

}  // namespace kelto
