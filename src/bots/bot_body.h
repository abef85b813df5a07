#pragma once
// What both bot brains do with the body they steer: they walk it and fire through its
// FPSController (the same commands a person's keyboard gives), turn it about the vertical axis,
// look along rays for their targets, and follow a navigation agent that plans the way.
//
// The navigation agent is a follower object of this peer's own (NavAgent), made when a brain
// first thinks: it walks the path ahead and the brain walks the character after it, so the
// character's motor, capsule and stances move the body as they move a player's, and its
// transform sync carries the motion to the other peers.
#include <string>
#include <vector>

#include "platform/engine/game_object.h"
#include "platform/engine/math.h"

namespace kelto {

class CharacterSystem;
class DamageManager;
class FPSController;
class NavMeshAgent;
class Random;

namespace bots {

// The controls of `character`, or null when it has none (an animal).
FPSController* ControlsOf(CharacterSystem& character);

// Walks `character` along `worldDirection` (flattened; its length, at most 1, is the share of
// the stance speed) through its controls, or its motor input when it has no controls.
void Walk(CharacterSystem& character, Vec3 worldDirection);
// The same with the character's controls already at hand (null: it has none).
void Walk(CharacterSystem& character, FPSController* controls, Vec3 worldDirection);

// Turns `body` about the vertical axis towards `direction`, a share `t` (0..1) of the way.
void TurnTowards(GameObject& body, Vec3 direction, float t);

// True when a ray from `from` towards `target`'s position raised by `raise` first meets an
// object whose topmost object is `target`'s, passing through the looker's own (`self`'s) body.
bool CanSee(const GameObject& self, const Vec3& from, const GameObject& target, float raise);

// The damageable, living target of a candidate object, or null when it is none: missing, part
// of `self`, without health, dead, or on `self`'s own non-zero team.
DamageManager* AttackableTarget(const GameObject& self, uint8_t selfTeam, GameObject* candidate);

// The follower agent of `bot`, made on first use (see the banner); null without a world
// navigation service to walk on. `priority` is its avoidance priority (0..99).
NavMeshAgent* Follower(GameObject& bot, Handle<GameObject>& follower, int priority);

// Sends the follower to `destination`; a destination where the bot stands (staying put) brings
// the follower back beside it, so the bot does not walk to where the follower was left.
void SendFollower(const GameObject& bot, NavMeshAgent& agent, const Vec3& destination);

// The mesh path a bot last planned towards its follower. It serves the frames that follow
// while it is fresh (a tenth of a second) and the follower stays near where it was planned to:
// planning it anew every frame for every bot cost more than the bots' thinking.
struct FollowWay {
  Vec3 to{0, 0, 0};
  double plannedAt = -1;
  std::vector<Vec3> corners;
  std::size_t next = 0;  // the first corner not yet reached
};

// The direction the character walks to keep after its follower: along the mesh towards the
// follower, or the way it is heading while beside it; zero once it has arrived there.
Vec3 FollowDirection(const GameObject& bot, const NavMeshAgent& agent, FollowWay& way);

// The first hit of a ray straight down from `point` (length 1000) plus `offset`; `point` itself
// when nothing is below.
Vec3 DropToGround(const Vec3& point, const Vec3& offset);

}  // namespace bots
}  // namespace kelto
