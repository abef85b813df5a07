/*
 * Moves agents with a Detour crowd and copies the results back to their game objects. An agent
 * enters the crowd through Place and leaves it through Unplace; its crowdIndex is -1 while it is
 * outside, and its getters then answer with fallback values. StepPhysics first takes in objects
 * that were moved from outside, pushes the current parameters, updates the crowd and then writes
 * positions and rotations back. The shared marker is `written`, the mesh position last taken from
 * the crowd: an object found elsewhere must have been moved by someone else.
 */
#include "platform/nav/nav_agent.h"

#include <algorithm>
#include <cmath>

#include "platform/engine/log.h"
#include "platform/engine/strings.h"
#include "platform/nav/internal/backend.h"

namespace kelto {

namespace {

constexpr float kCrowdStepsPerSecond = 25;
constexpr float kCrowdStep = 1 / kCrowdStepsPerSecond;

// Maps a priority to one of Detour's avoidance slots. With its 8 slots, 0 gives 0, 50 gives 4 and
// 99 gives 7; the clamp keeps the result a valid index.
int BandOf(int priority) {
  return std::clamp(priority, 0, 99) * DT_CROWD_MAX_OBSTAVOIDANCE_PARAMS / 100;
}

// Zero, negative, NaN and infinite values all take the fallback, so a bad field never reaches the
// crowd.
float Positive(float v, float fallback) {
  return std::isfinite(v) && v > 0 ? v : fallback;
}

dtCrowdAgentParams ParamsOf(NavMeshAgent& agent) {
  dtCrowdAgentParams p{};
  p.radius = Positive(agent.Radius, 0.5f);
  p.height = Positive(agent.Height, 2.0f);
  p.maxAcceleration = Positive(agent.Acceleration, 8.0f);
  // A stopped agent stays in the crowd at speed zero, which keeps its target and path for when it
  // resumes.
  p.maxSpeed =
      agent.IsStopped() ? 0.0f : std::max(0.0f, std::isfinite(agent.Speed) ? agent.Speed : 0);
  p.collisionQueryRange = p.radius * 12;
  p.pathOptimizationRange = p.radius * 30;
  p.updateFlags = DT_CROWD_ANTICIPATE_TURNS | DT_CROWD_OPTIMIZE_VIS | DT_CROWD_OPTIMIZE_TOPO |
                  DT_CROWD_OBSTACLE_AVOIDANCE | DT_CROWD_SEPARATION;
  int band = BandOf(agent.AvoidancePriority);
  p.obstacleAvoidanceType = (unsigned char)band;
  // Less important agents are pushed apart harder: band 0 weighs 0.5 and band 7 weighs 2.5.
  p.separationWeight = 0.5f + 2.0f * float(band) / (DT_CROWD_MAX_OBSTAVOIDANCE_PARAMS - 1);
  p.queryFilterType = 0;
  p.userData = &agent;
  return p;
}

Vec3 V(const float* p) {
  return Vec3(p[0], p[1], p[2]);
}

// How far from a point the mesh may lie for an agent to be put there.
Vec3 PlaceExtents(const NavMeshAgent& agent) {
  // The default radius and height give 1 m sideways and 2 m vertically.
  float r = Positive(agent.Radius, 0.5f), h = Positive(agent.Height, 2.0f);
  return Vec3(r * 2, h, r * 2);
}

// The farthest an agent is slid along its path rather than put down afresh (metres): the bots'
// followers are brought back about two metres at a time.
constexpr float kSlideReach = 4;

}  // namespace

// --- the crowd side of the service ---

void NavigationWorld::Impl::Place(NavMeshAgent& agent) {
  // An agent already in the crowd is left alone, so callers that want a fresh start must call
  // Unplace first.
  if (agent.crowdIndex >= 0 || !crowd) return;
  GameObject& go = agent.gameObject();
  Vec3 at = go.Position() - Vec3(0, agent.BaseOffset, 0);
  Vec3 onMesh;
  if (!IsFinite(at) || !Nearest(at, PlaceExtents(agent), onMesh)) {
    owner->WarnOnce(Cat("off-mesh:", go.name),
                    Cat("[Navigation] Agent \"", go.name,
                        "\" is not on the navigation mesh; it waits until warped onto it."));
    return;
  }
  dtCrowdAgentParams params = ParamsOf(agent);
  int index = crowd->addAgent(&onMesh.x, &params);
  if (index < 0) {
    owner->WarnOnce("crowd-full", Cat("[Navigation] The crowd is full (", settings.maxAgents,
                                      " agents); \"", go.name, "\" stays still."));
    return;
  }
  // Must be set before SetDestination below, which would otherwise call Place again.
  agent.crowdIndex = index;
  // Matches the position the object gets next, so the following step doesn't mistake this snap for
  // an outside move.
  agent.written = onMesh;
  if (agent.UpdatePosition) go.SetPosition(onMesh + Vec3(0, agent.BaseOffset, 0));
  // A destination outlives leaving the crowd. The new crowd entry has no path yet, so
  // SetDestination requests one even though the target is unchanged.
  if (agent.hasDestination && !agent.arrived) agent.SetDestination(agent.destination);
}

// Only an agent walking with a valid target qualifies. A refusal can come after the corridor has
// already moved, so the caller has to remove the agent and place it again rather than carry on.
// The object itself is not touched here.
bool NavigationWorld::Impl::Slide(NavMeshAgent& agent, const Vec3& to) {
  if (agent.crowdIndex < 0 || !crowd || !IsFinite(to)) return false;
  dtCrowdAgent* a = crowd->getEditableAgent(agent.crowdIndex);
  if (!a || !a->active || a->state != DT_CROWDAGENT_STATE_WALKING ||
      a->targetState != DT_CROWDAGENT_TARGET_VALID)
    return false;
  Vec3 onMesh;
  if (!Nearest(to, PlaceExtents(agent), onMesh) || Distance(V(a->npos), onMesh) > kSlideReach)
    return false;
  // Along the surface: a wall in between stops the move short, and the agent is put down afresh.
  if (!a->corridor.movePosition(&onMesh.x, query, crowd->getFilter(a->params.queryFilterType)) ||
      Distance(V(a->corridor.getPos()), onMesh) > 0.05f)
    return false;
  // The crowd keeps the agent's position apart from its corridor, and the two must agree before
  // the next update.
  std::copy(a->corridor.getPos(), a->corridor.getPos() + 3, a->npos);
  // The cached walls and corners belong to the old spot. Until the next update finds new corners,
  // RemainingDistance measures straight to the target.
  a->boundary.reset();
  a->ncorners = 0;
  a->topologyOptTime = 0;
  agent.written = V(a->npos);
  return true;
}

// The destination is kept, so a later Place can resume it.
void NavigationWorld::Impl::Unplace(NavMeshAgent& agent) {
  if (agent.crowdIndex >= 0 && crowd) crowd->removeAgent(agent.crowdIndex);
  agent.crowdIndex = -1;
}

// Does nothing for an agent outside the crowd; Place reads the same fields when it enters.
void NavigationWorld::Impl::ApplyParams(NavMeshAgent& agent) {
  if (agent.crowdIndex < 0 || !crowd) return;
  dtCrowdAgentParams params = ParamsOf(agent);
  crowd->updateAgentParameters(agent.crowdIndex, &params);
}

// The common gate for the getters: null means there is no crowd, the agent is not in it, or its
// slot is inactive.
const dtCrowdAgent* NavigationWorld::Impl::CrowdAgent(const NavMeshAgent& agent) const {
  if (agent.crowdIndex < 0 || !crowd) return nullptr;
  const dtCrowdAgent* a = crowd->getAgent(agent.crowdIndex);
  return a && a->active ? a : nullptr;
}

void NavigationWorld::StepPhysics(float dt) {
  Impl& m = *impl;
  // Written as a negation so that a NaN step is turned away along with zero and negative ones.
  if (!m.crowd || !(dt > 0)) return;
  // The crowd steers at kCrowdStepsPerSecond, every other physics step at the usual 50: its cost
  // is per update and per walking agent (corners, avoidance, corridor upkeep), and agents that
  // walk at a few metres a second steer well at that rate. An update covers the physics steps up
  // to the next one, so the crowd runs at most one crowd step ahead of the physics and answers a
  // new destination at the next physics step.
  if (m.crowdAhead >= dt * 0.5f) {
    // At a step of 0.02 s, one call advances the crowd by 0.04 s and leaves 0.02 s ahead; the next
    // call only uses that up. Comparing with half a step keeps rounding errors from upsetting the
    // rhythm.
    m.crowdAhead -= dt;
    return;
  }
  float step = std::max(kCrowdStep, dt);
  m.crowdAhead += step - dt;
  // From here on dt is the crowd's step, so turning below covers the skipped physics step too.
  dt = step;
  for (NavMeshAgent* agent : m.agents) {
    // Agents outside the crowd are not retried here; they wait for SetDestination, Warp, enabling
    // or a bake.
    if (agent->crowdIndex < 0) continue;
    // An object moved from outside takes its agent along.
    Vec3 at = agent->gameObject().Position() - Vec3(0, agent->BaseOffset, 0);
    // Skipped without UpdatePosition, since the object may then be somewhere other than its agent.
    // The centimetre of slack absorbs rounding from adding and subtracting BaseOffset.
    if (agent->UpdatePosition && IsFinite(at) && Distance(at, agent->written) > 0.01f) {
      if (m.Slide(*agent, at)) {
        agent->gameObject().SetPosition(agent->written + Vec3(0, agent->BaseOffset, 0));
      } else {
        m.Unplace(*agent);
        m.Place(*agent);
        // Place has already handed over the current parameters, or the agent is now outside the
        // crowd.
        continue;
      }
    }
    // Pushed at every update, so plain writes to public fields such as Speed take effect without a
    // setter.
    m.ApplyParams(*agent);
  }
  m.crowd->update(dt, nullptr);
  for (NavMeshAgent* agent : m.agents) {
    const dtCrowdAgent* a = m.CrowdAgent(*agent);
    if (!a) continue;
    GameObject& go = agent->gameObject();
    Vec3 position = V(a->npos);
    agent->written = position;
    if (agent->UpdatePosition) go.SetPosition(position + Vec3(0, agent->BaseOffset, 0));
    Vec3 v = V(a->vel);
    // Only the heading counts; climbing a slope must not pitch the object.
    v.y = 0;
    // The square of 0.1 m/s: below that the direction is mostly jitter, so the object keeps its
    // facing.
    if (agent->UpdateRotation && SqrMagnitude(v) > 0.01f) {
      float turn = std::isfinite(agent->AngularSpeed) ? std::abs(agent->AngularSpeed) : 0.0f;
      // At the default 120 degrees per second, a 0.04 s update turns at most 4.8 degrees.
      go.SetRotation(RotateTowards(go.Rotation(), LookRotation(v), turn * dt));
    }
    // The 5 cm minimum is needed because StoppingDistance defaults to zero, a distance the agent
    // would hardly ever hit exactly.
    if (agent->hasDestination && !agent->arrived && a->targetState == DT_CROWDAGENT_TARGET_VALID &&
        agent->RemainingDistance() <= std::max(agent->StoppingDistance, 0.05f)) {
      agent->arrived = true;
      // This clears the crowd's target state, so `arrived` is what tells the getters that the goal
      // was reached.
      m.crowd->resetMoveTarget(agent->crowdIndex);
    }
  }
}

// --- the component ---

void NavMeshAgent::Describe(TypeBuilder<NavMeshAgent>& type) {
  type.Field("Speed", &NavMeshAgent::Speed)
      .Field("Acceleration", &NavMeshAgent::Acceleration)
      .Field("AngularSpeed", &NavMeshAgent::AngularSpeed)
      .Field("StoppingDistance", &NavMeshAgent::StoppingDistance)
      .Field("Radius", &NavMeshAgent::Radius)
      .Field("Height", &NavMeshAgent::Height)
      .Field("BaseOffset", &NavMeshAgent::BaseOffset)
      .Field("AvoidancePriority", &NavMeshAgent::AvoidancePriority)
      .Field("UpdatePosition", &NavMeshAgent::UpdatePosition)
      .Field("UpdateRotation", &NavMeshAgent::UpdateRotation);
}

void NavMeshAgent::OnEnable() {
  auto& impl = NavigationWorld::Of(GetWorld()).Internal();
  // A second entry would turn the agent twice per update. It is listed before placing, so an agent
  // that can't be placed yet is still known.
  if (std::find(impl.agents.begin(), impl.agents.end(), this) == impl.agents.end())
    impl.agents.push_back(this);
  impl.Place(*this);
}

// Both the list and the crowd's userData hold plain pointers to this agent, so both must let go of
// it here. The destination stays and is resumed on enabling unless it was already reached.
void NavMeshAgent::OnDisable() {
  auto* nav = GetWorld().FindLocal<NavigationWorld>();
  if (!nav) return;
  auto& impl = nav->Internal();
  impl.Unplace(*this);
  std::erase(impl.agents, this);
}

bool NavMeshAgent::SetDestination(const Vec3& target) {
  auto* nav = GetWorld().FindLocal<NavigationWorld>();
  if (!nav || !IsFinite(target)) {
    if (nav)
      nav->WarnOnce("destination-nan",
                    "[Navigation] A NaN or infinite destination was "
                    "ignored.");
    return false;
  }
  auto& impl = nav->Internal();
  if (crowdIndex < 0) impl.Place(*this);
  if (crowdIndex < 0) return false;
  Vec3 onMesh;
  // Searches wider than placing does. When nothing is found, the previous destination and its path
  // stay in force.
  dtPolyRef ref = impl.Nearest(target, Vec3(4, 8, 4), onMesh);
  if (!ref) return false;
  // The same destination again keeps the path there (or its search) rather than starting over.
  if (hasDestination && !arrived && Distance(onMesh, destination) < 1e-3f &&
      (HasPath() || PathPending()))
    return true;
  // Stores the snapped point, not the requested one; that is why the repeat check above compares
  // mesh points.
  destination = onMesh;
  hasDestination = true;
  arrived = false;
  // Only files the request. Later crowd updates do the search, and PathPending is true meanwhile.
  return impl.crowd->requestMoveTarget(crowdIndex, ref, &onMesh.x);
}

void NavMeshAgent::ResetPath() {
  hasDestination = false;
  arrived = false;
  auto* nav = GetWorld().FindLocal<NavigationWorld>();
  if (nav && crowdIndex >= 0) nav->Internal().crowd->resetMoveTarget(crowdIndex);
}

// Outside the crowd only the flag changes, and Place picks it up later.
void NavMeshAgent::SetStopped(bool value) {
  stopped = value;
  if (auto* nav = GetWorld().FindLocal<NavigationWorld>()) nav->Internal().ApplyParams(*this);
}

bool NavMeshAgent::Warp(const Vec3& position) {
  auto* nav = GetWorld().FindLocal<NavigationWorld>();
  if (!nav || !IsFinite(position)) return false;
  auto& impl = nav->Internal();
  // A short hop keeps the path to the destination.
  if (impl.Slide(*this, position)) {
    // Without UpdatePosition the object goes exactly where asked, while the agent stands on the
    // mesh point.
    gameObject().SetPosition((UpdatePosition ? written : position) + Vec3(0, BaseOffset, 0));
    return true;
  }
  impl.Unplace(*this);
  Vec3 keep = gameObject().Position();
  // Place starts from the object's position, so the object has to move first. BaseOffset is added
  // here because Place subtracts it again.
  gameObject().SetPosition(position + Vec3(0, BaseOffset, 0));
  impl.Place(*this);
  if (crowdIndex < 0) {
    // The object returns to its old place, but the agent remains outside the crowd.
    gameObject().SetPosition(keep);
    return false;
  }
  return true;
}

Vec3 NavMeshAgent::Velocity() const {
  auto* nav = GetWorld().FindLocal<NavigationWorld>();
  const dtCrowdAgent* a = nav ? nav->Internal().CrowdAgent(*this) : nullptr;
  return a ? V(a->vel) : Vec3(0, 0, 0);
}

// What steering asks for, while Velocity is the speed actually reached after avoidance and
// acceleration limits.
Vec3 NavMeshAgent::DesiredVelocity() const {
  auto* nav = GetWorld().FindLocal<NavigationWorld>();
  const dtCrowdAgent* a = nav ? nav->Internal().CrowdAgent(*this) : nullptr;
  return a ? V(a->dvel) : Vec3(0, 0, 0);
}

Vec3 NavMeshAgent::NextPosition() const {
  auto* nav = GetWorld().FindLocal<NavigationWorld>();
  const dtCrowdAgent* a = nav ? nav->Internal().CrowdAgent(*this) : nullptr;
  return a ? V(a->npos) : gameObject().Position();
}

float NavMeshAgent::RemainingDistance() const {
  auto* nav = GetWorld().FindLocal<NavigationWorld>();
  const dtCrowdAgent* a = nav ? nav->Internal().CrowdAgent(*this) : nullptr;
  // Without a destination nothing remains, so the answer is 0; with one but no crowd agent the
  // distance is unknown.
  if (!a || !hasDestination) return hasDestination ? INFINITY : 0.0f;
  Vec3 from = V(a->npos);
  if (arrived || a->targetState != DT_CROWDAGENT_TARGET_VALID)
    return arrived ? Distance(from, destination) : INFINITY;
  // The corners ahead, then (when the corridor goes on past them) straight to the target.
  float total = 0;
  for (int i = 0; i < a->ncorners; ++i) {
    Vec3 corner = V(&a->cornerVerts[i * 3]);
    total += Distance(from, corner);
    from = corner;
  }
  // Detour keeps only the next few corners. With corners 3 m and then 4 m on, the last flagged as
  // the end, the result is 7; without the flag, the straight line from there to the target is
  // added.
  bool reachesEnd = a->ncorners > 0 && (a->cornerFlags[a->ncorners - 1] & DT_STRAIGHTPATH_END);
  if (!reachesEnd) total += Distance(from, V(a->targetPos));
  return total;
}

NavPathStatus NavMeshAgent::PathStatus() const {
  auto* nav = GetWorld().FindLocal<NavigationWorld>();
  const dtCrowdAgent* a = nav ? nav->Internal().CrowdAgent(*this) : nullptr;
  if (!a || !hasDestination || a->targetState == DT_CROWDAGENT_TARGET_FAILED)
    return NavPathStatus::Invalid;
  // Checked before the target state, which no longer reads as valid once arrival has reset it.
  if (arrived) return NavPathStatus::Complete;
  if (a->targetState != DT_CROWDAGENT_TARGET_VALID) return NavPathStatus::Invalid;
  // If the search couldn't reach the target's polygon, the corridor ends on a different one.
  return a->corridor.getLastPoly() == a->targetRef ? NavPathStatus::Complete
                                                   : NavPathStatus::Partial;
}

bool NavMeshAgent::HasPath() const {
  auto* nav = GetWorld().FindLocal<NavigationWorld>();
  const dtCrowdAgent* a = nav ? nav->Internal().CrowdAgent(*this) : nullptr;
  return a && hasDestination && !arrived && a->targetState == DT_CROWDAGENT_TARGET_VALID;
}

// Covers the whole wait, from filing the request through queueing to the search itself.
bool NavMeshAgent::PathPending() const {
  auto* nav = GetWorld().FindLocal<NavigationWorld>();
  const dtCrowdAgent* a = nav ? nav->Internal().CrowdAgent(*this) : nullptr;
  return a && (a->targetState == DT_CROWDAGENT_TARGET_REQUESTING ||
               a->targetState == DT_CROWDAGENT_TARGET_WAITING_FOR_QUEUE ||
               a->targetState == DT_CROWDAGENT_TARGET_WAITING_FOR_PATH);
}

bool NavMeshAgent::IsOnNavMesh() const {
  auto* nav = GetWorld().FindLocal<NavigationWorld>();
  return nav && nav->Internal().CrowdAgent(*this) != nullptr;
}

}  // namespace kelto
