#include "bots/nav_agent.h"

#include "platform/engine/world.h"
#include "platform/nav/nav_agent.h"

namespace kelto {

void NavAgent::Describe(TypeBuilder<NavAgent>& type) {
  type.Field("Owner", &NavAgent::Owner)
      .Field("DistanceLimit", &NavAgent::DistanceLimit)
      .Field("Show", &NavAgent::Show);
}

void NavAgent::OnStart() {
  if (!agent) agent = gameObject().GetComponent<NavMeshAgent>();
  // Agents give way to each other in a random order.
  if (NavMeshAgent* a = agent.Get()) a->AvoidancePriority = GetWorld().random.Range(0, 100);
  // Renderers are found by type name: what they draw is no business of the bots.
  if (const ComponentType* renderer = ComponentRegistry::Global().Find("MeshRenderer"))
    for (auto& c : gameObject().Components())
      if (&c->Type() == renderer) c->SetEnabled(Show);
}

void NavAgent::SetTarget(const Vec3& position) {
  if (NavMeshAgent* a = agent.Get()) a->SetDestination(position);
}

void NavAgent::OnFrame() {
  GameObject* owner = Owner.Get();
  if (!owner || owner->IsDestroying()) {
    GetWorld().Destroy(&gameObject());
    return;
  }
  if (owner->LocalScale() == Vec3(kHiddenScale)) return;
  if (Distance(owner->Position(), gameObject().Position()) >= DistanceLimit)
    if (NavMeshAgent* a = agent.Get()) {
      Vec3 goal = a->Destination();
      bool going = a->HasPath() || a->PathPending();
      a->Warp(owner->Position());
      if (going) a->SetDestination(goal);
    }
}

}  // namespace kelto
