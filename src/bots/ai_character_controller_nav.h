#pragma once
// The close-combat brain (animals, brawlers): on the controlling peer, while alive, it walks
// the character after its navigation follower to PositionTarget and strikes with the
// character's own attack whenever a target is within reach (DistanceAttack, the weapon reach
// each step) and the behaviour (aiState 0, or BrutalMode) says so. Targets are the nearest
// living objects carrying a TargetTag within DistanceMoveTo or the reach (any distance in
// RushMode); no sight or team test. Its counters (aiTime) count thinking steps, not seconds.
//
// Its turn interpolates by TurnSpeed × the time since the world started, clamped to 1: after
// the first 1 / TurnSpeed seconds of a world it faces its goal at once.
#include <string>
#include <vector>

#include "bots/bot_body.h"
#include "platform/engine/component.h"
#include "platform/engine/game_object.h"
#include "platform/engine/math.h"

namespace kelto {

class CharacterSystem;
class NavMeshAgent;

class AICharacterControllerNav : public Component {
  KELTO_COMPONENT(AICharacterControllerNav, Component)
 public:
  static void Describe(TypeBuilder<AICharacterControllerNav>& type);

  std::vector<std::string> TargetTag{"Player"};
  float AIUpdateRate = 8;
  Handle<GameObject> ObjectTarget;
  Vec3 PositionTarget{0, 0, 0};
  Handle<CharacterSystem> character;  // found on start
  float DistanceAttack = 2;
  float DistanceMoveTo = 20;
  float TurnSpeed = 10;
  bool BrutalMode = false;
  bool RushMode = false;
  float PatrolRange = 10;
  Vec3 positionTemp{0, 0, 0};
  int aiTime = 0;  // thinking steps left
  int aiState = 0;
  double attackTemp = 0;
  float AttackDelay = 0.5f;
  float IdleSoundDelay = 10;
  double soundTime = 0;
  float soundTimeDuration = 0;
  Handle<NavMeshAgent> navAgent;
  Vec3 targetDirectiom{0, 0, 0};
  double timeTmp = 0;

  // Strikes when AttackDelay has passed since the last strike.
  void Attack();

  void OnStart() override;
  void OnFrame() override;

 private:
  void ThinkingStep();
  GameObject* NearestTarget();
  Vec3 AroundHome();

  Handle<GameObject> follower;
  bots::FollowWay followWay;
  int avoidancePriority = 50;
};

}  // namespace kelto
