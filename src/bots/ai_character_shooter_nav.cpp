/*
 * Turns slow decisions into per-frame control of a gun-carrying character. A thinking step first
 * gives the safe circle its say, then wanders or fights, and leaves its results in
 * targetDirection, aimPoint, isShooting and the follower's destination. The frames between steps
 * carry these out: they pull the trigger, turn the body, aim the pointer and walk. positionMoveTmp
 * remembers the last random or cover point, so a behaviour can return to it after PositionMove has
 * been changed.
 */
#include "bots/ai_character_shooter_nav.h"

#include <cmath>
#include <limits>

#include "ai/ai_manager.h"
#include "bots/bot_body.h"
#include "bots/bot_pickup.h"
#include "bots/bot_tactics.h"
#include "characters/character_system.h"
#include "characters/fps_controller.h"
#include "core/kelto.h"
#include "match/network_gameplay_manager.h"
#include "platform/engine/log.h"
#include "platform/engine/strings.h"
#include "platform/engine/time.h"
#include "platform/engine/world.h"
#include "platform/nav/nav_agent.h"
#include "platform/physics/physics.h"

namespace kelto {

namespace {
// A destination inside the safe circle is dropped to the ground from this high above it.
constexpr float kDropHeight = 100;

// Whole metres or tenths are all a log line needs.
std::string Metres(float v) {
  return Cat(int(std::lround(v)));
}
}  // namespace

std::string AICharacterShooterNav::Label() const {
  CharacterSystem* c = character.Get();
  return Cat(gameObject().name, " ", c ? c->NetID() : -1);
}

void AICharacterShooterNav::Describe(TypeBuilder<AICharacterShooterNav>& type) {
  using A = AICharacterShooterNav;
  type.Field("TargetTag", &A::TargetTag)
      .Field("LockTarget", &A::LockTarget)
      .Field("AIUpdateRate", &A::AIUpdateRate)
      .Field("SyncDistance", &A::SyncDistance)
      .Field("Accuracy", &A::Accuracy)
      .Field("CombatTime", &A::CombatTime)
      .Field("IdleTime", &A::IdleTime)
      .Field("ObjectTarget", &A::ObjectTarget)
      .Field("DistanceAttack", &A::DistanceAttack)
      .Field("DistanceKill", &A::DistanceKill)
      .Field("ObjectiveTarget", &A::ObjectiveTarget)
      .Field("DistanceMoveTo", &A::DistanceMoveTo)
      .Field("TurnSpeed", &A::TurnSpeed)
      .Field("Fighting", &A::Fighting)
      .Field("RushMode", &A::RushMode)
      .Field("PatrolRange", &A::PatrolRange)
      .Field("AttackDelay", &A::AttackDelay)
      .Field("SprayTimeMax", &A::SprayTimeMax)
      .Field("TimeLoseTarget", &A::TimeLoseTarget)
      .Field("IdleSoundDelay", &A::IdleSoundDelay)
      .Field("Pointer", &A::Pointer)
      .Field("ReactionTime", &A::ReactionTime)
      .Field("SightRange", &A::SightRange)
      .Field("PickUpItems", &A::PickUpItems)
      .Field("PickUpRadius", &A::PickUpRadius)
      .Field("KeepInSafeArea", &A::KeepInSafeArea)
      .Field("ZoneLeadTime", &A::ZoneLeadTime)
      .Field("TakeCover", &A::TakeCover)
      .Field("CoverRange", &A::CoverRange)
      .Field("CoverTime", &A::CoverTime);
}

void AICharacterShooterNav::SetDifficulty(const BotDifficulty& difficulty) {
  Accuracy = difficulty.Accuracy;
  ReactionTime = difficulty.ReactionTime;
  SightRange = difficulty.SightRange;
}

void AICharacterShooterNav::OnStart() {
  World& world = GetWorld();
  if (!character) character = gameObject().GetComponent<CharacterSystem>();
  avoidancePriority = world.random.Range(0, 100);
  positionTemp = gameObject().Position();
  aiState = 0;
  double now = Clock().time;
  // Counts as the end of a burst, so the first shot waits for AttackDelay.
  attackTemp = soundTime = now;
  soundTimeDuration = world.random.Range(0.0f, IdleSoundDelay);
  // The first thinking step at a random point of the first period: bots made together (a
  // spawner's batch, a battle's fill) think in different frames from then on.
  if (AIUpdateRate > 0) timeTmp = now - world.random.Range(0.0f, 1.0f / AIUpdateRate);
}

bool AICharacterShooterNav::Runs() const {
  CharacterSystem* c = character.Get();
  return c && c->IsControlledHere() && c->IsAlive;
}

void AICharacterShooterNav::OnFrame() {
  World& world = GetWorld();
  double now = Clock().time;
  CharacterSystem* c = character.Get();
  if (!c) return;
  if (now >= soundTime + soundTimeDuration) {
    c->PlayIdleSound();
    soundTime = now;
    soundTimeDuration = world.random.Range(0.0f, IdleSoundDelay);
  }
  // The motor runs where the brain does; the other peers follow the character's sync.
  c->isServerControl = c->IsControlledHere();
  // The idle sound and the isServerControl flag above are handled on peers that do not control the
  // character too; the rest is for the controlling peer while the character lives.
  if (!Runs()) return;

  // Refreshed before the thinking step, which uses it for both target search and combat. A weapon
  // reaching 100 m under a DistanceAttack of 300 gives 100.
  currentDistanceWeapon = std::min(c->PrimaryWeaponDistance, DistanceAttack);
  if (AIUpdateRate > 0 && now - timeTmp > 1.0 / AIUpdateRate) {
    timeTmp = now;
    ThinkingStep();
  }
  // Runs after the thinking step, so a burst started or stopped there takes effect in the same
  // frame.
  Shooting(now);
  float dt = Clock().deltaTime;
  // A zero direction, as when there is no agent to follow, leaves the body facing as it does.
  if (SqrMagnitude(targetDirection) > 0)
    bots::TurnTowards(gameObject(), targetDirection, TurnSpeed * dt);
  // aimPoint stays fixed between steps while the bot moves, so the rotation towards it is worked
  // out again each frame.
  if (aiming) AimPointer();
  if (NavMeshAgent* agent = navAgent.Get()) {
    agent->Speed = c->GetCurrentMoveSpeed();
    bots::Walk(*c, Controls(), bots::FollowDirection(gameObject(), *agent, followWay));
  }
}

void AICharacterShooterNav::Shooting(double now) {
  if (!isShooting || now <= attackTemp + AttackDelay) return;
  if (now - timeSprayTmp >= sprayTime) {
    attackTemp = now;
    isShooting = false;
    return;
  }
  FPSController* controls = Controls();
  if (!controls) return;
  // Pressed and let go in the same frame: the weapon fires at its own rate, automatic or not.
  controls->Trigger1(true);
  controls->Trigger1(false);
}

void AICharacterShooterNav::Attack() {
  if (isShooting) return;
  sprayTime = GetWorld().random.Range(1.0f, SprayTimeMax);
  timeSprayTmp = Clock().time;
  isShooting = true;
  GameObject* target = ObjectTarget.Get();
  Log::Info(Cat("[Bot] ", Label(), " fires a burst of up to ", Metres(sprayTime), " s at ",
                target ? target->name : std::string("nothing"), "."));
}

FPSController* AICharacterShooterNav::Controls() {
  // Looked up again whenever the handle is empty, so controls that appear late or are replaced are
  // still found.
  if (!controls)
    if (CharacterSystem* c = character.Get()) controls = bots::ControlsOf(*c);
  return controls.Get();
}

void AICharacterShooterNav::SendAgent(const Vec3& position) {
  NavMeshAgent* agent = bots::Follower(gameObject(), follower, avoidancePriority);
  // The frames read this handle for walking and facing, so it is renewed with each destination
  // sent.
  navAgent = agent;
  if (agent) bots::SendFollower(gameObject(), *agent, position);
}

void AICharacterShooterNav::AimPointer() {
  GameObject* pointer = Pointer.Get();
  if (!pointer) return;
  Vec3 look = aimPoint - pointer->Position();
  // Closer than about a millimetre there is no usable direction, and the pointer keeps its
  // rotation.
  if (SqrMagnitude(look) > 1e-6f) pointer->SetRotation(LookRotation(Normalized(look)));
}

// Order matters here: health is compared first, the safe circle may then end the step, and only
// after that come target and behaviour. OnFrame calls this after Runs has confirmed the character,
// which is dereferenced without a test, and with a positive AIUpdateRate, which is a divisor.
void AICharacterShooterNav::ThinkingStep() {
  World& world = GetWorld();
  double now = Clock().time;
  // aiTime is lowered by this nominal period, 0.125 s at a rate of 8, not by the time really
  // elapsed, so behaviours last somewhat longer at low frame rates.
  float step = 1.0f / AIUpdateRate;
  float dist = Distance(gameObject().Position(), PositionTarget);
  GameObject* target = ObjectTarget.Get();
  if (target && target->IsDestroying()) target = nullptr;
  bots::PickUpNear(*character, PickUpItems, PickUpRadius);
  int hp = character->HP();
  // A net loss since the last step counts: 80 to 65 is a hit, 65 to 80 is not. The initial -1
  // keeps the first step from reporting one. ownHP is stored before ZoneStep can return, so health
  // lost on the way into the circle is not taken for a fresh hit later.
  bool hit = ownHP >= 0 && hp < ownHP;
  ownHP = hp;
  if (ZoneStep(target)) return;

  if (!target) {
    StopAttack();
    aiming = false;
    if (Fighting) {
      target = findTarget();
      ObjectTarget = target;
    }
    if (target) {
      aiState = 0;
      // Starts two clocks: ReactionTime runs from the first, TimeLoseTarget from the second.
      timeTargetSeen = timeTmpLoseTarget = now;
      auto* health = target->GetComponent<DamageManager>();
      targetHP = health ? health->HP() : 0;
      Log::Info(Cat("[Bot] ", Label(), " found ", target->name, " ",
                    Metres(Distance(target->Position(), gameObject().Position())), " m away."));
      // Aiming and behaviour begin with the next step.
      return;
    }
    // A behaviour left over from a fight does not match here; its aiTime runs out first, which
    // sets aiState to 0, and the following step draws a wander leg.
    if (aiState == 0) {
      aiState = 1;
      aiTime = world.random.Range(1.0f, IdleTime);
      PositionTarget = PositionMove = getRandomGo();
      SendAgent(PositionMove);
      Log::Info(Cat("[Bot] ", Label(), " walks from (", Metres(gameObject().Position().x), ", ",
                    Metres(gameObject().Position().z), ") to (", Metres(PositionMove.x), ", ",
                    Metres(PositionMove.z), ")."));
    }
    aiTime -= step;
    if (aiTime <= 0) aiState = 0;
    NavMeshAgent* agent = navAgent.Get();
    targetDirection = agent ? Normalized(agent->DesiredVelocity()) : Vector3::Zero;
    return;
  }

  PositionTarget = target->Position();
  // Aim: an error of up to (1 - Accuracy) on each axis, and a height up to a metre above the
  // target's feet.
  Vec3 error = Vec3(float(world.random.Range(-100, 100)), float(world.random.Range(-100, 100)),
                    float(world.random.Range(-100, 100))) /
               100.0f * (Accuracy - 1);
  float raise = float(world.random.Range(0, 100)) / 100.0f;
  // With Accuracy 0.5 a draw of 60 on one axis shifts the point by 60 / 100 * (0.5 - 1) = -0.3 m.
  // At Accuracy 1 the error vanishes and only the height varies.
  aimPoint = PositionTarget + error + Vec3(0, raise, 0);
  aiming = true;
  AimPointer();

  if (aiTime <= 0) {
    aiState = world.random.Range(0, 4);
    aiTime = world.random.Range(1.0f, CombatTime);
    // Replaces the draw above, since behaviours 2 and 3 do not shoot and are unwanted this close.
    if (dist < DistanceKill) aiState = world.random.Range(0, 2);
    if (aiState == 0) PositionMove = gameObject().Position();
    // The call also fills positionMoveTmp, from which behaviours 1 and 2 restore PositionMove on
    // later steps, for instance after a chase has overwritten it.
    if (aiState == 1 || aiState == 2) PositionMove = getRandomGo();
  } else {
    aiTime -= step;
  }
  // Comes after the draw so that cover overrides whatever behaviour was just chosen.
  if (hit) TakeCoverFrom(*target);

  Vec3 toTarget = PositionTarget - gameObject().Position();
  NavMeshAgent* agent = navAgent.Get();
  Vec3 path = agent ? Normalized(agent->DesiredVelocity()) : Vector3::Zero;
  if (dist <= currentDistanceWeapon) {
    GameObject* eye = Pointer.Get();
    bool seen = eye && canSeeTarget(eye->Position(), *target);
    if (!seen) {
      // Out of sight, the bot closes in on the target to regain its view; behaviour 2 keeps to its
      // own destination, which is what lets a dash to cover finish.
      if (aiState != 2) PositionMove = PositionTarget;
      targetDirection = path;
      StopAttack();
      if (now - timeTmpLoseTarget >= TimeLoseTarget) {
        ObjectTarget = nullptr;
        aiming = false;
        // Leaves before SendAgent, so the follower keeps the destination it was last given.
        return;
      }
    } else {
      // Measured from when the target was picked, not from when it came back into view, so a
      // target that ducks away and returns is shot at without a second delay.
      bool answers = now - timeTargetSeen >= ReactionTime;
      switch (aiState) {
        case 0:
          if (answers) Attack();
          PositionMove = gameObject().Position();
          targetDirection = toTarget;
          break;
        case 1:
          if (answers) Attack();
          PositionMove = positionMoveTmp;
          targetDirection = toTarget;
          break;
        case 2:
          StopAttack();
          PositionMove = positionMoveTmp;
          targetDirection = path;
          break;
        // Leaves PositionMove and targetDirection as earlier steps set them.
        default: StopAttack(); break;
      }
      timeTmpLoseTarget = now;
    }
  } else if (dist <= DistanceMoveTo) {
    // Reached only when DistanceMoveTo exceeds the weapon reach: with 20 and 5 it covers targets
    // between 5 and 20 m. The bot approaches, holds or sidesteps here but starts no burst.
    switch (aiState) {
      case 0:
        PositionMove = gameObject().Position();
        targetDirection = toTarget;
        break;
      case 1:
        PositionMove = PositionTarget;
        targetDirection = toTarget;
        break;
      case 2:
        PositionMove = positionMoveTmp;
        targetDirection = path;
        break;
      default: break;
    }
  } else {
    ObjectTarget = nullptr;
    aiState = 0;
    aiming = false;
  }
  if (auto* health = target->GetComponent<DamageManager>(); health && health->HP() < targetHP) {
    Log::Info(Cat("[Bot] ", Label(), " hit ", target->name, ": ", int(health->HP()), " HP left."));
  }
  // Must follow the comparison above, which needs the health of the previous step.
  if (auto* health = target->GetComponent<DamageManager>()) targetHP = health->HP();
  if (auto* health = target->GetComponent<DamageManager>(); health && !health->IsAlive) {
    ObjectTarget = nullptr;
    aiState = 0;
    aiming = false;
  }
  SendAgent(PositionMove);
  // An unlocked bot searches again each step, so a nearer target can take over and an empty search
  // clears ObjectTarget. A changed target restarts the reaction delay.
  if (!LockTarget) {
    GameObject* next = findTarget();
    if (next != ObjectTarget.Get()) timeTargetSeen = now;
    ObjectTarget = next;
  }
}

// Returns true while the walk into the circle replaces wandering and fighting. The target is
// passed by reference so that dropping it here is seen by the caller as well.
bool AICharacterShooterNav::ZoneStep(GameObject*& target) {
  NetworkGameplayManager* match = Kelto::Current().NetworkGameplay.Get();
  auto circle = KeepInSafeArea && match ? match->SafeArea() : std::nullopt;
  if (!circle || circle->radius <= 0) {
    walkingIn = false;
    return false;
  }
  // A leg drawn before the circle last moved or shrank is drawn again, inside it, at once.
  if (!target && aiState == 1 && !bots::InCircle(*circle, PositionMove)) aiState = 0;
  Vec3 here = gameObject().Position();
  if (bots::InCircle(*circle, here)) {
    walkingIn = false;
    return false;
  }
  auto boundary = match->DamageBoundary();
  bool hurtsHere = boundary && !bots::InCircle(*boundary, here);
  // With ZoneLeadTime 45, a bot outside with 60 s left carries on as before and turns in at 45 s.
  // Standing outside the damage boundary overrides the wait.
  if (!hurtsHere && match->TimeToNextArea() > ZoneLeadTime) return false;
  if (target) {
    Log::Info(Cat("[Bot] ", Label(), " leaves ", target->name, " to reach the safe circle."));
    ObjectTarget = nullptr;
    target = nullptr;
  }
  StopAttack();
  aiming = false;
  // The point is drawn once and kept from step to step; it is replaced only if the circle no
  // longer contains it.
  if (!walkingIn || !bots::InCircle(*circle, PositionMove)) {
    walkingIn = true;
    // Marks the walk as an ordinary wander leg, so once inside the circle the bot continues to the
    // same point instead of drawing another.
    aiState = 1;
    aiTime = GetWorld().random.Range(1.0f, IdleTime);
    PositionTarget = PositionMove = getRandomGo();
    SendAgent(PositionMove);
    Log::Info(Cat("[Bot] ", Label(), " heads into the safe circle, to (", Metres(PositionMove.x),
                  ", ", Metres(PositionMove.z), ")."));
  }
  NavMeshAgent* agent = navAgent.Get();
  targetDirection = agent ? Normalized(agent->DesiredVelocity()) : Vector3::Zero;
  return true;
}

void AICharacterShooterNav::TakeCoverFrom(GameObject& target) {
  double now = Clock().time;
  if (!TakeCover || now < coverUntil) return;
  auto spot = bots::FindCover(gameObject(), target, CoverRange);
  // Without a spot the drawn behaviour stands and coverUntil is unchanged, so the next hit
  // searches again.
  if (!spot) return;
  // Behaviour 2 walks to positionMoveTmp without shooting, and does not chase a target it
  // cannot see: held until the cover time runs out.
  aiState = 2;
  aiTime = CoverTime;
  coverUntil = now + CoverTime;
  // Both are set because behaviour 2 copies positionMoveTmp back into PositionMove while the
  // target is in view.
  positionMoveTmp = PositionMove = *spot;
  StopAttack();
  Log::Info(Cat("[Bot] ", Label(), " is hit and takes cover at (", Metres(spot->x), ", ",
                Metres(spot->z), ")."));
}

GameObject* AICharacterShooterNav::findTarget() {
  AIManager* ai = Kelto::Current().aiManager.Get();
  CharacterSystem* c = character.Get();
  if (!ai || !c) return nullptr;
  GameObject* best = nullptr;
  float bestDistance = std::numeric_limits<float>::max();
  GameObject* eye = Pointer.Get();
  for (const std::string& tag : TargetTag) {
    TargetCollector* collector = ai->FindTargetTag(tag);
    if (!collector) continue;
    for (auto& handle : collector->Targets) {
      GameObject* candidate = handle.Get();
      if (!bots::AttackableTarget(gameObject(), c->Team(), candidate)) continue;
      float d = Distance(candidate->Position(), gameObject().Position());
      // Distance is tested before sight, which spares a sight check for candidates that could not
      // win. A tie passes, so the later of two equally near visible candidates is taken.
      if (d > bestDistance || (d > DistanceMoveTo && d > currentDistanceWeapon)) continue;
      // RushMode needs neither sight nor a Pointer; without RushMode a bot that has no Pointer
      // finds nobody.
      if (RushMode || (eye && canSeeTarget(eye->Position(), *candidate))) {
        best = candidate;
        bestDistance = d;
      }
    }
  }
  return best;
}

bool AICharacterShooterNav::canSeeTarget(const Vec3& from, const GameObject& target) {
  if (SightRange > 0 && Distance(from, target.Position()) > SightRange) return false;
  // The height is drawn anew per call, so a half-hidden target may be seen in one step and missed
  // in the next.
  float raise = float(GetWorld().random.Range(0, 100)) / 100.0f;
  return bots::CanSee(gameObject(), from, target, raise);
}

Vec3 AICharacterShooterNav::Home() const {
  GameObject* objective = ObjectiveTarget.Get();
  return objective ? objective->Position() : positionTemp;
}

Vec3 AICharacterShooterNav::getRandomGo() {
  World& world = GetWorld();
  NetworkGameplayManager* match = Kelto::Current().NetworkGameplay.Get();
  if (auto circle = match ? match->SafeArea() : std::nullopt) {
    // With radius 50, a draw of (0.6, -0.2) gives an offset of 30 m along x and -10 m along z.
    Vec2 in = world.random.InsideUnitCircle() * circle->radius;
    Vec3 point = circle->centre + Vec3(in.x, 0, in.y);
    auto hit = Physics::Raycast(point + Vec3(0, kDropHeight, 0), Vec3(0, -1, 0), kInfinity,
                                kDefaultRaycastLayers, QueryTriggers::Ignore);
    // If the ray meets no ground, the point stays at the height of the circle's centre.
    positionMoveTmp = hit ? hit->point : point;
    return positionMoveTmp;
  }
  positionMoveTmp = Home() + Vec3(world.random.Range(-PatrolRange, PatrolRange), 0,
                                  world.random.Range(-PatrolRange, PatrolRange));
  return positionMoveTmp;
}

}  // namespace kelto
