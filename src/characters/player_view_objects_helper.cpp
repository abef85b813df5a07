/*
 * Rebuilds a PlayerView's PlayerObjects by walking the tree below the character and collecting the
 * parts to hide.
 */
#include "characters/player_view_objects_helper.h"

#include "characters/fps_camera.h"
#include "characters/player_view.h"
#include "characters/text3d.h"
#include "items/equip_type.h"
#include "items/item_sticker.h"
#include "platform/engine/game_object.h"
#include "platform/render/mesh_renderer.h"

namespace kelto {

namespace {

// Depth-first, a parent before its children. A camera rig, a label or an item sticker ends the
// walk for its whole branch, while a mesh object is added and its children are still searched.
void Collect(GameObject& object, std::vector<Handle<GameObject>>& parts) {
  if (object.GetComponent<FPSCamera>() || object.GetComponent<Text3D>()) return;
  if (ItemSticker* sticker = object.GetComponent<ItemSticker>()) {
    if (sticker->equipType != EquipType::FPSItemView) parts.emplace_back(&object);
    return;
  }
  if (object.GetComponent<MeshRenderer>()) parts.emplace_back(&object);
  for (GameObject* child : object.Children()) Collect(*child, parts);
}

}  // namespace

void PlayerViewObjectsHelper::Describe(TypeBuilder<PlayerViewObjectsHelper>& type) {
  type.Message("SetObjects", &PlayerViewObjectsHelper::SetObjects);
}

void PlayerViewObjectsHelper::SetObjects() {
  PlayerView* view = gameObject().GetComponent<PlayerView>();
  if (!view) return;
  // Cleared first so that running this again doesn't list parts twice.
  view->PlayerObjects.clear();
  for (GameObject* child : gameObject().Children()) Collect(*child, view->PlayerObjects);
}

}  // namespace kelto
