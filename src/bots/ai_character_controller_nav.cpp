/*
 * Drives the character at two rhythms: a per-frame pass that turns and walks the body, and a
 * slower thinking step that chooses target, destination and behaviour. The step writes
 * PositionTarget and sends the navigation follower there; the frames in between read the
 * follower's direction and walk the body after it. ObjectTarget, aiState and aiTime carry the
 * decision from one step to the next. Strikes are decided inside the step, so AIUpdateRate limits
 * them as well as AttackDelay.
 */
#include "bots/ai_character_controller_nav.h"

#include <algorithm>
#include <limits>

#include "ai/ai_manager.h"
#include "bots/bot_body.h"
#include "characters/character_system.h"
#include "core/kelto.h"
#include "platform/engine/time.h"
#include "platform/engine/world.h"
#include "platform/nav/nav_agent.h"

namespace kelto {

void AICharacterControllerNav::Describe(TypeBuilder<AICharacterControllerNav>& type) {
  using A = AICharacterControllerNav;
  type.Field("TargetTag", &A::TargetTag)
      .Field("AIUpdateRate", &A::AIUpdateRate)
      .Field("ObjectTarget", &A::ObjectTarget)
      .Field("DistanceAttack", &A::DistanceAttack)
      .Field("DistanceMoveTo", &A::DistanceMoveTo)
      .Field("TurnSpeed", &A::TurnSpeed)
      .Field("BrutalMode", &A::BrutalMode)
      .Field("RushMode", &A::RushMode)
      .Field("PatrolRange", &A::PatrolRange)
      .Field("AttackDelay", &A::AttackDelay)
      .Field("IdleSoundDelay", &A::IdleSoundDelay);
}

void AICharacterControllerNav::OnStart() {
  World& world = GetWorld();
  if (!character) character = gameObject().GetComponent<CharacterSystem>();
  avoidancePriority = world.random.Range(0, 100);
  positionTemp = PositionTarget = gameObject().Position();
  attackTemp = soundTime = Clock().time;
  soundTimeDuration = world.random.Range(0.0f, IdleSoundDelay);
  // As the shooter brain: the first thinking step at a random point of the first period.
  if (AIUpdateRate > 0) timeTmp = Clock().time - world.random.Range(0.0f, 1.0f / AIUpdateRate);
}

void AICharacterControllerNav::OnFrame() {
  World& world = GetWorld();
  const Time& clock = Clock();
  CharacterSystem* c = character.Get();
  if (!c) return;
  // Stands ahead of the control check, so each peer times idle sounds by its own random draws.
  if (clock.time >= soundTime + soundTimeDuration) {
    c->PlayIdleSound();
    soundTime = clock.time;
    soundTimeDuration = world.random.Range(0.0f, IdleSoundDelay);
  }
  if (!c->IsControlledHere() || !c->IsAlive) return;
  c->isServerControl = true;
  // Must precede ThinkingStep, which compares distances with this reach.
  DistanceAttack = c->PrimaryWeaponDistance;
  targetDirectiom = PositionTarget - gameObject().Position();
  bots::TurnTowards(gameObject(), targetDirectiom, float(TurnSpeed * clock.time));
  // At a rate of 8 a step runs once more than 0.125 s have passed. A long frame still gets a
  // single step, with no catching up, and a rate of 0 turns thinking off before the division.
  if (AIUpdateRate > 0 && clock.time - timeTmp > 1.0 / AIUpdateRate) {
    timeTmp = clock.time;
    ThinkingStep();
  }
  // Empty until the first thinking step has made the follower, so the character does not walk
  // before then.
  if (NavMeshAgent* agent = navAgent.Get()) {
    agent->Speed = c->GetCurrentMoveSpeed();
    bots::Walk(*c, bots::FollowDirection(gameObject(), *agent, followWay));
  }
}

GameObject* AICharacterControllerNav::NearestTarget() {
  AIManager* ai = Kelto::Current().aiManager.Get();
  if (!ai) return nullptr;
  GameObject* best = nullptr;
  float bestDistance = std::numeric_limits<float>::max();
  for (const std::string& tag : TargetTag) {
    TargetCollector* collector = ai->FindTargetTag(tag);
    if (!collector) continue;
    for (auto& handle : collector->Targets) {
      // No team test for this brain: team 0 lets every living target through.
      GameObject* candidate = handle.Get();
      if (!bots::AttackableTarget(gameObject(), 0, candidate)) continue;
      float d = Distance(candidate->Position(), gameObject().Position());
      bool inRange = RushMode || d <= DistanceMoveTo || d <= DistanceAttack;
      // The strict comparison keeps the first of two equally distant candidates.
      if (inRange && d < bestDistance) {
        best = candidate;
        bestDistance = d;
      }
    }
  }
  return best;
}

Vec3 AICharacterControllerNav::AroundHome() {
  World& world = GetWorld();
  // The offsets span a square at home height: with PatrolRange 10 a corner lies about 14 m from
  // home.
  return positionTemp + Vec3(world.random.Range(-PatrolRange, PatrolRange), 0,
                             world.random.Range(-PatrolRange, PatrolRange));
}

void AICharacterControllerNav::ThinkingStep() {
  World& world = GetWorld();
  float dist = Distance(gameObject().Position(), PositionTarget);
  GameObject* target = ObjectTarget.Get();
  if (target && target->IsDestroying()) target = nullptr;
  if (!target) {
    // A target found now is stored and acted on from the next step; this step still finishes its
    // patrol bookkeeping.
    target = NearestTarget();
    ObjectTarget = target;
    if (aiState == 0) {
      aiState = 1;
      aiTime = world.random.Range(10, 200);
      PositionTarget = AroundHome();
    }
    // Behaviours 0 to 3 are equally likely. Drawing 0 makes the next targetless step choose a new
    // patrol point; the others keep the present one.
    if (aiTime < 1) {
      aiState = world.random.Range(0, 4);
      aiTime = world.random.Range(10, 200);
    } else {
      --aiTime;
    }
  } else {
    PositionTarget = target->Position();
    if (aiTime < 1) {
      aiState = world.random.Range(0, 4);
      aiTime = world.random.Range(10, 100);
    } else {
      --aiTime;
    }
    if (dist <= DistanceAttack) {
      if (aiState == 0 || BrutalMode) Attack();
    } else if (dist <= DistanceMoveTo) {
      bots::TurnTowards(gameObject(), PositionTarget - gameObject().Position(),
                        float(TurnSpeed * Clock().time));
    } else {
      // PositionTarget already holds the target's place, so unless the behaviour is 0 the
      // character walks on to where it last saw the target.
      ObjectTarget = nullptr;
      if (aiState == 0) {
        aiState = 1;
        aiTime = world.random.Range(10, 500);
        PositionTarget = AroundHome();
      }
    }
    // Tests the local pointer, since ObjectTarget may have been cleared just above.
    if (auto* health = target->GetComponent<DamageManager>(); health && !health->IsAlive)
      ObjectTarget = nullptr;
  }
  NavMeshAgent* agent = bots::Follower(gameObject(), follower, avoidancePriority);
  navAgent = agent;
  if (agent) bots::SendFollower(gameObject(), *agent, PositionTarget);
}

void AICharacterControllerNav::Attack() {
  double now = Clock().time;
  CharacterSystem* c = character.Get();
  // attackTemp starts at the spawn time, so the first strike also waits out AttackDelay.
  if (!c || now - attackTemp < AttackDelay) return;
  attackTemp = now;
  c->DoDamage();
  c->AttackAnimation();
}

}  // namespace kelto
