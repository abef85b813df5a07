// The game's own Bot on two peers (Ann, the master client, and Bob, who owns the Player the
// bots look for): what a bot sees, a burst at the weapon's rate, its equipment in steps, the
// spawner's count, and a bot that walks and shoots on the master while Bob sees it all.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "ai/ai_manager.h"
#include "bot_fixture.h"
#include "bots/ai_character_controller_nav.h"
#include "bots/ai_character_shooter_nav.h"
#include "bots/ai_item_starter.h"
#include "bots/enemy_spawner.h"
#include "characters/fps_controller.h"
#include "characters/human_character.h"
#include "core/kelto.h"
#include "items/character_inventory.h"
#include "items/item_manager.h"
#include "match/network_gameplay_manager.h"
#include "platform/engine/scene_manager.h"
#include "platform/engine/strings.h"
#include "platform/engine/world.h"
#include "platform/nav/nav_agent.h"
#include "platform/net/network_view.h"
#include "platform/physics/physics.h"
#include "support/captured_log.h"
#include "support/net_harness.h"
#include "support/zone_match.h"
#include "weapons/fps_weapon_equipment.h"

namespace kelto::testing {

// A match that keeps play inside a circle, as the battle royale's safe area does.
class CircleMatch : public NetworkGameplayManager {
  KELTO_COMPONENT(CircleMatch, NetworkGameplayManager)
 public:
  std::optional<SafeCircle> SafeArea() const override { return SafeCircle{{10, 0, -10}, 6}; }
};

namespace {

constexpr int kAnn = 0, kBob = 1;

class BotYard : public ::testing::Test {
 protected:
  BotYard() : net(BotContent()) {
    for (const char* name : {"Ann", "Bob"}) net.AddPeerInScene(name, "bot_yard");
    EXPECT_TRUE(net.ConnectAll());
    EXPECT_TRUE(net.MeetInRoom("yard"));
  }
  // Bob's Player at `at`.
  void AddPlayer(Vec3 at) {
    playerId = net.On(kBob, [&] {
      return net.Client(kBob)
          .Instantiate("Player", at, QuatIdentity)
          ->GetComponent<NetworkView>()
          ->ViewId();
    });
    ASSERT_TRUE(net.StepUntil([&] { return Player(kAnn) && Player(kBob); }));
  }
  // A Bot the master creates at `at`.
  void AddBot(Vec3 at) {
    botId = net.On(kAnn, [&] {
      return net.Client(kAnn)
          .InstantiateRoomObject("Bot", at, QuatIdentity, 0, {})
          ->GetComponent<NetworkView>()
          ->ViewId();
    });
    ASSERT_TRUE(net.StepUntil([&] { return Bot(kAnn) && Bot(kBob); }));
  }
  GameObject* Object(int peer, int id) {
    NetworkView* view = net.Client(peer).FindView(id);
    return view ? &view->gameObject() : nullptr;
  }
  HumanCharacter* Player(int peer) {
    GameObject* o = Object(peer, playerId);
    return o ? o->GetComponent<HumanCharacter>() : nullptr;
  }
  GameObject* Bot(int peer) { return Object(peer, botId); }
  template <class T>
  T& BotPart(int peer) {
    return *Bot(peer)->GetComponent<T>();
  }
  AICharacterShooterNav& Brain(int peer) { return BotPart<AICharacterShooterNav>(peer); }
  CharacterInventory& BotInventory(int peer) { return *BotPart<HumanCharacter>(peer).inventory; }
  int Holds(int peer, const std::string& templateName) {
    return net.On(peer, [&] {
      return BotInventory(peer).GetItemNumByIndex(
          ItemManager::Current()->IndexOfTemplate(templateName));
    });
  }
  void StepSeconds(double seconds) { net.Step(int(seconds / net.frameTime + 0.5)); }
  // Every peer's copy of the bot holds `gun`, as the item starter gives it; the master takes it
  // in hand.
  void Arm(const char* gun) {
    for (int peer : {kAnn, kBob})
      net.On(peer, [&] {
        ItemManager* catalogue = ItemManager::Current();
        BotInventory(peer).AddItemByItemData(catalogue->GetItemByTemplate(TemplateRef{gun}), 1, -1,
                                             -1);
      });
    net.On(kAnn, [&] { BotPart<FPSController>(kAnn).HoldItem(0); });
  }

