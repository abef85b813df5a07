/*
 * Slows a falling crate while its parachute is active, and turns the crate into loot once a tagged
 * object comes near. The parachute's active state is the only link between falling and landing:
 * contact switches it off, and the next physics step then adds no force. Opening is tested every
 * frame and does not depend on having landed.
 */
#include "loot/air_drop.h"

#include "items/item_spawn.h"
#include "loot/loot_placement.h"
#include "platform/engine/world.h"
#include "platform/net/network_client.h"
#include "platform/physics/rigid_body.h"

namespace kelto {

void AirDrop::Describe(TypeBuilder<AirDrop>& type) {
  type.Field("Parachute", &AirDrop::Parachute)
      .Field("Item", &AirDrop::Item)
      .Field("ItemNum", &AirDrop::ItemNum)
      .Field("Offset", &AirDrop::Offset)
      .Field("unpackaged", &AirDrop::unpackaged)
      .Field("PlayerTag", &AirDrop::PlayerTag)
      .Field("DistanceUnpack", &AirDrop::DistanceUnpack)
      .Field("rig", &AirDrop::rig)
      .Field("FloatForce", &AirDrop::FloatForce);
}

bool AirDrop::ParachuteShown() const {
  GameObject* parachute = Parachute.Get();
  return parachute && parachute->ActiveSelf();
}

void AirDrop::OnStart() {
  // A body set in the level data is kept.
  if (!rig.Get()) rig = gameObject().GetComponent<RigidBody>();
}

void AirDrop::OnFixedStep() {
  // Every peer simulates its own copy of the crate; the same push on each keeps their falls
  // alike (only the opening is the master's decision).
  if (RigidBody* body = rig.Get(); body && ParachuteShown())
    body->AddForce(Vec3(0, FloatForce, 0), ForceMode::Force);
}

void AirDrop::OnFrame() {
  if (unpackaged || !Net().IsMasterClient()) return;
  if (TaggedObjectWithin(PlayerTag, gameObject().Position(), DistanceUnpack)) Unpack();
}

void AirDrop::OnCollisionEnter(const Collision& /*collision*/) {
  if (GameObject* parachute = Parachute.Get()) parachute->SetActive(false);
}

void AirDrop::Unpack() {
  // Set before the loop, so the crate counts as opened even if no item comes out.
  unpackaged = true;
  World& world = GetWorld();
  for (int i = 0; i < ItemNum; ++i) {
    Vec3 point = DropToGround(world, RandomPointInBox(world, gameObject()), Offset, &gameObject());
    // ItemNum is an upper limit: when one choice out of 3 yields nothing, that turn is skipped and
    // at most 2 items appear.
    if (std::optional<LootItem> item = ChooseLootItem(world, Item))
      SpawnWorldItem(world, item->templateName, item->numTag, item->quantity, point, QuatIdentity);
  }
}

}  // namespace kelto
