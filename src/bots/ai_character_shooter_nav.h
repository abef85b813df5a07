#pragma once
// The gun-fighting bot's brain. It runs on the peer that controls the character (the master
// client, for a room-owned bot) and steers the character as a player would: it walks and fires
// through the character's FPSController, turns the body, and aims the weapon's pointer; the
// character's own transform sync and the weapon's shot calls carry all of it to the other peers.
//
// Every frame while alive: the weapon reach (capped at DistanceAttack), a thinking step every
// 1 / AIUpdateRate seconds, the burst in progress, the turn towards targetDirection and the walk
// after the navigation follower (bot_body.h).
//
// A thinking step without a target wanders (legs of up to IdleTime seconds to random points)
// and, while Fighting, looks for one: the nearest living object carrying one of TargetTag,
// within DistanceMoveTo or the weapon reach, in sight from the Pointer (or at any sight in
// RushMode), not on the bot's own non-zero team. With a target it draws a behaviour (aiState,
// held up to CombatTime seconds; below DistanceKill only 0 or 1, which shoot):
//   0 stand and shoot, 1 shoot while moving to a random point, 2 move there without shooting,
//   3 keep the previous movement without shooting.
// A target is dropped when it dies, leaves DistanceMoveTo and the reach, or stays unseen inside
// the reach for TimeLoseTarget seconds. Random points lie inside the match's safe circle when it
// has one, else around ObjectiveTarget, else around the home position, PatrolRange either way.
//
// Difficulty (SetDifficulty, the three presets in bot_difficulty.h): the aim error scales with
// 1 - Accuracy, a target seen first is shot at only ReactionTime seconds later, and nothing
// beyond SightRange (0: unlimited) is seen. A bot with PickUpItems takes those items it passes
// within PickUpRadius at each thinking step.
//
// Where the match has a safe circle (battle royale), with KeepInSafeArea a wander leg always
// ends inside it, and a bot outside it breaks off any fight and walks in once the circle is
// due to shrink within ZoneLeadTime seconds or the zone already hurts where it stands. With
// TakeCover a bot that loses health while fighting runs to the nearest spot within CoverRange
// out of its target's sight and holds off shooting there for up to CoverTime seconds.
#include <string>
#include <vector>

#include "bots/bot_body.h"
#include "bots/bot_difficulty.h"
#include "platform/engine/component.h"
#include "platform/engine/game_object.h"
#include "platform/engine/math.h"
#include "platform/engine/refs.h"

namespace kelto {

class CharacterSystem;
class FPSController;
class NavMeshAgent;

class AICharacterShooterNav : public Component {
  KELTO_COMPONENT(AICharacterShooterNav, Component)
 public:
  static void Describe(TypeBuilder<AICharacterShooterNav>& type);

  std::vector<std::string> TargetTag{"Player"};
  bool LockTarget = true;
  float AIUpdateRate = 8;  // thinking steps a second
  float SyncDistance = 10;
  float Accuracy = 0.5f;  // 1 aims perfectly
  float CombatTime = 10;  // seconds, longest combat behaviour
  float IdleTime = 30;    // seconds, longest wandering leg
  Handle<GameObject> ObjectTarget;
  Vec3 PositionTarget{0, 0, 0};
  Vec3 PositionMove{0, 0, 0};
  Handle<CharacterSystem> character;  // found on start
  float DistanceAttack = 300;
  float DistanceKill = 10;
  Handle<GameObject> ObjectiveTarget;  // patrol area, set by the spawner
  float DistanceMoveTo = 20;
  float TurnSpeed = 10;
  bool Fighting = true;
  bool RushMode = false;
  float PatrolRange = 10;
  Vec3 positionTemp{0, 0, 0};  // home
  float aiTime = 0;            // seconds left of the behaviour
  int aiState = 0;
  double attackTemp = 0;  // end of the last burst
  float AttackDelay = 0.5f;
  float SprayTimeMax = 10;
  float TimeLoseTarget = 10;
  float IdleSoundDelay = 10;
  double soundTime = 0;
  float soundTimeDuration = 0;
  Handle<NavMeshAgent> navAgent;  // on the follower (bot_body.h)
  Vec3 targetDirection{0, 0, 0};
  double timeTmp = 0;
  Handle<GameObject> Pointer;  // the weapon's aim: its position is the eye, its forward the aim
  float sprayTime = 0;
  double timeSprayTmp = 0;
  bool isShooting = false;
  float currentDistanceWeapon = 0;
  double timeTmpLoseTarget = 0;
  Vec3 positionMoveTmp{0, 0, 0};
  // Difficulty.
  float ReactionTime = 0;  // seconds from first sight of a target to the first burst
  float SightRange = 0;    // 0: unlimited
  double timeTargetSeen = 0;
  // Items taken when passing within PickUpRadius (weapons, ammunition, healing; bot_pickup.h).
  std::vector<TemplateRef> PickUpItems;
  float PickUpRadius = 2;
  // Keeping to the safe circle and taking cover (see the banner).
  bool KeepInSafeArea = true;
  float ZoneLeadTime = 45;
  bool TakeCover = true;
  float CoverRange = 6;
  float CoverTime = 3;

  // Sets Accuracy, ReactionTime and SightRange from a preset.
  void SetDifficulty(const BotDifficulty& difficulty);

  // The best target now (see the banner), or null.
  GameObject* findTarget();
  // `target` is in sight from `from` (the ray aims at its position raised up to a metre).
  bool canSeeTarget(const Vec3& from, const GameObject& target);
  // A random destination (see the banner), also kept in positionMoveTmp.
  Vec3 getRandomGo();
  // Starts a burst unless one is running.
  void Attack();
  void StopAttack() { isShooting = false; }

  void OnStart() override;
  void OnFrame() override;

 private:
  bool Runs() const;
  void ThinkingStep();
  // True when the step ends here (the target was dropped out of sight).
  bool TargetStep(float dist);
  // True when the step ends here: the bot is walking into the safe circle.
  bool ZoneStep(GameObject*& target);
  // Sends the bot (just hit) to cover from `target`, unless it is on its way to cover already.
  void TakeCoverFrom(GameObject& target);
  void Shooting(double now);
  void SendAgent(const Vec3& position);
  // The character's controls, looked up once (they are asked for every frame).
  FPSController* Controls();
  Vec3 Home() const;
  void AimPointer();
  std::string Label() const;  // for the log: name and network id

  Handle<GameObject> follower;
  bots::FollowWay followWay;
  Handle<FPSController> controls;
  Vec3 aimPoint{0, 0, 0};
  bool aiming = false;
  int avoidancePriority = 50;
  int targetHP = 0;        // the target's health at the last step, for the log of hits
  int ownHP = -1;          // the bot's own health at the last step, to notice being hit
  bool walkingIn = false;  // heading into the safe circle from outside
  double coverUntil = 0;   // end of the current dash to cover
};

}  // namespace kelto
