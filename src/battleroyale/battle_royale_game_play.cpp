#include "battleroyale/battle_royale_game_play.h"

#include <algorithm>
#include <cmath>

#include "battleroyale/airplane.h"
#include "battleroyale/airplane_spawner.h"
#include "battleroyale/room_objects.h"
#include "bots/ai_character_shooter_nav.h"
#include "bots/enemy_spawner.h"
#include "characters/character_system.h"
#include "core/hud_interface.h"
#include "core/kelto.h"
#include "items/character_inventory.h"
#include "network/sender_checks.h"
#include "platform/engine/log.h"
#include "platform/engine/strings.h"
#include "platform/engine/world.h"
#include "platform/net/network_client.h"
#include "platform/net/network_view.h"
#include "vehicles/character_driver.h"

namespace kelto {

namespace {

// Seconds before a stage shrinks from which the time left is broadcast, how often, and for how
// long each line shows.
constexpr float kBroadcastFrom = 60;
constexpr double kBroadcastEvery = 10;
constexpr float kBroadcastShows = 3;
// How long the countdown's "Battle Starts in" line lasts unless renewed the next frame.
constexpr float kStartLineShows = 0.5f;
// The tag of the bots the level's spawners make.
constexpr const char* kBotTag = "Enemy";

}  // namespace

void BattleRoyaleGamePlay::Describe(TypeBuilder<BattleRoyaleGamePlay>& type) {
  using B = BattleRoyaleGamePlay;
  type.Field("CountdownToPlane", &B::CountdownToPlane)
      .Field("fillBots", &B::fillBots)
      .Field("AirplaneObject", &B::AirplaneObject)
      .Field("DeadAreas", &B::DeadAreas)
      .Field("SafeArea", &B::SafeAreaTemplate)
      .Field("DeadArea", &B::DeadAreaTemplate)
      .Message("EquipItemAI", &B::EquipItemAI)
      .Remote("RpcStartNewArea", &B::RpcStartNewArea, From::Master);
  Replicate(type, &B::CountdownToPlaneSync);
  Replicate(type, &B::CentreArea);
  Replicate(type, &B::Radius);
  Replicate(type, &B::LerpValue);
}

bool BattleRoyaleGamePlay::IsMaster() const {
  return NetworkClient::Of(GetWorld()).IsMasterClient();
}

void BattleRoyaleGamePlay::SetCentre(Vec3 centre) {
  if (IsMaster())
    CentreArea.Set(centre);
  else
    CentreArea.SetLocal(centre);
}

// --- start ---

void BattleRoyaleGamePlay::OnStart() {
  if (GameObject* centre = GetWorld().Find("CentreOfBattle"))
    SetCentre(centre->Position());
  else
    Log::Warning("There have no Centre of Battle object");
  if (SafeAreaTemplate.IsSet()) safeAreaHeight = TemplateScale(GetWorld(), SafeAreaTemplate.name).y;
  IsBattleEnded.Set(false);
  IsBattleStart.Set(false);
  timeTmp = Clock().TimeSinceLevelLoad();
  NetworkGameplayManager::OnStart();
}

// --- every frame ---

void BattleRoyaleGamePlay::OnFrame() {
  HudInterface* hud = Kelto::Current().Hud.Get();
  if (hud) hud->SetAliveText(Cat(int(PlayersAlive), " Alive"));
  if (IsMaster()) CountAlive();
  if (!IsBattleStart) {
    CountdownUpdate();
  } else {
    // Once the match is over the zone stands still: no further stage, damage or flight.
    if (IsMaster() && !IsBattleEnded) StageUpdate();
    if (!IsMaster()) FollowStages();
    AreaDisplayUpdate();
  }
  NetworkGameplayManager::OnFrame();
}

void BattleRoyaleGamePlay::CountAlive() {
  allPlayer.clear();
  for (GameObject* o : GetWorld().FindGameObjectsWithTag("Player")) allPlayer.emplace_back(o);
  // The match's bots count and suffer the zone like players. They carry a tag of their own and
  // are found by it rather than by AIs, the list of those this peer spawned, so that a new
  // master client counts the bots (room objects) its predecessor made.
  for (GameObject* o : GetWorld().FindGameObjectsWithTag(kBotTag)) allPlayer.emplace_back(o);
  int alive = 0;
  int lastAlive = -1;
  for (std::size_t i = 0; i < allPlayer.size(); ++i) {
    GameObject* o = allPlayer[i].Get();
    CharacterSystem* c = o ? o->GetComponent<CharacterSystem>() : nullptr;
    if (!c) continue;
    if (c->IsAlive) {
      ++alive;
      lastAlive = int(i);
    }
  }
  PlayersAlive.Set(alive);
  if (!IsBattleStart || alive > 1 || IsBattleEnded) return;
  GameObject* winner = lastAlive >= 0 ? allPlayer[lastAlive].Get() : nullptr;
  CharacterSystem* c = winner ? winner->GetComponent<CharacterSystem>() : nullptr;
  const NetPlayer* owner = nullptr;
  if (c && c->NetID() != -1) {
    NetworkClient& net = NetworkClient::Of(GetWorld());
    NetworkView* view = LiveView(*c);
    // A room-owned character (a bot) has no player to tell.
    owner = view ? net.FindPlayer(view->OwnerActor()) : nullptr;
    if (owner) PlayerWin(*owner);
  }
  IsBattleEnded.Set(true);
  Log::Info(owner    ? Cat("[BattleRoyale] The match is over: ", owner->nickname, " wins.")
            : winner ? std::string("[BattleRoyale] The match is over: a bot is the last one alive.")
                     : std::string("[BattleRoyale] The match is over: nobody is left alive."));
}

void BattleRoyaleGamePlay::CountdownUpdate() {
  double levelTime = Clock().TimeSinceLevelLoad();
  double departure = timeTmp + CountdownToPlane;
  if (IsMaster()) {
    CountdownToPlaneSync.Set(int(departure - levelTime));
  } else if (CountdownToPlaneSync > 0 && CountdownToPlaneSync != followedCountdown) {
    // Keep to the master's departure rather than this peer's own start, so a peer that takes
    // over as master departs when the match would have. The whole seconds the master sends
    // change once a second: the departure is then that many seconds and a fraction away.
    followedCountdown = CountdownToPlaneSync;
    timeTmp = levelTime + CountdownToPlaneSync + 1 - CountdownToPlane;
  }
  if (HudInterface* hud = Kelto::Current().Hud.Get()) {
    hud->SetCountdownText(CountdownToPlaneSync > 0 ? Cat(int(CountdownToPlaneSync)) : "");
    hud->BroadcastingText("Battle Starts in", kStartLineShows);
  }
  if (!IsMaster()) return;
  if (levelTime > departure - kCloseRoomBefore) {
    // Hidden from the lobby and closed to newcomers; the flags are sent only when they change.
    NetworkClient& net = NetworkClient::Of(GetWorld());
    if (const NetRoom* room = net.CurrentRoom()) {
      if (room->isVisible) net.SetRoomVisible(false);
      if (room->isOpen) net.SetRoomOpen(false);
    }
  }
  if (levelTime > departure) Depart();
}

void BattleRoyaleGamePlay::Depart() {
  SpawnPlane(false, {0, 0, 0});
  isEscape = false;
  timeAreaTmp = Clock().time;
  IsBattleStart.Set(true);
  IsBattleEnded.Set(false);
  GetInThePlane();
}

void BattleRoyaleGamePlay::GetInThePlane() {
  Airplane* plane = GetWorld().FindObjectOfType<Airplane>();
  // The passengers are the players gathered this frame, before the bots exist.
  std::vector<Handle<GameObject>> players;
  for (GameObject* o : GetWorld().FindGameObjectsWithTag("Player")) players.emplace_back(o);
  SpawnAI();
  NetworkView* planeView = plane ? LiveView(*plane) : nullptr;
  if (!planeView) {
    Log::Info(
        Cat("[BattleRoyale] The battle starts without an aeroplane, with ", AIs.size(), " bots."));
    return;
  }
  PlayersAliveMax.Set(totalFillBots + int(players.size()));
  NetworkClient& net = NetworkClient::Of(GetWorld());
  int seated = 0;
  for (const Handle<GameObject>& handle : players) {
    GameObject* o = handle.Get();
    CharacterDriver* driver = o ? o->GetComponent<CharacterDriver>() : nullptr;
    NetworkView* driverView = driver ? LiveView(*driver) : nullptr;
    if (!driverView) continue;
    // The call applies here at once, so the next search finds the next seat.
    int seat = plane->FindOpenSeatID();
    if (seat < 0) continue;
    net.Rpc(*planeView, "RpcGetInVehicle", RpcTarget::All, int32_t(driverView->ViewId()),
            int32_t(seat));
    ++seated;
  }
  Log::Info(Cat("[BattleRoyale] The aeroplane leaves with ", seated, " of ", players.size(),
                " players aboard; ", AIs.size(), " bots are in the match."));
}

// --- stages ---

void BattleRoyaleGamePlay::StageUpdate() {
  if (currentArea < 0 || currentArea >= int(DeadAreas.size())) return;
  const DeadArea a = DeadAreas[currentArea];
  double now = Clock().time;
  currentAreaDamage = a.Damage;
  Radius.Set(a.Radius);
  if (now < timeAreaTmp + a.Time) {
    LerpValue.Set(0);
    double left = timeAreaTmp + a.Time - now;
    if (left < kBroadcastFrom && now >= broadcastTimpTmp + kBroadcastEvery) {
      Broadcast(Cat("Retracting Area in ", int(std::ceil(left)), " second"), kBroadcastShows);
      broadcastTimpTmp = now;
    }
  } else {
    if (!isEscape) {
      timeEscapeTmp = now;
      isEscape = true;
    }
    // The shrunk share of the stage; held at 1 once done, so it stops changing (and being sent).
    float elapsed = a.EscapeTime > 0 ? float((now - timeEscapeTmp) / a.EscapeTime) : 1;
    LerpValue.Set(currentArea > 0 ? std::clamp(elapsed, 0.0f, 1.0f) : 0);
    if (now > timeEscapeTmp + a.EscapeTime) {
      if (lastDeadArea) {
        positionTmp = CentreArea.Get();
        scaleTmp = SafeScale();
      }
      // The last stage holds its final circle; the damage below goes on.
      if (currentArea + 1 < int(DeadAreas.size())) StartNextStage();
    }
  }
  DamageUpdate();
}

void BattleRoyaleGamePlay::StartNextStage() {
  double now = Clock().time;
  isEscape = false;
  ++currentArea;
  timeAreaTmp = now;
  // The new circle lies inside the old one: its centre moves at most the difference of radii.
  Vec2 u = GetWorld().random.InsideUnitCircle();
  float d = Radius.Get() - DeadAreas[currentArea].Radius;
  CentreArea.Set(CentreArea.Get() + Vec3(u.x * d, 0, u.y * d));
  if (NetworkView* view = LiveView(*this))
    NetworkClient::Of(GetWorld())
        .Rpc(*view, "RpcStartNewArea", RpcTarget::All, positionTmp, scaleTmp, int32_t(currentArea));
  else
    RpcStartNewArea(positionTmp, scaleTmp, currentArea);
  Vec3 next = CentreArea;
  Log::Info(Cat("[BattleRoyale] Stage ", currentArea, " of ", DeadAreas.size() - 1,
                ": the safe circle of radius ", DeadAreas[currentArea].Radius, " at (", next.x,
                ", ", next.z, ") closes in ", DeadAreas[currentArea].Time, " s."));
  if (DeadAreas[currentArea].AirDrop) SpawnPlane(true, next);
}

void BattleRoyaleGamePlay::FollowStages() {
  double now = Clock().time;
  // The master's stage 0 begins at departure and no call marks it; the others take the moment
  // the start reaches them.
  if (!departureSeen) {
    departureSeen = true;
    timeAreaTmp = now;
  }
  if (currentArea < 0 || currentArea >= int(DeadAreas.size())) return;
  const DeadArea& a = DeadAreas[currentArea];
  // Where the shrinking stands, by the master's progress when it has sent one, else by the
  // stage's own timeline.
  float progress = LerpValue.Get();
  isEscape = progress > 0 || now >= timeAreaTmp + a.Time;
  timeEscapeTmp = progress > 0 ? now - progress * a.EscapeTime : timeAreaTmp + a.Time;
}

void BattleRoyaleGamePlay::RpcStartNewArea(Vec3 position, Vec3 scale, int index) {
  if (!IsFinite(position) || !IsFinite(scale) || index < 0 || index >= int(DeadAreas.size())) {
    RefuseCall(*this, "RpcStartNewArea", "the stage is not one of this level's");
    return;
  }
  timeAreaTmp = Clock().time;
  scaleTmp = scale;
  positionTmp = position;
  currentArea = index;
  // A new stage starts unshrunk; the master's own zero follows a frame later.
  if (!IsMaster()) LerpValue.SetLocal(0);
  if (GameObject* boundary = lastDeadArea.Get()) {
    boundary->SetPosition(position);
    boundary->SetLocalScale(scale);
  }
}

void BattleRoyaleGamePlay::OnPlayerEnteredRoom(const NetPlayer& player) {
  NetworkGameplayManager::OnPlayerEnteredRoom(player);
  if (!IsMaster() || currentArea < 1) return;
  // The stage's start, which the replicated values do not carry, for the boundary's display.
  if (NetworkView* view = LiveView(*this))
    NetworkClient::Of(GetWorld())
        .RpcTo(*view, "RpcStartNewArea", player.actorNumber, positionTmp, scaleTmp,
               int32_t(currentArea));
}

void BattleRoyaleGamePlay::DamageUpdate() {
  double now = Clock().time;
  if (now < dmTimeTmp + DamageEvery) return;
  GameObject* boundary = lastDeadArea.Get();
  if (boundary && boundary->ActiveInHierarchy()) {
    // Measured in three dimensions: high above the centre can be outside too.
    float reach = boundary->LocalScale().x / 2;
    for (const Handle<GameObject>& handle : allPlayer) {
      GameObject* o = handle.Get();
      CharacterSystem* c = o ? o->GetComponent<CharacterSystem>() : nullptr;
      if (c && Distance(o->Position(), boundary->Position()) > reach)
        c->ApplyDamage(currentAreaDamage, Vector3::Up, -1, 0);
    }
  }
  dmTimeTmp = now;
}

// --- display ---

Vec3 BattleRoyaleGamePlay::SafeScale() const {
  return Vec3(Radius.Get(), safeAreaHeight, Radius.Get()) * 2.0f;
}

float BattleRoyaleGamePlay::Progress() const {
  return std::clamp(LerpValue.Get(), 0.0f, 1.0f);
}

void BattleRoyaleGamePlay::AreaDisplayUpdate() {
  World& world = GetWorld();
  if (!safeArea && SafeAreaTemplate.IsSet())
    safeArea = world.Instantiate(SafeAreaTemplate.name, {0, 0, 0}, QuatIdentity);
  if (!lastDeadArea && DeadAreaTemplate.IsSet())
    lastDeadArea = world.Instantiate(DeadAreaTemplate.name, {0, 0, 0}, QuatIdentity);
  GameObject* safe = safeArea.Get();
  GameObject* boundary = lastDeadArea.Get();
  bool shown = currentArea > 0;
  if (safe) safe->SetActive(shown);
  if (boundary) boundary->SetActive(shown);
  if (!safe || !boundary) return;
  safe->SetPosition(CentreArea.Get());
  safe->SetLocalScale(SafeScale());
  float t = Progress();
  boundary->SetPosition(Lerp(positionTmp, safe->Position(), t));
  boundary->SetLocalScale(Lerp(scaleTmp, safe->LocalScale(), t));
}

std::optional<NetworkGameplayManager::SafeCircle> BattleRoyaleGamePlay::SafeArea() const {
  if (!IsBattleStart || Radius <= 0) return std::nullopt;
  return SafeCircle{CentreArea.Get(), Radius.Get()};
}

std::optional<NetworkGameplayManager::SafeCircle> BattleRoyaleGamePlay::DamageBoundary() const {
  if (!IsBattleStart || currentArea < 1) return std::nullopt;
  float t = Progress();
  return SafeCircle{Lerp(positionTmp, CentreArea.Get(), t),
                    (scaleTmp.x + (2 * Radius.Get() - scaleTmp.x) * t) / 2};
}

float BattleRoyaleGamePlay::GetTimeToNextArea() const {
  if (currentArea < 1 || currentArea >= int(DeadAreas.size())) return 0;
  double left = DeadAreas[currentArea].Time - (Clock().time - timeAreaTmp);
  return float(std::max(0.0, left));
}

// --- aeroplanes ---

void BattleRoyaleGamePlay::SpawnPlane(bool drop, Vec3 passingTo) {
  if (!AirplaneObject.IsSet()) return;
  AirplaneSpawner* spawner = GetWorld().FindObjectOfType<AirplaneSpawner>();
  if (!spawner) return;
  Vec3 at = spawner->SpawnPoint();
  GameObject* plane = SpawnRoomObject(GetWorld(), AirplaneObject.name, at, QuatIdentity);
  if (!plane) return;
  Log::Info("Spawn plane");
  plane->LookAt(passingTo + Vec3(0, plane->Position().y, 0));
  if (Airplane* airplane = plane->GetComponent<Airplane>()) {
    airplane->DropSupply = drop;
    airplane->SetDrop(passingTo);
  }
}

// --- bots ---

void BattleRoyaleGamePlay::SpawnAI() {
  if (!IsMaster()) return;
  std::vector<EnemySpawner*> spawners = GetWorld().FindObjectsOfType<EnemySpawner>();
  if (spawners.empty()) return;
  const NetRoom* room = NetworkClient::Of(GetWorld()).CurrentRoom();
  int maxPlayers = room ? room->maxPlayers : 0;
  // The room's places are kept for players: the bots fill the rest of the target.
  totalFillBots = fillBots > maxPlayers ? fillBots - maxPlayers : fillBots;
  AIs.clear();
  // A level with several spawners shares the bots out among them, the first ones taking one
  // more when they do not divide.
  int count = int(spawners.size());
  for (int i = 0; i < count; ++i) {
    EnemySpawner& spawner = *spawners[i];
    int share = totalFillBots / count + (i < totalFillBots % count ? 1 : 0);
    spawner.MaxObject = share;
    for (GameObject* bot : spawner.Spawn(share)) {
      if (!bot) continue;  // refused (the spawner says why)
      AIs.emplace_back(bot);
      if (auto* brain = bot->GetComponent<AICharacterShooterNav>()) brain->Fighting = false;
    }
  }
}

void BattleRoyaleGamePlay::EquipItemAI() {
  if (!IsMaster() || alreadyEquip) return;
  alreadyEquip = true;
  for (const Handle<GameObject>& handle : AIs) {
    GameObject* bot = handle.Get();
    if (!bot) continue;
    if (auto* inventory = bot->GetComponent<CharacterInventory>()) inventory->ApplyStarterItem();
    if (auto* brain = bot->GetComponent<AICharacterShooterNav>()) brain->Fighting = true;
  }
}

}  // namespace kelto
