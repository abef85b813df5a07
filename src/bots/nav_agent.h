#pragma once
// A navigation agent that keeps near an owner object: it walks the path it is sent along, and
// whenever the owner is DistanceLimit or farther away it jumps back to the owner's place. A bot's
// brain sends it ahead and walks its character after it (bot_body.h).
#include "platform/engine/component.h"
#include "platform/engine/game_object.h"
#include "platform/engine/math.h"

namespace kelto {

class NavMeshAgent;

class NavAgent : public Component {
  KELTO_COMPONENT(NavAgent, Component)
 public:
  static void Describe(TypeBuilder<NavAgent>& type);

  Handle<GameObject> Owner;
  float DistanceLimit = 1;
  Handle<NavMeshAgent> agent;  // on this object, found on start
  bool Show = false;           // its renderers are drawn (to see the planned way)

  // Sends the agent to `position`.
  void SetTarget(const Vec3& position);

  void OnStart() override;
  void OnFrame() override;

  // An owner scaled to exactly this on every axis is hidden (a dead character waiting to
  // respawn): the agent stays where it is.
  static constexpr float kHiddenScale = 0.000001f;
};

}  // namespace kelto
