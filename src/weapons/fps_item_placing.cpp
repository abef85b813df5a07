/*
 * Places the held item where the player aims. FindPlacement serves both the per-frame preview and
 * the action, which searches again rather than reusing the preview's pose. The snap target it
 * stores outlives the call, so one search can affect the next. The spawn request goes to the
 * master client when the character has a live view, and is otherwise called directly on the
 * character.
 */
#include "weapons/fps_item_placing.h"

#include "characters/character_system.h"
#include "items/character_inventory.h"
#include "items/placing_area.h"
#include "network/sender_checks.h"
#include "platform/engine/game_object.h"
#include "platform/engine/world.h"
#include "platform/net/network_client.h"
#include "platform/physics/physics.h"

namespace kelto {

void FPSItemPlacing::Describe(TypeBuilder<FPSItemPlacing>& type) {
  using P = FPSItemPlacing;
  type.Field("ItemIndicator", &P::ItemIndicator)
      .Field("PlacingNormal", &P::PlacingNormal)
      .Field("SnapToCenter", &P::SnapToCenter)
      .Field("SoundPlaced", &P::SoundPlaced)
      .Field("Ranged", &P::Ranged)
      .Field("KeyPair", &P::KeyPair);
}

std::optional<ItemUseNumbers> FPSItemPlacing::Placeable() const {
  ItemUseNumbers numbers = UseNumbers(Ranged, 0);
  numbers.Keys = KeyPair;
  return numbers;
}

void FPSItemPlacing::OnStart() {
  FPSItemUse::OnStart();
  if (ItemIndicator.IsSet()) {
    GameObject& self = gameObject();
    preplacingObject = GetWorld().Instantiate(ItemIndicator.name, self.Position());
    // The preview stays hidden until a frame finds a placement. Without an ItemIndicator there is
    // no preview, yet the action still works.
    if (GameObject* preview = preplacingObject.Get()) preview->SetActive(false);
  }
}

void FPSItemPlacing::OnDestroy() {
  // The preview is a separate object in the world, so it has to be destroyed together with this
  // component.
  if (GameObject* preview = preplacingObject.Get()) GetWorld().Destroy(preview);
}

std::optional<FPSItemPlacing::Placement> FPSItemPlacing::FindPlacement() {
  GameObject* aim = AimPointer();
  std::optional<RaycastHit> found;
  if (aim)
    for (const RaycastHit& hit : PhysicsWorld::Of(GetWorld())
                                     .RaycastAll(aim->Position(), aim->Forward(), Ranged,
                                                 kAllLayers, QueryTriggers::Collide)) {
      auto* area = hit.gameObject ? hit.gameObject->GetComponent<PlacingArea>() : nullptr;
      // Hits without a PlacingArea, or whose area refuses KeyPair, are passed over instead of
      // ending the search, so they do not block an area behind them.
      if (!area || !area->KeyPairChecker(KeyPair)) continue;
      if (area->Snap || SnapToCenter) objectToSnap = hit.gameObject;
      found = hit;
      break;
    }
  if (!found) {
    objectToSnap.Reset();
    return std::nullopt;
  }
  // A snap target kept from an earlier aim still wins: only a miss clears it.
  if (GameObject* snap = objectToSnap.Get()) return Placement{snap->Position(), snap->Rotation()};
  CharacterSystem* c = character.Get();
  // A hit exists only when aim did, so aim needs no null check here.
  Vec3 facing = c ? c->gameObject().Forward() : aim->Forward();
  Vec3 up = PlacingNormal ? found->normal : Vector3::Up;
  // Projecting removes the part of facing along up, so the item turns around up without tilting:
  // facing (0, -0.6, 0.8) with up (0, 1, 0) looks along (0, 0, 0.8).
  return Placement{found->point, LookRotation(ProjectOnPlane(facing, up), up)};
}

void FPSItemPlacing::OnFrame() {
  GameObject* preview = preplacingObject.Get();
  if (!preview) return;
  std::optional<Placement> placement = FindPlacement();
  preview->SetActive(placement.has_value());
  if (placement) preview->SetPositionAndRotation(placement->position, placement->rotation);
}

void FPSItemPlacing::OnAction() {
  std::optional<Placement> placement = FindPlacement();
  // Without a placement nothing is requested, played or consumed.
  if (!placement) return;
  if (CharacterSystem* c = character.Get(); c && Item.IsSet()) {
    if (NetworkView* view = LiveView(*c))
      NetworkClient::Of(GetWorld())
          .Rpc(*view, "CmdRequestSpawnObject", RpcTarget::MasterClient, placement->position,
               placement->rotation, ItemID, std::string());
    else
      c->CmdRequestSpawnObject(placement->position, placement->rotation, ItemID, std::string());
    PlayOnce(SoundPlaced);
  }
  if (ConsumesItem() && Inventory()) TakeUsedItem();
}

}  // namespace kelto
