#include "weapons/fps_item_using.h"

#include "characters/human_character.h"
#include "items/character_inventory.h"
#include "platform/engine/game_object.h"
#include "platform/engine/log.h"
#include "platform/engine/world.h"

namespace kelto {

void FPSItemUsing::Describe(TypeBuilder<FPSItemUsing>& type) {
  type.Field("AutoUse", &FPSItemUsing::AutoUse).Field("SoundUse", &FPSItemUsing::SoundUse);
}

void FPSItemUsing::OnStart() {
  FPSItemUse::OnStart();
  if (!AutoUse) return;
  Log::Info("Using");
  Use();
}

void FPSItemUsing::OnAction() {
  CharacterSystem* c = character.Get();
  CharacterInventory* inv = Inventory();
  // Nothing to consume, nothing happens: the unit leaves the inventory before the effect exists.
  if (Item.IsSet() && ConsumesItem() && c && inv && inv->RemoveItem(UsedItem(), 1)) {
    GameObject& self = gameObject();
    GetWorld().Instantiate(Item.name, self.Position(), self.Rotation(), &c->gameObject());
    PlayOnce(SoundUse);
    // This item leaves the hand at the end of the frame; the previous primary item returns.
    inv->EquipPreviousPrimary();
  }
  FPSItemEquipment::OnAction();
}

void ApplyFood::Describe(TypeBuilder<ApplyFood>& type) {
  type.Field("DrinkPlus", &ApplyFood::DrinkPlus).Field("HealthPlus", &ApplyFood::HealthPlus);
}

void ApplyFood::OnStart() {
  if (auto* human = gameObject().Root().GetComponent<HumanCharacter>()) {
    human->UseHeal(HealthPlus);
    human->UsePill(DrinkPlus);
  }
  GetWorld().Destroy(&gameObject());
}

}  // namespace kelto
