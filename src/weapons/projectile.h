#pragma once
// Projectiles.
//
// Projectile: a thrown or fired object (a grenade) that lives Duration seconds and leaves its
// Spawn object (usually an explosion) where it ends. Its owner ends it for everybody through
// the network; every peer, seeing it destroyed, creates its own local copy of Spawn with the
// projectile's owner record, so the explosion runs (and deals its damage) on every peer.
//
// ProjectileMove: a purely visual projectile (a tracer, a rocket's look) that flies straight
// ahead at Speed and is destroyed locally after lifeTime.
#include "characters/damage_types.h"
#include "platform/engine/component.h"
#include "platform/engine/math.h"
#include "platform/engine/refs.h"

namespace kelto {

class Projectile : public DamageBase {
  KELTO_COMPONENT(Projectile, DamageBase)
 public:
  static void Describe(TypeBuilder<Projectile>& type);

  float Duration = 3;  // seconds until it ends
  TemplateRef Spawn;   // created where it ends
  float timeTemp = 0;  // start time
  bool isQuitting = false;

  // Takes the thrower's id and snaps to a pose.
  void PositionUpdate(Vec3 position, Quat rotation, int id);
  // The master threw it with `force` (an impulse it has applied to its own copy): the other
  // peers' copies get the same push ("RpcLaunch"), so the grenade flies and ends in the same
  // place everywhere.
  void OnThrown(Vec3 force);
  void RpcLaunch(Vec3 force);

  void OnStart() override;
  void OnFrame() override;
  void OnDestroy() override;
  void OnQuit() override;

 private:
  bool endRequested = false;
};

class ProjectileMove : public Component {
  KELTO_COMPONENT(ProjectileMove, Component)
 public:
  static void Describe(TypeBuilder<ProjectileMove>& type);

  float Speed = 100;   // units per second
  float lifeTime = 1;  // seconds

  void OnStart() override;
  void OnFrame() override;
};

}  // namespace kelto