  CapturedLog log;
  NetHarness net;
  int playerId = 0, botId = 0;
};

// --- sight, range and teams ---

struct SightCase {
  const char* name;
  Vec3 target;
  uint8_t botTeam, targetTeam;
  bool rush, dead, seen;
};

class BotSight : public BotYard, public ::testing::WithParamInterface<SightCase> {};

TEST_P(BotSight, SeesOnlyLivingFoesInRange) {
  const SightCase& c = GetParam();
  AddPlayer(c.target);
  AddBot({0, 0.05f, 0});
  net.On(kAnn, [&] {
    BotPart<HumanCharacter>(kAnn).SetTeam(c.botTeam);
    Player(kAnn)->SetTeam(c.targetTeam);
    Brain(kAnn).RushMode = c.rush;
    if (c.dead) Player(kAnn)->ApplyDamage(255, Vector3::Forward, -1, 0);
    Kelto::Current().aiManager->FindTargetTag("Player");
  });
  StepSeconds(0.3);  // the tag cache refreshed, the bodies settled
  // Each look aims at a random height of the target: several looks see it if any does.
  int found = 0;
  net.On(kAnn, [&] {
    for (int look = 0; look < 8; ++look)
      found += Brain(kAnn).findTarget() == Object(kAnn, playerId);
  });
  if (c.seen)
    EXPECT_GT(found, 4);
  else
    EXPECT_EQ(found, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Targets, BotSight,
    ::testing::Values(SightCase{"InSight", {2, 0.05f, 8}, 0, 0, false, false, true},
                      SightCase{"BehindWall", {0, 0.05f, 13}, 0, 0, false, false, false},
                      SightCase{"BehindWallInRushMode", {0, 0.05f, 13}, 0, 0, true, false, true},
                      SightCase{"OwnTeam", {2, 0.05f, 8}, 2, 2, false, false, false},
                      SightCase{"OtherTeam", {2, 0.05f, 8}, 2, 1, false, false, true},
                      SightCase{"NoTeam", {2, 0.05f, 8}, 2, 0, false, false, true},
                      // No weapon yet: the reach is the pursuit range, 20 m.
                      SightCase{"OutOfRange", {-22, 0.05f, -5}, 0, 0, false, false, false},
                      SightCase{"Dead", {2, 0.05f, 8}, 0, 0, false, true, false}),
    [](const auto& info) { return std::string(info.param.name); });

// --- aim ---

struct AimCase {
  const char* name;
  float accuracy;
  float most;   // the largest sideways miss at the target allowed
  float least;  // the largest miss over the steps is at least this
};

class BotAim : public BotYard, public ::testing::WithParamInterface<AimCase> {};

TEST_P(BotAim, MissesByOneLessAccuracyAnAxis) {
  const AimCase& c = GetParam();
  AddPlayer({2, 0.05f, 8});
  AddBot({0, 0.05f, 0});
  net.On(kAnn, [&] {
    Brain(kAnn).Fighting = true;
    Brain(kAnn).Accuracy = c.accuracy;
    Kelto::Current().aiManager->FindTargetTag("Player");
  });
  ASSERT_TRUE(net.StepUntil([&] { return bool(Brain(kAnn).ObjectTarget); }, 120));
  StepSeconds(0.125);  // the step that found the target aims at the next one
  float worst = 0;
  for (int step = 0; step < 40; ++step) {
    StepSeconds(0.125);  // one thinking step, each with a new error
    GameObject& pointer = *Brain(kAnn).Pointer;
    Vec3 from = pointer.Position(), to = Object(kAnn, playerId)->Position();
    Vec2 d = glm::normalize(Vec2(pointer.Forward().x, pointer.Forward().z));
    Vec2 off(to.x - from.x, to.z - from.z);
    worst = std::max(worst, std::abs(d.x * off.y - d.y * off.x));  // miss across the line
  }
  EXPECT_LE(worst, c.most);
  EXPECT_GE(worst, c.least);
}

INSTANTIATE_TEST_SUITE_P(Accuracy, BotAim,
                         ::testing::Values(AimCase{"Perfect", 1, 0.05f, 0},
                                           // Up to 0.5 m on x and z: 0.71 m at the most.
                                           AimCase{"Half", 0.5f, 0.75f, 0.15f}),
                         [](const auto& info) { return std::string(info.param.name); });

// --- losing a target ---

struct LoseCase {
  const char* name;
  const char* gun;   // in the bot's hand, or none
  Vec3 moveTo;       // where the target goes once found
  double keptFor;    // seconds it is still held after the move
  double droppedBy;  // seconds by which it is dropped
};

class BotLosesTarget : public BotYard, public ::testing::WithParamInterface<LoseCase> {};

TEST_P(BotLosesTarget, HiddenAfterTimeLoseTargetAndFarAtOnce) {
  const LoseCase& c = GetParam();
  AddPlayer({2, 0.05f, 8});
  Vec3 home{0, 0.05f, 0};
  AddBot(home);
  if (c.gun) Arm(c.gun);
  net.On(kAnn, [&] {
    Kelto::Current().gameManager->IsBattleStart = false;  // its shots do not hurt Bob here
    Brain(kAnn).Fighting = true;
    // Rooted to the spot, it cannot walk round the wall to see the target again.
    for (auto& preset : BotPart<HumanCharacter>(kAnn).MovementPreset)
      preset.MoveSpeed = preset.MoveSpeedMax = 0;
    Kelto::Current().aiManager->FindTargetTag("Player");
  });
  ASSERT_TRUE(net.StepUntil([&] { return bool(Brain(kAnn).ObjectTarget); }, 120));
  net.On(kBob, [&] { Player(kBob)->gameObject().SetPosition(c.moveTo); });
  // Timed from when the master's copy has gone (a lone player's place is sent seldom): out of
  // sight behind the wall, or out of reach.
  ASSERT_TRUE(net.StepUntil(
      [&] { return Distance(Object(kAnn, playerId)->Position(), c.moveTo) < 3; }, 300));
  StepSeconds(c.keptFor);
  if (c.keptFor > 0) {
    EXPECT_EQ(Brain(kAnn).ObjectTarget.Get(), Object(kAnn, playerId));
  }
  StepSeconds(c.droppedBy - c.keptFor);
  EXPECT_FALSE(Brain(kAnn).ObjectTarget);
  EXPECT_LT(Distance(Bot(kAnn)->Position(), home), 0.5f) << "the bot stayed where it was";
}

INSTANTIATE_TEST_SUITE_P(
    Moves, BotLosesTarget,
    // Behind the wall at 13 m the target is in the rifle's reach (120 m) but unseen for
    // TimeLoseTarget (10 s); 28 m from an unarmed bot (a reach of 1 m) it is out of the reach
    // and of the pursuit range (20 m) at once.
    ::testing::Values(LoseCase{"BehindTheWall", "AssaultRifle", {0, 0.05f, 13}, 9.5, 10.4},
                      LoseCase{"FarAway", nullptr, {-24, 0.05f, -14}, 0, 0.3}),
    [](const auto& info) { return std::string(info.param.name); });

// --- the safe circle ---

class BotZone : public BotYard {
 protected:
  ZoneMatch& Zone() {
    ZoneMatch* zone = net.On(kAnn, [&] {
      GameObject* match = net.Peer(kAnn).CreateObject("Match");
      auto* z = match->AddComponent<ZoneMatch>();
      z->safe = NetworkGameplayManager::SafeCircle{{15, 0, -15}, 5};
      z->timeLeft = 100;  // no shrink near: the bots' lead time has not come
      return z;
    });
    return *zone;
  }
  bool InSafeCircle(const Vec3& p) { return Distance(Vec3(p.x, 0, p.z), Vec3(15, 0, -15)) <= 5; }
};

TEST_F(BotZone, ABotOutsideWalksInAndThenWandersInside) {
  AddBot({0, 0.05f, 0});
  Zone();
  ASSERT_TRUE(net.StepUntil([&] { return InSafeCircle(Bot(kBob)->Position()); }, 1500))
      << "it heads in, as Bob's peer sees it";
  for (int i = 0; i < 8; ++i) {
    StepSeconds(0.5);
    EXPECT_TRUE(InSafeCircle(Brain(kAnn).PositionMove)) << "every leg ends inside";
    EXPECT_LE(Distance(Vec3(Bot(kAnn)->Position().x, 0, Bot(kAnn)->Position().z), Vec3(15, 0, -15)),
              5.5f);
  }
}

struct ZoneCase {
  const char* name;
  float timeLeft;
  bool hurtsAtTheBot;  // the damage boundary leaves the bot outside
  bool breaksOff;
};

class BotZoneFight : public BotZone, public ::testing::WithParamInterface<ZoneCase> {};

TEST_P(BotZoneFight, BreaksOffToWalkInOnlyWhenTheZoneIsPressing) {
  const ZoneCase& c = GetParam();
  AddPlayer({2, 0.05f, 8});
  AddBot({0, 0.05f, 0});
  ZoneMatch& zone = Zone();
  net.On(kAnn, [&] {
    Brain(kAnn).Fighting = true;
    Kelto::Current().aiManager->FindTargetTag("Player");
  });
  ASSERT_TRUE(net.StepUntil([&] { return bool(Brain(kAnn).ObjectTarget); }, 120));
  net.On(kAnn, [&] {
    zone.timeLeft = c.timeLeft;
    if (c.hurtsAtTheBot) zone.boundary = NetworkGameplayManager::SafeCircle{{15, 0, -15}, 8};
  });
  StepSeconds(1);
  EXPECT_EQ(!Brain(kAnn).ObjectTarget, c.breaksOff);
  EXPECT_EQ(InSafeCircle(Brain(kAnn).PositionMove), c.breaksOff);
  if (c.breaksOff) {
    EXPECT_FALSE(Brain(kAnn).isShooting);
  }
}

INSTANTIATE_TEST_SUITE_P(Zone, BotZoneFight,
                         ::testing::Values(ZoneCase{"ShrinkFarOff", 100, false, false},
                                           ZoneCase{"ShrinkSoon", 10, false, true},
                                           ZoneCase{"InTheDamage", 100, true, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// --- cover ---

TEST_F(BotYard, AHitBotRunsOutOfItsTargetsSight) {
  // Bob stands beyond the wall's east end, in sight of the bot past it.
  AddPlayer({9, 0.05f, 13});
  AddBot({3, 0.05f, 4});
  net.On(kAnn, [&] {
    Brain(kAnn).Fighting = true;
    Brain(kAnn).CoverTime = 5;
    Kelto::Current().aiManager->FindTargetTag("Player");
  });
  ASSERT_TRUE(net.StepUntil([&] { return bool(Brain(kAnn).ObjectTarget); }, 120));
  auto inSight = [&] {
    return net.On(kAnn, [&] {
      Vec3 eye = Object(kAnn, playerId)->Position() + Vec3(0, 1.3f, 0);
      Vec3 chest = Bot(kAnn)->Position() + Vec3(0, 1.3f, 0);
      auto hit = Physics::Raycast(eye, Normalized(chest - eye), Distance(chest, eye),
                                  kDefaultRaycastLayers, QueryTriggers::Ignore);
      return !hit || hit->root == Bot(kAnn);
    });
  };
  EXPECT_TRUE(inSight());
  net.On(kAnn, [&] { BotPart<HumanCharacter>(kAnn).ApplyDamage(10, Vector3::Forward, -1, 0); });
  StepSeconds(0.3);
  EXPECT_EQ(Brain(kAnn).aiState, 2) << "moving without shooting";
  EXPECT_FALSE(Brain(kAnn).isShooting);
  EXPECT_TRUE(net.StepUntil([&] { return !inSight(); }, 300)) << "behind the wall";
}

// --- random destinations ---

TEST_F(BotYard, RandomDestinationsLieInTheSafeCircleOrAroundHome) {
  AddBot({0, 0.05f, 0});
  net.On(kAnn, [&] {
    AICharacterShooterNav& brain = Brain(kAnn);
    for (int i = 0; i < 100; ++i) {
      Vec3 p = brain.getRandomGo();
      EXPECT_LE(
          std::max(std::abs(p.x - brain.positionTemp.x), std::abs(p.z - brain.positionTemp.z)),
          brain.PatrolRange + 1e-3f)
          << "inside the patrol square round home";
    }
    GameObject* match = net.Peer(kAnn).CreateObject("Match");
    match->AddComponent<CircleMatch>();
    for (int i = 0; i < 100; ++i) {
      Vec3 p = brain.getRandomGo();
      EXPECT_LE(Distance(Vec3(p.x, 0, p.z), Vec3(10, 0, -10)), 6 + 1e-3f) << "inside the circle";
      EXPECT_NEAR(p.y, 0, 0.01f) << "dropped onto the floor";
      EXPECT_EQ(brain.positionMoveTmp, p);
    }
  });
}

// --- bursts ---

class BotBurst : public BotYard, public ::testing::WithParamInterface<const char*> {};

TEST_P(BotBurst, FiresAtTheWeaponsRate) {
  AddBot({0, 0.05f, 0});
  FPSWeaponEquipment* weapon = nullptr;
  net.On(kAnn, [&] { Brain(kAnn).AIUpdateRate = 0; });  // no thinking: the burst is the test's
  Arm(GetParam());
  StepSeconds(0.5);
  net.On(kAnn, [&] {
    weapon = dynamic_cast<FPSWeaponEquipment*>(BotInventory(kAnn).FPSEquipment.Get());
    ASSERT_NE(weapon, nullptr);
    weapon->InfinityAmmo = false;  // counted by the rounds spent
    weapon->Ammo = 250;
    AICharacterShooterNav& brain = Brain(kAnn);
    brain.attackTemp = -100;
    brain.sprayTime = 1;
    brain.timeSprayTmp = net.Peer(kAnn).time.time;
    brain.isShooting = true;
  });
  ASSERT_NE(weapon, nullptr);
  StepSeconds(1.5);
  int shots = 250 - weapon->Ammo;
  // The weapon fires on the first frame past its rate: at 60 frames a second, every
  // ceil(rate × 60) frames.
  double interval = std::ceil(weapon->FireRate * 60 - 1e-6) / 60;
  EXPECT_NEAR(shots, 1.0 / interval, 1.5) << GetParam() << " at " << weapon->FireRate;
  EXPECT_FALSE(Brain(kAnn).isShooting) << "the burst ended";
  for (auto& m : log.Messages()) EXPECT_EQ(m.text.find("refused"), std::string::npos) << m.text;
}

INSTANTIATE_TEST_SUITE_P(Weapons, BotBurst, ::testing::Values("AssaultRifle", "Pistol", "Shotgun"),
                         [](const auto& info) { return std::string(info.param); });

// --- equipment ---

TEST_F(BotYard, TheItemStarterGivesOneOfItsSetOnEveryPeerAndStartsTheFight) {
  AddBot({0, 0.05f, 0});
  const std::vector<std::string> guns{"AssaultRifle", "Pistol", "Shotgun"};
  auto gunsHeld = [&](int peer) {
    int n = 0;
    for (auto& g : guns) n += Holds(peer, g);
    return n;
  };
  AIItemStarter& starter = BotPart<AIItemStarter>(kAnn);
  EXPECT_GE(starter.TimeWait, 30) << "the first set comes 30 to 60 s after the start";
  EXPECT_LE(starter.TimeWait, 60);
  net.On(kAnn, [&] {
    starter.TimeWait = 3;  // sooner here
    starter.timeTmp = net.Peer(kAnn).time.time;
  });
  StepSeconds(2.9);
  EXPECT_EQ(gunsHeld(kAnn), 0);
  EXPECT_FALSE(Brain(kAnn).Fighting);
  ASSERT_TRUE(net.StepUntil([&] { return BotPart<AIItemStarter>(kAnn).CurrentSet == 1; }, 200));
  StepSeconds(0.2);
  EXPECT_TRUE(Brain(kAnn).Fighting);
  for (int peer : {kAnn, kBob})
    EXPECT_EQ(gunsHeld(peer), 1) << "one gun of the set on peer " << peer;
  for (auto& g : guns) EXPECT_EQ(Holds(kAnn, g), Holds(kBob, g)) << g;
  auto* held = BotInventory(kAnn).FPSEquipment.Get();
  ASSERT_NE(held, nullptr);
  EXPECT_TRUE(held->Firearm()) << "the gun is in hand";
  EXPECT_TRUE(dynamic_cast<FPSWeaponEquipment&>(*held).InfinityAmmo) << "a bot's gun is endless";
}

TEST_F(BotYard, ABotTakesTheListedItemsItPassesAndLeavesTheRest) {
  AddBot({0, 0.05f, 0});
  for (const char* item : {"Pills", "Apple"})
    net.On(kAnn, [&] {
      net.Client(kAnn).InstantiateRoomObject(item, {1, 0.1f, 0}, QuatIdentity, 0, {});
    });
  auto lying = [&](int peer, const char* name) {  // the networked ones, not the catalogue's
    int n = 0;
    for (GameObject* o : net.Peer(peer).AllObjects()) {
      auto* view = o->GetComponent<NetworkView>();
      n += o->name == name && !o->IsDestroying() && view && view->ViewId() != 0;
    }
    return n;
  };
  ASSERT_TRUE(
      net.StepUntil([&] { return Holds(kAnn, "Pills") == 1 && Holds(kBob, "Pills") == 1; }, 120));
  StepSeconds(0.5);
  EXPECT_EQ(lying(kBob, "Pills"), 0);
  EXPECT_EQ(lying(kBob, "Apple"), 1) << "not on the bot's list";
  EXPECT_EQ(Holds(kAnn, "Apple"), 0);
}

// --- spawners ---

TEST_F(BotYard, TheSpawnerKeepsItsCountOnTheMasterAndRespawns) {
  std::vector<EnemySpawner*> spawners;
  for (int peer : {kAnn, kBob})
    spawners.push_back(net.On(peer, [&] {
      GameObject* o = net.Peer(peer).CreateObject("Spawner");
      o->SetPosition({3, 1, -4});
      o->SetLocalScale({10, 1, 10});
      auto* s = o->AddComponent<EnemySpawner>();
      s->AutoSpawn = true;
      s->PlayerEnter = false;
      s->ObjectSpawn = {TemplateRef{"Bot"}};
      s->MaxObject = 2;
      s->TimeSpawn = 0.2f;
      return s;
    }));
  auto bots = [&](int peer) {
    int n = 0;
    for (GameObject* o : net.Peer(peer).AllObjects())
      n += o->name == "Bot" && !o->IsDestroying() && o->GetComponent<NetworkView>();
    return n;
  };
  StepSeconds(2);
  EXPECT_EQ(spawners[kAnn]->LivingCount(), 2);
  EXPECT_EQ(spawners[kBob]->LivingCount(), 0) << "only the master spawns";
  EXPECT_EQ(bots(kBob), 2);
  net.On(kAnn, [&] {
    spawners[kAnn]->spawnList.front()->GetComponent<HumanCharacter>()->ApplyDamage(
        255, Vector3::Forward, -1, 0);
  });
  StepSeconds(1);
  EXPECT_EQ(spawners[kAnn]->LivingCount(), 2) << "the dead body waits for its destruction";
  ASSERT_TRUE(net.StepUntil([&] { return spawners[kAnn]->LivingCount() == 1; }, 300));
  ASSERT_TRUE(
      net.StepUntil([&] { return spawners[kAnn]->LivingCount() == 2 && bots(kBob) == 2; }, 120));
}

TEST_F(BotYard, ASpawnerOfScaleTenSpawnsAtWholeOffsetsFromMinusFiveToFour) {
  net.On(kAnn, [&] {
    GameObject* o = net.Peer(kAnn).CreateObject("Spawner");
    o->SetPosition({3, 1, -4});
    o->SetLocalScale({10, 1, 10});
    auto* spawner = o->AddComponent<EnemySpawner>();
    int lowest = 99, highest = -99;
    for (int i = 0; i < 200; ++i) {
      Vec3 at = spawner->SpawnPoint();
      EXPECT_NEAR(at.y, 0.1f, 0.01f) << "on the floor, raised by the offset";
      for (float v : {at.x - 3, at.z + 4}) {
        EXPECT_NEAR(v, std::round(v), 1e-4f);
        lowest = std::min(lowest, int(std::round(v)));
        highest = std::max(highest, int(std::round(v)));
      }
    }
    EXPECT_EQ(lowest, -5);
    EXPECT_EQ(highest, 4);
  });
}

// --- close combat ---

TEST_F(BotYard, TheCloseCombatBrainStrikesATargetWithinReach) {
  AddPlayer({0.5f, 0.05f, 0.7f});
  AddBot({0, 0.05f, 0});
  // The body's own strike, at chest height; the same numbers on every peer's copy.
  for (int peer : {kAnn, kBob}) {
    BotPart<HumanCharacter>(peer).DamageOffset = {0, 1.3f, 0};
    BotPart<HumanCharacter>(peer).DamageLength = 1.5f;
  }
  net.On(kAnn, [&] {
    Brain(kAnn).SetEnabled(false);
    BotPart<AIItemStarter>(kAnn).SetEnabled(false);
    auto* brawler = Bot(kAnn)->AddComponent<AICharacterControllerNav>();
    brawler->BrutalMode = true;  // strikes in every behaviour
    Kelto::Current().aiManager->FindTargetTag("Player");
  });
  ASSERT_TRUE(net.StepUntil([&] { return Player(kBob)->HP() < Player(kBob)->HPmax; }, 300))
      << "the strike lands, as Bob's peer sees it";
  EXPECT_EQ(BotPart<AICharacterControllerNav>(kAnn).ObjectTarget.Get(), Object(kAnn, playerId));
}

// --- a new master ---

TEST_F(BotYard, ANewMasterRunsTheBotFromWhereItStands) {
  AddBot({0, 0.05f, 0});
  StepSeconds(1);
  EXPECT_FALSE(Brain(kBob).navAgent);
  net.RemovePeer(kAnn);  // Ann's process ends; Bob is master now
  const int bob = 0;
  ASSERT_TRUE(net.StepUntil([&] { return net.Client(bob).IsMasterClient(); }));
  GameObject* bot = Object(bob, botId);
  ASSERT_NE(bot, nullptr) << "a room object stays when its creator leaves";
  Vec3 from = bot->Position();
  ASSERT_TRUE(net.StepUntil([&] { return Distance(bot->Position(), from) > 1.5f; }, 900))
      << "Bob's brain thinks and walks the bot";
  EXPECT_TRUE(bot->GetComponent<AICharacterShooterNav>()->navAgent);
  EXPECT_TRUE(bot->GetComponent<HumanCharacter>()->isServerControl);
}

// --- the whole road: walking, finding, shooting ---

TEST_F(BotYard, ABotWalksAndShootsOnTheMasterAndTheOtherPeerSeesIt) {
  AddPlayer({-25, 0.05f, -25});
  Vec3 home{0, 0.05f, 0};
  AddBot(home);
  // Unarmed, it neither looks for targets nor shoots: it wanders.
  // Far from any player, the bot's place reaches Bob every two seconds.
  ASSERT_TRUE(net.StepUntil([&] { return Distance(Bot(kBob)->Position(), home) > 1.5f; }, 300))
      << "the bot wanders and Bob sees it walk";
  EXPECT_TRUE(Brain(kAnn).navAgent) << "the master's brain plans the way";
  EXPECT_FALSE(Brain(kBob).navAgent) << "Bob's copy never thinks";

  // Armed now; Bob walks up to it, on the side away from the wall.
  net.On(kAnn, [&] { BotPart<AIItemStarter>(kAnn).TimeWait = 0; });
  net.On(kBob,
         [&] { Player(kBob)->gameObject().SetPosition(Bot(kBob)->Position() + Vec3(1, 0, -6)); });
  ASSERT_TRUE(net.StepUntil([&] { return Player(kBob)->HP() < Player(kBob)->HPmax; }, 900))
      << "the bot finds Bob and its shots land on Bob's peer";
  EXPECT_EQ(Brain(kAnn).ObjectTarget.Get(), Object(kAnn, playerId));
  EXPECT_FALSE(Brain(kBob).ObjectTarget);
  for (auto& m : log.Messages()) EXPECT_EQ(m.text.find("refused"), std::string::npos) << m.text;
}

}  // namespace
}  // namespace kelto::testing
