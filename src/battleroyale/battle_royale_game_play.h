#pragma once
// The battle royale match (the match object of a battle royale level). On the master client it
// counts the living, runs the countdown while players gather, closes the room five seconds
// before departure, sends everyone up in the aeroplane with bots filling the match, runs the
// stages of the shrinking area with their countdown broadcasts, supply flights and zone damage,
// and ends the match when at most one character is alive. Every peer shows the countdown, the
// alive count and the area from the replicated values.
//
// Timeline of the stages (DeadAreas): stage 0 shows no area for its Time + EscapeTime (its
// Radius is the first boundary). Each later stage k first shows its new, smaller safe circle
// while the damage boundary stays on the previous circle for Time seconds (broadcasting the
// time left in its last minute), then closes the boundary onto the new circle over EscapeTime
// seconds; then stage k + 1 begins with a centre drawn inside the circle just reached.
//
// After the last stage has shrunk, no further stage starts, but the boundary stays on the final
// circle and characters outside it keep taking the last stage's damage each second, so a match
// with several survivors still ends. Once the match has ended the stages stop: no new stage,
// zone damage or supply flight follows.
//
// Who is counted: every object tagged "Player" and the bots this match spawned (bots carry a tag
// of their own); both take zone damage. Only "Player"-tagged characters board the aeroplane.
//
// Every other peer keeps its departure time by the master's count-down, and its stage timing by
// the master's stages and shrink progress, so a peer that takes over as master departs when the
// match would have and goes on with the stage where it stood.
//
// Replicated (master → others, resent to late joiners): CountdownToPlaneSync, CentreArea,
// Radius, LerpValue; a player who joins during a stage is also sent its "RpcStartNewArea".
#include <cstdint>
#include <optional>
#include <vector>

#include "battleroyale/dead_area.h"
#include "match/network_gameplay_manager.h"
#include "platform/engine/game_object.h"
#include "platform/engine/math.h"
#include "platform/engine/refs.h"

namespace kelto {

class BattleRoyaleGamePlay : public NetworkGameplayManager {
  KELTO_COMPONENT(BattleRoyaleGamePlay, NetworkGameplayManager)
 public:
  static void Describe(TypeBuilder<BattleRoyaleGamePlay>& type);

  // Seconds the room closes before departure.
  static constexpr float kCloseRoomBefore = 5;

  double timeTmp = 0;  // level time when the match started; the countdown's origin
  float CountdownToPlane = 10;
  int fillBots = 50;
  TemplateRef AirplaneObject;
  std::vector<DeadArea> DeadAreas;
  int currentArea = 0;
  int totalFillBots = 0;
  Replicated<int, "RpcSetCountdownToPlaneSync"> CountdownToPlaneSync{this, 0};
  Replicated<Vec3, "RpcSetCentreArea"> CentreArea{this, Vec3{0, 0, 0}};
  Replicated<float, "RpcSetRadius"> Radius{this, 0};
  Replicated<float, "RpcSetLerpValue"> LerpValue{this, 0};
  TemplateRef SafeAreaTemplate;  // level data "SafeArea": a unit-diameter circle marker
  TemplateRef DeadAreaTemplate;  // level data "DeadArea": the boundary; its x scale is measured
  double timeAreaTmp = 0;        // game time when the current stage began
  Handle<GameObject> safeArea;
  Handle<GameObject> lastDeadArea;
  Vec3 scaleTmp{0, 0, 0};     // the boundary's scale when the stage began
  Vec3 positionTmp{0, 0, 0};  // the boundary's position when the stage began
  double timeEscapeTmp = 0;
  bool isEscape = false;
  double broadcastTimpTmp = 0;
  std::vector<Handle<GameObject>> allPlayer;
  uint8_t currentAreaDamage = 0;
  double dmTimeTmp = 0;
  // Seconds between zone damage ticks: one, unless the zone runs at a fraction of its time
  // (the stages shortened by the same factor), when its ticks come as much faster and a stage
  // deals the damage it deals at full length.
  double DamageEvery = 1;
  std::vector<Handle<GameObject>> AIs;
  bool alreadyEquip = false;

  // An aeroplane towards `passingTo`; with `drop` it carries a supply crate for that point.
  void SpawnPlane(bool drop, Vec3 passingTo);
  float GetTimeToNextArea() const;
  // Master only: the match's bots, unarmed and not fighting until armed.
  void SpawnAI();
  // Master only, once: every bot takes its starter items and starts fighting.
  void EquipItemAI();

  std::optional<SafeCircle> SafeArea() const override;
  std::optional<SafeCircle> DamageBoundary() const override;
  float TimeToNextArea() const override { return GetTimeToNextArea(); }

  void OnStart() override;
  void OnFrame() override;
  void OnPlayerEnteredRoom(const NetPlayer& player) override;

  // --- remote calls ---
  void RpcStartNewArea(Vec3 position, Vec3 scale, int index);

 private:
  bool IsMaster() const;
  void CountAlive();
  void CountdownUpdate();
  void Depart();
  void GetInThePlane();
  void StageUpdate();
  void StartNextStage();
  // Not the master: keeps this peer's own stage timing (the stage's start, whether and since
  // when it shrinks) by what the master sends, so a peer that takes over as master goes on
  // with the stage where it stood.
  void FollowStages();
  void DamageUpdate();
  void AreaDisplayUpdate();
  // Every peer's own copy of a replicated start value: set (and sent) on the master, kept
  // locally elsewhere until the master's value arrives.
  void SetCentre(Vec3 centre);
  // The safe circle's scale: twice the radius across, the template's own height.
  Vec3 SafeScale() const;
  // Where the boundary stands now: from the stage's start towards the safe circle.
  float Progress() const;

  float safeAreaHeight = 1;    // y scale of the SafeArea template
  int followedCountdown = 0;   // the master's count-down this peer last set its departure by
  bool departureSeen = false;  // not the master: the battle's start has reached this peer
};

}  // namespace kelto
