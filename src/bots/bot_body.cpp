#include "bots/bot_body.h"

#include <algorithm>

#include "bots/nav_agent.h"
#include "characters/character_system.h"
#include "characters/fps_controller.h"
#include "platform/engine/world.h"
#include "platform/nav/nav_agent.h"
#include "platform/nav/navigation.h"
#include "platform/physics/physics.h"

namespace kelto::bots {

namespace {
// Length of the ground-drop ray.
constexpr float kGroundRay = 1000;
// How far past the point a sight ray aims at it goes on (into the target's body).
constexpr float kSightMargin = 0.5f;
// A new goal this near the one being walked to keeps the planned path.
constexpr float kSameGoal = 1;
// A follower nearer than this (horizontally) stands beside the character: the character then
// walks the way the follower is heading.
constexpr float kBeside = 0.3f;
// A path towards the follower serves this long (s), while the follower stays this near (m) the
// point it was planned to.
constexpr double kFollowWayLife = 0.1;
constexpr float kFollowWayDrift = 0.25f;
// A destination nearer the bot than this means staying where it stands.
constexpr float kStay = 0.5f;

Vec3 Flat(Vec3 v) {
  v.y = 0;
  return v;
}
}  // namespace

FPSController* ControlsOf(CharacterSystem& character) {
  return character.gameObject().GetComponent<FPSController>();
}

void Walk(CharacterSystem& character, Vec3 worldDirection) {
  Walk(character, ControlsOf(character), worldDirection);
}

void Walk(CharacterSystem& character, FPSController* controls, Vec3 worldDirection) {
  Vec3 direction = ClampMagnitude(Flat(worldDirection), 1);
  if (!controls) {
    character.MoveTo(direction);
    return;
  }
  // The controls take the stick's direction in the body's frame, and square its length (half a
  // stick is a quarter of the speed): the square root keeps the share asked for.
  float length = Magnitude(direction);
  Vec3 local = glm::inverse(Euler(0, character.gameObject().EulerAngles().y, 0)) * direction;
  if (length > 0) local = Normalized(local) * std::sqrt(length);
  controls->MoveCommand(local, false);
}

void TurnTowards(GameObject& body, Vec3 direction, float t) {
  direction = Flat(direction);
  if (SqrMagnitude(direction) < 1e-6f) return;
  Quat target = LookRotation(Normalized(direction));
  body.SetRotation(Slerp(body.Rotation(), target, std::clamp(t, 0.0f, 1.0f)));
}

bool CanSee(const GameObject& self, const Vec3& from, const GameObject& target, float raise) {
  GameObject& own = const_cast<GameObject&>(self).Root();
  GameObject& theirs = const_cast<GameObject&>(target).Root();
  Vec3 to = target.Position() + Vec3(0, raise, 0);
  Vec3 direction = to - from;
  float length = Magnitude(direction);
  if (length < 1e-4f) return true;
  // The ray starts inside the looker's own hit boxes; those are looked through. It ends a
  // little past the point looked at, inside the target: whatever lies beyond cannot be the
  // first thing met, and a ray across the whole level costs many times more.
  for (const RaycastHit& hit : Physics::RaycastAll(from, direction / length, length + kSightMargin,
                                                   kDefaultRaycastLayers, QueryTriggers::Ignore)) {
    if (!hit.root || hit.root == &own) continue;
    return hit.root == &theirs;
  }
  return false;
}

DamageManager* AttackableTarget(const GameObject& self, uint8_t selfTeam, GameObject* candidate) {
  if (!candidate || candidate->IsDestroying()) return nullptr;
  if (&candidate->Root() == &const_cast<GameObject&>(self).Root()) return nullptr;
  auto* health = candidate->GetComponent<DamageManager>();
  if (!health || !health->IsAlive) return nullptr;
  if (selfTeam != 0 && health->Team() == selfTeam) return nullptr;
  return health;
}

NavMeshAgent* Follower(GameObject& bot, Handle<GameObject>& follower, int priority) {
  if (GameObject* existing = follower.Get()) return existing->GetComponent<NavMeshAgent>();
  World& world = bot.GetWorld();
  GameObject* made = world.CreateObject(bot.name + " (navigation)");
  made->SetPosition(bot.Position());
  auto* agent = made->AddComponent<NavMeshAgent>();
  agent->UpdateRotation = false;
  auto* keeper = made->AddComponent<NavAgent>();
  keeper->Owner = &bot;
  keeper->agent = agent;
  // The character walks a little slower than its agent can when it turns: two metres of slack
  // before the agent is brought back saves planning the path again at every step.
  keeper->DistanceLimit = 2;
  agent->AvoidancePriority = priority;
  follower = made;
  return agent;
}

void SendFollower(const GameObject& bot, NavMeshAgent& agent, const Vec3& destination) {
  Vec3 at = bot.Position();
  if (Magnitude(Flat(destination - at)) >= kStay) {
    // The brains send their goal at every thinking step: a path already planned (or being
    // planned) to about the same place is kept rather than planned again.
    bool planned = agent.HasPath() || agent.PathPending();
    if (!planned || Magnitude(Flat(agent.Destination() - destination)) >= kSameGoal)
      agent.SetDestination(destination);
    return;
  }
  agent.ResetPath();
  if (Magnitude(Flat(agent.gameObject().Position() - at)) >= kBeside) agent.Warp(at);
}

Vec3 FollowDirection(const GameObject& bot, const NavMeshAgent& agent, FollowWay& way) {
  Vec3 from = bot.Position(), to = agent.gameObject().Position();
  if (Magnitude(Flat(to - from)) < kBeside) {
    Vec3 heading = Flat(agent.DesiredVelocity());
    return SqrMagnitude(heading) > 0.01f ? Normalized(heading) : Vector3::Zero;
  }
  // Along the mesh from the character to its follower, so the walk bends round a corner the
  // follower has already turned instead of cutting it into the wall.
  double now = bot.GetWorld().time.time;
  if (way.plannedAt < 0 || now - way.plannedAt >= kFollowWayLife ||
      Distance(to, way.to) > kFollowWayDrift) {
    way.corners = NavigationWorld::Of(bot.GetWorld()).CalculatePath(from, to).corners;
    way.to = to;
    way.plannedAt = now;
    way.next = 0;
  }
  for (; way.next < way.corners.size(); ++way.next)
    if (Vec3 step = Flat(way.corners[way.next] - from); Magnitude(step) >= kBeside)
      return Normalized(step);
  return Normalized(Flat(to - from));
}

Vec3 DropToGround(const Vec3& point, const Vec3& offset) {
  auto hit = Physics::Raycast(point, Vec3(0, -1, 0), kGroundRay, kDefaultRaycastLayers,
                              QueryTriggers::Ignore);
  return hit ? hit->point + offset : point;
}

}  // namespace kelto::bots
