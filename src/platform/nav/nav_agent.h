#pragma once
// An agent that walks its object over the navigation mesh (navigation.h) to a destination,
// avoiding other agents. The crowd moves it every fixed step and then sets the object's
// position (UpdatePosition) and turns it towards its motion at AngularSpeed (UpdateRotation).
// Moving the object from outside teleports the agent there (like Warp).
//
// Units: metres, metres per second (squared), degrees per second. An agent that is not on the
// mesh (placed away from it, or enabled before any mesh exists) waits until a mesh is baked or it
// is warped onto one; SetDestination then returns false, and the first time is logged.
#include "platform/engine/component.h"
#include "platform/engine/game_object.h"
#include "platform/engine/math.h"
#include "platform/nav/navigation.h"

namespace kelto {

class NavMeshAgent : public Component {
  KELTO_COMPONENT(NavMeshAgent, Component)
 public:
  static void Describe(TypeBuilder<NavMeshAgent>& type);
  float Speed = 3.5f;
  float Acceleration = 8;
  float AngularSpeed = 120;
  float StoppingDistance = 0;
  float Radius = 0.5f;
  float Height = 2;
  float BaseOffset = 0;        // the object stands this far above the mesh
  int AvoidancePriority = 50;  // 0 most important .. 99 least
  bool UpdatePosition = true;
  bool UpdateRotation = true;

  // Starts a path to the nearest mesh point of `target`; false when there is none.
  bool SetDestination(const Vec3& target);
  Vec3 Destination() const { return destination; }
  void ResetPath();
  bool IsStopped() const { return stopped; }
  void SetStopped(bool value);
  // Moves the agent (and its object) to the mesh point nearest `position`; false when none.
  bool Warp(const Vec3& position);

  Vec3 Velocity() const;
  Vec3 DesiredVelocity() const;
  // Along the path still ahead; infinity while it is not known.
  float RemainingDistance() const;
  NavPathStatus PathStatus() const;
  bool HasPath() const;
  bool PathPending() const;
  bool IsOnNavMesh() const;
  Vec3 NextPosition() const;

  void OnEnable() override;
  void OnDisable() override;

 private:
  friend class NavigationWorld;
  friend struct NavigationWorld::Impl;
  int crowdIndex = -1;
  bool hasDestination = false;
  bool stopped = false;
  bool arrived = false;
  Vec3 destination{0, 0, 0};
  Vec3 written{0, 0, 0};
};

}  // namespace kelto
