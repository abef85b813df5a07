#pragma once
// A placeable in the local player's hand (walls, floors, doors, boxes, a campfire). The
// placement ray runs Ranged units from the aim and takes the first surface, in the order the
// physics reports them, whose PlacingArea accepts this item's keys (KeyPair); a snapping area
// (or SnapToCenter) makes the area's own position and rotation the placement. Every frame the
// preview (a local copy of ItemIndicator) shows there, hidden while nothing accepts the item;
// a use asks the master client to spawn the Item object there ("CmdRequestSpawnObject", with an
// empty item data text) and then takes one ItemUsed from the inventory. Aimed at nothing that
// accepts the item, a use sends nothing and takes nothing.
#include <optional>
#include <string>
#include <vector>

#include "platform/engine/math.h"
#include "platform/engine/refs.h"
#include "weapons/fps_item_use.h"

namespace kelto {

class FPSItemPlacing : public FPSItemUse {
  KELTO_COMPONENT(FPSItemPlacing, FPSItemUse)
 public:
  static void Describe(TypeBuilder<FPSItemPlacing>& type);

  TemplateRef ItemIndicator;  // preview shown where the item would go
  bool PlacingNormal = true;  // the placed object's up follows the surface normal
  bool SnapToCenter = false;  // snap to any accepting area's own pose
  SoundRef SoundPlaced;
  float Ranged = 4;  // reach of the placement ray
  std::vector<std::string> KeyPair{""};
  Handle<GameObject> preplacingObject;  // the preview instance
  Handle<GameObject> objectToSnap;      // the area to snap to

  // Where the placement ray meets an accepting area; none when nothing accepts the item.
  struct Placement {
    Vec3 position{0, 0, 0};
    Quat rotation = QuatIdentity;
  };
  std::optional<Placement> FindPlacement();

  void OnAction() override;
  std::optional<ItemUseNumbers> Placeable() const override;

  void OnStart() override;
  void OnFrame() override;
  void OnDestroy() override;
};

}  // namespace kelto
