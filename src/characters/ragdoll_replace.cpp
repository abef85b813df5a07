#include "characters/ragdoll_replace.h"

#include <vector>

#include "platform/engine/game_object.h"
#include "platform/engine/world.h"
#include "platform/physics/collider.h"
#include "platform/physics/rigid_body.h"

namespace kelto {

namespace {

constexpr float kRestSpeed = 0.01f;

// The first child of `parent` with a rigid body, each level searched before the next child's
// own children: a child with one ends the search at its level.
GameObject* FindRagdollRoot(const GameObject& parent) {
  for (GameObject* child : parent.Children()) {
    if (child->GetComponent<RigidBody>()) return child;
    if (GameObject* below = FindRagdollRoot(*child)) return below;
  }
  return nullptr;
}

}  // namespace

void RagdollReplace::Describe(TypeBuilder<RagdollReplace>& type) {
  type.Field("DisableDelay", &RagdollReplace::DisableDelay)
      .Field("RootRagdoll", &RagdollReplace::RootRagdoll);
}

void RagdollReplace::OnStart() {
  timeTemp = GetWorld().time.time;
  if (!RootRagdoll) RootRagdoll = FindRagdollRoot(gameObject());
}

void RagdollReplace::OnFrame() {
  if (GetWorld().time.time < timeTemp + DisableDelay) return;
  if (GameObject* root = RootRagdoll.Get())
    if (RigidBody* body = root->GetComponent<RigidBody>();
        body && Magnitude(body->Velocity()) > kRestSpeed)
      return;
  Freeze();
}

void RagdollReplace::Freeze() {
  World& world = GetWorld();
  for (RigidBody* body : gameObject().GetComponentsInChildren<RigidBody>(true))
    body->IsKinematic = true;
  for (Collider* collider : gameObject().GetComponentsInChildren<Collider>(true))
    world.Destroy(collider);
  world.Destroy(this);
}

}  // namespace kelto
