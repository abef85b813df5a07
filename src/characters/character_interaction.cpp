// Interaction and delivery: the interaction requests, the pickup callbacks that the master
// client runs for picked-up objects, the item, backpack and storage deliveries, and the master's
// spawning of placed and thrown objects.
#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "characters/character_system.h"
#include "characters/damage_types.h"
#include "characters/fps_ray_active.h"
#include "core/kelto.h"
#include "items/character_inventory.h"
#include "items/fps_item_equipment.h"
#include "items/item_data.h"
#include "items/item_manager.h"
#include "items/item_sticker.h"
#include "items/object_placing.h"
#include "items/placing_area.h"
#include "network/game_network.h"
#include "network/sender_checks.h"
#include "platform/audio/audio.h"
#include "platform/engine/log.h"
#include "platform/engine/strings.h"
#include "platform/engine/world.h"
#include "platform/net/network_client.h"
#include "platform/physics/collider.h"
#include "platform/physics/physics.h"
#include "platform/physics/rigid_body.h"

namespace kelto {

namespace {

bool FiniteTransform(const Vec3& position, const Quat& rotation) {
  return IsFinite(position) && std::isfinite(rotation.x) && std::isfinite(rotation.y) &&
         std::isfinite(rotation.z) && std::isfinite(rotation.w);
}

// A rotation sent by a peer, made a unit quaternion (a zero one stands for no rotation).
Quat Normalize(const Quat& rotation) {
  return glm::dot(rotation, rotation) > 1e-12f ? glm::normalize(rotation) : QuatIdentity;
}

// An area that takes an item with `keys` touches `point`: the surface the placement ray met,
// or the snapping area whose own position it is.
bool AcceptingAreaAt(const Vec3& point, const std::vector<std::string>& keys) {
  constexpr float kTouch = 0.25f;
  for (Collider* collider :
       Physics::OverlapSphere(point, kTouch, kAllLayers, QueryTriggers::Collide)) {
    auto* area = collider->gameObject().GetComponent<PlacingArea>();
    if (area && area->KeyPairChecker(keys)) return true;
  }
  return false;
}

}  // namespace

// --- requests ---

void CharacterSystem::Interactive(GameObject* target) {
  const NetworkView* targetView = target ? target->GetComponent<NetworkView>() : nullptr;
  if (!targetView || targetView->ViewId() == 0) return;
  if (NetworkView* view = LiveView(*this))
    Net().Rpc(*view, "CmdDirectObjectInteractive", RpcTarget::MasterClient,
              int32_t(targetView->ViewId()));
}

void CharacterSystem::Interactive(Vec3 origin, Vec3 direction) {
  if (!IsMine()) return;
  if (NetworkView* view = LiveView(*this))
    Net().Rpc(*view, "CmdInteractive", RpcTarget::MasterClient, origin, direction);
  if (FPSRayActive* rays = rayActive.Get()) rays->ActiveLocalRay(origin, direction);
}

void CharacterSystem::Checking(Vec3 origin, Vec3 direction) {
  if (FPSRayActive* rays = rayActive.Get()) rays->CheckingRay(origin, direction);
}

Vec3 CharacterSystem::KnownPosition() const {
  return IsControlledHere() ? gameObject().Position() : positionSync;
}

bool CharacterSystem::WithinReach(const Vec3& point, float reach, std::string_view call) const {
  constexpr float kBody = 2;  // from the feet to the eyes and the hands, with room to spare
  float fastest = 0;
  for (const BodyStatePreset& preset : MovementPreset)
    fastest = std::max(fastest, preset.MoveSpeedMax);
  float slowestRate = std::min(SendRate, FarSendRate);
  float interval = slowestRate > 0 ? 1 / slowestRate : 2;
  float allowed = reach + kBody + fastest * interval;
  // A non-finite point compares false: refused.
  if (Distance(point, KnownPosition()) <= allowed) return true;
  return RefuseCall(*this, call, "out of the character's reach");
}

void CharacterSystem::CmdDirectObjectInteractive(int viewId) {
  if (!Net().IsMasterClient()) return;
  NetworkView* view = Net().FindView(viewId);
  if (!view) return;
  if (!WithinReach(view->gameObject().Position(), FPSRayActive::kInteractionLength,
                   "CmdDirectObjectInteractive"))
    return;
  view->gameObject().SendMessage("Pickup", &gameObject());
}

void CharacterSystem::CmdInteractive(Vec3 origin, Vec3 direction) {
  if (!Net().IsMasterClient()) return;
  if (!IsFinite(origin) || !IsFinite(direction)) return;
  // The ray itself is FPSRayActive::kInteractionLength long; its start must be at the body.
  if (!WithinReach(origin, 0, "CmdInteractive")) return;
  if (FPSRayActive* rays = rayActive.Get()) rays->ActiveRay(origin, direction);
}

// --- pickup callbacks (master client) ---

void CharacterSystem::PickupItemCallback(ItemData* item) {
  if (!item || !Net().IsMasterClient()) return;
  if (NetworkView* view = LiveView(*this))
    Net().Rpc(*view, "RpcReciveItem", RpcTarget::All, item->ItemID, int32_t(item->NumTag()),
              int32_t(item->Quantity()));
}

void CharacterSystem::PickupItemBackpackCallback(ItemBackpack* item) {
  if (!item || !Net().IsMasterClient()) return;
  NetworkView* view = LiveView(*this);
  if (!view) return;
  int owner = OwnerActor(*view, Net());
  Net().RpcTo(*view, "TargetReciveItemBackpack", owner, item->SyncItemdata);
  // The master's copy of a remote owner's inventory takes the contents too: the owner's drops
  // and trades are checked against it.
  CharacterInventory* inv = inventory.Get();
  if (owner != Net().LocalActor() && inv && !item->SyncItemdata.empty())
    inv->AddItemFromText(item->SyncItemdata);
}

void CharacterSystem::PickupStockCallback(GameObject* box) {
  if (!box || !Net().IsMasterClient()) return;
  CharacterInventory* boxInventory = box->GetComponent<CharacterInventory>();
  const NetworkView* boxView = box->GetComponent<NetworkView>();
  if (CharacterInventory* own = inventory.Get(); own && boxInventory) {
    own->PeerTrade = boxInventory;
    boxInventory->PeerTrade = own;
  }
  if (!boxView) return;
  if (NetworkView* view = LiveView(*this))
    Net().RpcTo(*view, "TargetReciveStock", OwnerActor(*view, Net()), int32_t(boxView->ViewId()));
}

// --- deliveries ---

void CharacterSystem::RpcReciveItem(std::string itemid, int numtag, int num) {
  ItemManager* catalogue = Kelto::Current().itemManager.Get();
  ItemData* item = catalogue ? catalogue->GetItemDataByID(itemid) : nullptr;
  CharacterInventory* inv = inventory.Get();
  if (!inv || !item || !inv->AddItemTest(item, num)) return;

  if (ItemSticker* sticker = inv->stickerTarget.Get()) {
    // The player dragged the item onto this sticker: what it holds makes room for it.
    if (!inv->DropItemBySticker(sticker)) inv->DropItemBySameEquipType(item);
    CollectorRef added = inv->AddItemByItemData(item, num, numtag, sticker->Index);
    if (added) {
      inv->EquipItemToStickerByCollector(added, sticker);
      inv->OnViewChanged();
    }
    inv->stickerTarget.Reset();
  } else {
    inv->DropItemBySameEquipType(item);
    inv->AddItemByItemData(item, num, numtag, -1);
  }
  // Once, at the character, at full volume.
  if (AudioSource* source = Audiosource.Get(); source && item->SoundPickup.IsSet())
    source->PlayOneShot(item->SoundPickup, 1);
}

void CharacterSystem::TargetReciveItemBackpack(std::string itemdata) {
  CharacterInventory* inv = inventory.Get();
  if (inv && !itemdata.empty()) inv->AddItemFromText(itemdata);
}

void CharacterSystem::TargetReciveStock(int viewId) {
  NetworkView* boxView = Net().FindView(viewId);
  if (!boxView) return;
  GameObject& box = boxView->gameObject();
  if (!box.GetComponentByTypeName("ItemStocker")) return;
  CharacterInventory* boxInventory = box.GetComponent<CharacterInventory>();
  if (CharacterInventory* own = inventory.Get(); own && boxInventory) {
    own->PeerTrade = boxInventory;
    boxInventory->PeerTrade = own;
  }
  // The box refreshes its stock and opens the storage panel for the local player's character,
  // and remembers this character as its user in every case.
  box.SendMessage("PickUpStock", &gameObject());
}

// --- the master's spawns ---

bool CharacterSystem::AllowsUse(const ItemData& item, const ItemUseNumbers& use,
                                const Vec3& position, std::string_view call) {
  // The master's own character was debited by its item; it needs no second look.
  if (SentFromHere(*this)) return true;
  if (!WithinReach(position, use.Reach, call)) return false;
  // Another peer's character must carry the item on the master's copy of its inventory, which
  // gives up the unit the use takes as the owner's own copy did.
  ItemManager* catalogue = Kelto::Current().itemManager.Get();
  CharacterInventory* inv = inventory.Get();
  const ItemData* consumed =
      catalogue && use.Consumed.IsSet() ? catalogue->GetItemByTemplate(use.Consumed) : nullptr;
  if (!inv || !inv->CheckItem(&item, 1) || (use.Consumed.IsSet() && !inv->CheckItem(consumed, 1)))
    return RefuseCall(*this, call, "the character does not carry the item");
  if (consumed) inv->RemoveItem(consumed, 1);
  return true;
}

void CharacterSystem::CmdRequestSpawnObject(Vec3 position, Quat rotation, std::string itemID,
                                            std::string itemData) {
  if (!Net().IsMasterClient()) return;
  if (!FiniteTransform(position, rotation)) return;
  if (!InsideLevel(position)) {
    RefuseCall(*this, "CmdRequestSpawnObject", "the position is outside the level");
    return;
  }
  // Players place their items bare; an item data text (a box's contents) is the master's to give.
  if (!itemData.empty() && !SentFromHere(*this)) {
    RefuseCall(*this, "CmdRequestSpawnObject", "a player's placed object carries no item data");
    return;
  }
  Kelto& registry = Kelto::Current();
  ItemManager* catalogue = registry.itemManager.Get();
  GameNetwork* network = registry.gameNetwork.Get();
  ItemData* item = catalogue ? catalogue->GetItemDataByID(itemID) : nullptr;
  FPSItemEquipment* fps = item ? catalogue->GetFPSitem(item->ItemIndex) : nullptr;
  std::optional<ItemUseNumbers> placing = fps ? fps->Placeable() : std::nullopt;
  if (!network || !placing || !placing->Item.IsSet()) return;
  if (!SentFromHere(*this) && !AcceptingAreaAt(position, placing->Keys)) {
    RefuseCall(*this, "CmdRequestSpawnObject", "nothing there accepts the item");
    return;
  }
  if (!AllowsUse(*item, *placing, position, "CmdRequestSpawnObject")) return;
  GameObject* spawned =
      network->RequestSpawnObject(placing->Item.name, position, Normalize(rotation));
  auto* placed = spawned ? spawned->GetComponent<ObjectPlacing>() : nullptr;
  if (!placed) return;
  placed->SetItemUID(ObjectPlacing::GetUniqueID(GetWorld()));
  placed->SetItemID(itemID);
  placed->SetItemData(itemData);
}

void CharacterSystem::CmdRequestThrowObject(Vec3 position, Quat rotation, std::string itemID,
                                            Vec3 force) {
  if (!Net().IsMasterClient()) return;
  if (!FiniteTransform(position, rotation) || !IsFinite(force)) return;
  if (!InsideLevel(position)) {
    RefuseCall(*this, "CmdRequestThrowObject", "the position is outside the level");
    return;
  }
  Kelto& registry = Kelto::Current();
  ItemManager* catalogue = registry.itemManager.Get();
  GameNetwork* network = registry.gameNetwork.Get();
  ItemData* item = catalogue ? catalogue->GetItemDataByID(itemID) : nullptr;
  FPSItemEquipment* fps = item ? catalogue->GetFPSitem(item->ItemIndex) : nullptr;
  std::optional<ItemUseNumbers> thrown = fps ? fps->Throwable() : std::nullopt;
  if (!network || !thrown || !thrown->Item.IsSet()) return;
  if (Magnitude(force) > thrown->MaxForce * 1.001f + 1e-4f && !SentFromHere(*this)) {
    RefuseCall(*this, "CmdRequestThrowObject", "a stronger throw than the item's");
    return;
  }
  if (!AllowsUse(*item, *thrown, position, "CmdRequestThrowObject")) return;
  GameObject* spawned =
      network->RequestSpawnObject(thrown->Item.name, position, Normalize(rotation));
  if (!spawned) return;
  if (auto* owner = spawned->GetComponent<DamageBase>()) {
    owner->OwnerID = NetID();
    owner->OwnerTeam = Team();
  }
  if (auto* body = spawned->GetComponent<RigidBody>()) body->AddForce(force, ForceMode::Impulse);
  // A projectile passes the push on to the other peers' copies.
  spawned->SendMessage("OnThrown", force);
}

}  // namespace kelto
