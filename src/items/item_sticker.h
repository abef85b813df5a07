#pragma once
// An attachment point on a character's body (hand, back holsters, head...). It sits on an empty
// child object of the character model; the equipment instances attached to it are its children.
// The inventory numbers its stickers on creation (Index) and keeps ItemIndex (the catalogue
// index shown there, -1 none) and itemCollector (the slot shown there) up to date.
#include <string>
#include <vector>

#include "items/equip_type.h"
#include "items/item_records.h"
#include "platform/engine/component.h"
#include "platform/engine/game_object.h"
#include "platform/engine/math.h"

namespace kelto {

class ItemEquipment;

class ItemSticker : public Component {
  KELTO_COMPONENT(ItemSticker, Component)
 public:
  static void Describe(TypeBuilder<ItemSticker>& type);

  int Index = 0;
  EquipType equipType = EquipType::None;
  CollectorRef itemCollector;
  std::string Tag;
  Vec3 RotationOffset{0, 0, 0};  // Euler degrees added to the sticker's rotation on attach
  int ItemIndex = -1;
  bool IsVisible = true;

  // Nothing attached (instances already marked for destruction do not count).
  bool IsEmpty() const;
  // The ItemEquipment of the first attached instance, or null.
  ItemEquipment* GetEquipped() const;
  // Shows or hides every renderer of the attached instances and remembers the choice.
  void Visible(bool visible);
  // The attached instances, oldest first.
  std::vector<GameObject*> Attached() const;
};

// Enables or disables every drawing component (types named "...Renderer", and their subclasses)
// on `root` and below.
void SetRenderersEnabled(GameObject& root, bool enabled);

}  // namespace kelto
