#pragma once
// An attachment point on a character's body (hand, back holsters, head...). It sits on an empty
// child object of the character model; the equipment instances attached to it are its children.
// The inventory numbers its stickers on creation (Index) and keeps ItemIndex (the catalogue
// index shown there, -1 none) and itemCollector (the slot shown there) up to date.
//
// A sticker may name a Part of the body (a path from the character's root, such as the right
// forearm or the camera rig): the inventory then hangs it there at PartPosition and
// PartRotation once its stickers are numbered, so what it holds follows that part as it is
// animated or turned (the weapon in the figure's hand, the first-person view before the
// camera). A body without that part keeps the sticker where it is.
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
  std::string Part;            // path from the character's root; empty: stays put
  Vec3 PartPosition{0, 0, 0};  // local position on the part
  Vec3 PartRotation{0, 0, 0};  // local Euler degrees on the part

  // Hangs the sticker on its Part of `root` (see the banner); false when it names none there or
  // that part is inactive.
  bool MoveToPart(GameObject& root);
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
