/*
 * Gathers the transforms the master client publishes during a frame and sends them to the other
 * peers in one call at the end of it. Publish keeps at most one entry per network id in pending,
 * and OnLateFrame empties that list and encodes it. On a receiving peer RpcCharacterTransforms
 * decodes the bytes and hands each usable entry to its character. When a player enters, the master
 * queues every character again, so the newcomer also learns where those at rest stand.
 */
#include "characters/character_transforms.h"

#include <algorithm>
#include <cmath>

#include "characters/character_system.h"
#include "network/sender_checks.h"
#include "platform/engine/game_object.h"
#include "platform/engine/world.h"
#include "platform/net/network_client.h"

namespace kelto {

namespace {
// The world's one batcher (a weak handle: a scene change destroys it with the characters).
struct TransformsSlot {
  Handle<CharacterTransforms> batcher;
};
}  // namespace

void CharacterTransforms::Describe(TypeBuilder<CharacterTransforms>& type) {
  type.Remote("RpcCharacterTransforms", &CharacterTransforms::RpcCharacterTransforms, From::Master);
}

CharacterTransforms& CharacterTransforms::Of(World& world) {
  TransformsSlot& slot = world.Local<TransformsSlot>();
  // A batcher that is being destroyed may still resolve through the handle; it counts as gone, so
  // no sample is queued on an object about to vanish.
  if (CharacterTransforms* batcher = slot.batcher.Get(); batcher && !batcher->IsDestroying())
    return *batcher;
  GameObject* object = world.CreateObject("CharacterTransforms");
  object->AddComponent<NetworkView>()->SetViewId(kViewId);
  CharacterTransforms* batcher = object->AddComponent<CharacterTransforms>();
  slot.batcher = batcher;
  return *batcher;
}

void CharacterTransforms::Publish(CharacterSystem& character) {
  const NetworkView* view = character.gameObject().GetComponent<NetworkView>();
  if (!view || view->ViewId() == 0 || !Net().IsMasterClient()) return;
  TransformSample sample{view->ViewId(), character.PositionSync(), character.RotationYSync()};
  auto same = [&](const TransformSample& s) { return s.netId == sample.netId; };
  // A later publish in the same frame overwrites the earlier one: setting the position and then
  // the yaw of id 12 leaves one sample that holds both new values.
  if (auto it = std::find_if(pending.begin(), pending.end(), same); it != pending.end())
    *it = sample;
  else
    pending.push_back(sample);
}

void CharacterTransforms::OnLateFrame() {
  if (pending.empty()) return;
  std::vector<TransformSample> batch;
  // Emptied before the checks below, so samples gathered while offline or before losing the master
  // role are dropped instead of going out in a later frame.
  batch.swap(pending);
  NetworkClient& net = Net();
  if (!net.IsMasterClient() || !net.InRoom() || net.OfflineMode()) return;
  std::optional<ByteArray> bytes = EncodeTransforms(std::move(batch));
  if (!bytes) {
    Log::Warning("[Net] A character's transform does not fit the batch; this frame's not sent.");
    return;
  }
  net.Rpc(View(), "RpcCharacterTransforms", RpcTarget::Others, std::move(*bytes));
}

void CharacterTransforms::OnPlayerEnteredRoom(const NetPlayer&) {
  if (!Net().IsMasterClient()) return;
  for (CharacterSystem* character : GetWorld().FindObjectsOfType<CharacterSystem>())
    Publish(*character);
}

void CharacterTransforms::RpcCharacterTransforms(ByteArray batch) {
  std::optional<std::vector<TransformSample>> samples = DecodeTransforms(batch);
  if (!samples) {
    RefuseCall(*this, "RpcCharacterTransforms", "the batch is malformed");
    return;
  }
  NetworkClient& net = Net();
  for (const TransformSample& s : *samples) {
    NetworkView* view = net.FindView(s.netId);
    CharacterSystem* character =
        view ? view->gameObject().GetComponent<CharacterSystem>() : nullptr;
    if (!character) continue;  // destroyed here meanwhile, or not a character
    // A bad position costs only its own entry; the rest of the batch is still applied.
    if (!InsideLevel(s.position)) {
      RefuseCall(*this, "RpcCharacterTransforms", "a position is outside the level");
      continue;
    }
    character->ReceiveTransform(s.position, s.rotationY);
  }
}

}  // namespace kelto
