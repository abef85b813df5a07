// The character core across peers: a room server and three worlds in one process on the
// simulated clock. Ann is the master client; the hero under test belongs to Bob.
#include "characters/character_fixture.h"
#include "characters/character_transforms.h"
#include "items/object_placing.h"
#include "platform/engine/strings.h"

namespace kelto::testing {
namespace {

using ::testing::Each;
using ::testing::Eq;

TEST_F(CharacterPeers, OwnerSendsOnlyMovesFivePerSecondNearOneInTwoAloneNoneDead) {
  int id = SpawnHero(kBob, {0, 0, 0});
  StepSeconds(1.5);
  EXPECT_NEAR(SamplesOnMaster(id, 8), 4, 1);  // alone: one every 2 s
  StepSeconds(2.5);                           // the rest of the last move arrives
  EXPECT_EQ(SamplesOnMaster(id, 4, 0), 0);    // at rest: nothing at all

  SpawnHero(kAnn, {4, 0, 0});  // within 10 units
  StepSeconds(1.5);            // the choice is refreshed within a second
  EXPECT_NEAR(SamplesOnMaster(id, 4), 20, 2);
  StepSeconds(0.5);
  EXPECT_EQ(SamplesOnMaster(id, 2, 0), 0);
  // Creeping slower than the threshold a period: a sample only once it adds up (3 cm).
  EXPECT_NEAR(SamplesOnMaster(id, 4, 0.001f), 7, 1);

  On(kAnn, [&] { Hero(kAnn, id)->SetHP(0); });
  StepSeconds(0.5);
  ASSERT_FALSE(Hero(kBob, id)->IsAlive);
  EXPECT_EQ(SamplesOnMaster(id, 3), 0);

  On(kAnn, [&] { Hero(kAnn, id)->SetHP(100); });
  StepSeconds(0.5);
  EXPECT_NEAR(SamplesOnMaster(id, 2), 10, 2);  // resumes at the next interval
}

TEST_F(CharacterPeers, RemoteReplaysTheLastStepOverTheMeasuredIntervalAndStops) {
  int id = SpawnHero(kBob, {0, 0, 0});
  On(kBob, [&] {  // Bob's own sends would mix with the samples the test gives
    Hero(kBob, id)->SendRate = 0;
    Hero(kBob, id)->FarSendRate = 0;
  });
  StepSeconds(1);
  CharacterSystem* seen = Hero(kAnn, id);  // Ann interpolates Bob's hero
  const Vec3 p1{1, 0, 0}, p2{3, 0, 2};
  On(kAnn, [&] { seen->SetPositionSync(p1); });
  net.Step(12);  // 0.2 s
  On(kAnn, [&] { seen->SetPositionSync(p2); });
  net.Step(1);
  EXPECT_NEAR(seen->latencyTime, 0.2, 1e-3);
  EXPECT_EQ(seen->positionLate, p1);

  net.Step(6);  // half the interval
  EXPECT_NEAR(seen->positionInterpolate.x, 2, 0.02);
  EXPECT_NEAR(seen->positionInterpolate.z, 1, 0.02);
  float lastX = 0;
  for (int frame = 0; frame < 90; ++frame) {
    net.Step();
    Vec3 at = seen->gameObject().Position();
    EXPECT_LE(at.x, p2.x + 1e-4f);  // never overshoots the latest sample
    EXPECT_GE(at.x, lastX - 1e-4f);
    lastX = at.x;
  }
  EXPECT_LT(Distance(seen->gameObject().Position(), p2), 1e-3f);
  // Bob's own copy is not interpolated: it stays where Bob put it.
  EXPECT_EQ(Hero(kBob, id)->gameObject().Position(), Vec3(0, 0, 0));

  // After a rest (no samples for 5 s) the next step takes one near period, not the pause.
  StepSeconds(5);
  On(kAnn, [&] { seen->SetPositionSync({4, 0, 2}); });
  net.Step(1);
  EXPECT_NEAR(seen->latencyTime, 0.2, 1e-3);
}

TEST_F(CharacterPeers, OneSeedHitsTheSamePointsOnEveryPeerAndSeedZeroHasNoSpread) {
  int id = SpawnHero(kBob, {0, 0, 0});
  GiveRifle(id);
  // Within the rifle's numbers (3 pellets, 50 units, damage 1).
  auto shoot = [&](uint8_t seed) {
    for (int p = 0; p < 3; ++p) Shots(p).points.clear();
    On(kBob, [&] {
      CharacterSystem* hero = Hero(kBob, id);
      hero->DoDamage({0, 1, 0}, {0, 0, 1}, 3, 50, seed, 1, 50, 1, hero->NetID(), 0);
    });
    net.Step(8);
  };
  shoot(0);
  ASSERT_EQ(Shots(kAnn).points.size(), 3u);
  EXPECT_THAT(Shots(kAnn).points, Each(Eq(Vec3(0, 1, 10))));
  EXPECT_EQ(Shots(kCarl).points, Shots(kAnn).points);

  shoot(7);
  ASSERT_EQ(Shots(kAnn).points.size(), 3u);
  EXPECT_NE(Shots(kAnn).points[0], Vec3(0, 1, 10));
  EXPECT_EQ(Shots(kBob).points, Shots(kAnn).points);
  EXPECT_EQ(Shots(kCarl).points, Shots(kAnn).points);

  // A firearm by catalogue index: its three pellets, the same on every peer.
  for (int p = 0; p < 3; ++p) Shots(p).points.clear();
  On(kBob, [&] { Hero(kBob, id)->DoDamageByItemIndex({0, 1, 0}, {0, 0, 1}, 0, 9); });
  net.Step(8);
  EXPECT_EQ(Shots(kAnn).points.size(), 3u);
  EXPECT_EQ(Shots(kBob).points, Shots(kAnn).points);
  EXPECT_EQ(Shots(kCarl).points, Shots(kAnn).points);

  // An index without a firearm (Ammo), or outside the catalogue, traces nothing anywhere.
  for (int index : {1, 99}) {
    for (int p = 0; p < 3; ++p) Shots(p).points.clear();
    On(kBob, [&] { Hero(kBob, id)->DoDamageByItemIndex({0, 1, 0}, {0, 0, 1}, index, 9); });
    net.Step(8);
    for (int p = 0; p < 3; ++p) EXPECT_TRUE(Shots(p).points.empty()) << index;
  }
}

TEST_F(CharacterPeers, SitCyclesThroughTheStancesOnGroundAndDoesNothingInTheAir) {
  int id = SpawnHero(kBob, {0, 0, 0});
  StepSeconds(0.5);
  ASSERT_TRUE(Hero(kBob, id)->Motor->grounded);
  std::vector<int> seen;
  for (int i = 0; i < 4; ++i) {
    On(kBob, [&] { Hero(kBob, id)->Sit(); });
    net.Step(8);
    seen.push_back(Hero(kCarl, id)->MovementIndex());
    EXPECT_EQ(Hero(kBob, id)->MovementIndex(), seen.back());
  }
  EXPECT_THAT(seen, ::testing::ElementsAre(1, 2, 0, 1));

  On(kBob, [&] { Hero(kBob, id)->gameObject().SetPosition({0, 30, 0}); });
  net.Step(3);
  ASSERT_FALSE(Hero(kBob, id)->Motor->grounded);
  On(kBob, [&] { Hero(kBob, id)->Sit(); });
  net.Step(8);
  EXPECT_EQ(Hero(kAnn, id)->MovementIndex(), 1);
}

// One-shot plays on a peer's copy of the hero.
int OneShots(World& world, const CharacterSystem& hero) {
  int n = 0;
  for (auto& voice : world.Local<AudioSystem>().Voices())
    n += voice.oneShot && voice.source.Get() == hero.Audiosource.Get();
  return n;
}

TEST_F(CharacterPeers, PickupReachesEveryPeerAndOneThatCannotFitChangesNothing) {
  int id = SpawnHero(kBob, {0, 0, 0});
  auto pickup = [&](const char* itemId) {
    On(kAnn, [&] {
      ItemData* item = Kelto::Current().itemManager->GetItemDataByID(itemId);
      Hero(kAnn, id)->PickupItemCallback(item);
    });
    net.Step(8);
  };
  pickup("KT0");  // the rifle fills the only slot
  for (int p = 0; p < 3; ++p) {
    CharacterInventory* inv = Hero(p, id)->inventory.Get();
    EXPECT_EQ(On(p, [&] { return inv->OccupiedSlots(); }), 1) << p;
    EXPECT_EQ(OneShots(net.Peer(p), *Hero(p, id)), 1) << p;
  }
  pickup("KT2");  // a pistol needs a slot of its own
  for (int p = 0; p < 3; ++p) {
    CharacterInventory* inv = Hero(p, id)->inventory.Get();
    EXPECT_EQ(On(p, [&] { return inv->OccupiedSlots(); }), 1) << p;
    EXPECT_EQ(On(p, [&] { return inv->Items.front()->Item->ItemID; }), "KT0") << p;
    EXPECT_EQ(OneShots(net.Peer(p), *Hero(p, id)), 1) << p;  // no second sound
  }
}

// Spawned placed objects on a peer (the catalogue's own copy of the template has no network id).
bool IsNetworked(const GameObject& o) {
  const NetworkView* view = o.GetComponent<NetworkView>();
  return view && view->ViewId() != 0;
}

int PlacedWalls(World& world) {
  int n = 0;
  for (GameObject* o : world.AllObjects()) n += o->GetComponent<ObjectPlacing>() && IsNetworked(*o);
  return n;
}

// A request that Carl forges on Bob's hero, and what would show that it ran.
struct Forgery {
  const char* call;
  std::function<void(NetworkClient&, NetworkView&)> send;
};

TEST_F(CharacterPeers, RequestsFromAPeerThatDoesNotOwnTheCharacterChangeNothing) {
  int id = SpawnHero(kBob, {0, 0, 0});
  StepSeconds(0.5);
  const Vec3 far{50, 0, 50};
  const std::vector<Forgery> forgeries = {
      {"CmdUpdateTransform",
       [&](NetworkClient& c, NetworkView& v) {
         c.Rpc(v, "CmdUpdateTransform", RpcTarget::MasterClient, far, 90.0f);
       }},
      {"CmdattackTo",
       [](NetworkClient& c, NetworkView& v) {
         c.Rpc(v, "CmdattackTo", RpcTarget::MasterClient, Vec3(0, 0, 1), uint8_t(1));
       }},
      {"CmdDirectObjectInteractive",
       [](NetworkClient& c, NetworkView& v) {
         c.Rpc(v, "CmdDirectObjectInteractive", RpcTarget::MasterClient, int32_t(v.ViewId()));
       }},
      {"CmdInteractive",
       [](NetworkClient& c, NetworkView& v) {
         c.Rpc(v, "CmdInteractive", RpcTarget::MasterClient, Vec3(0, 1, 0), Vec3(0, 0, 1));
       }},
      {"CmdRequestSpawnObject",
       [](NetworkClient& c, NetworkView& v) {
         c.Rpc(v, "CmdRequestSpawnObject", RpcTarget::MasterClient, Vec3(0, 0, 3), QuatIdentity,
               std::string("KT3"), std::string(""));
       }},
      {"CmdRequestThrowObject",
       [](NetworkClient& c, NetworkView& v) {
         c.Rpc(v, "CmdRequestThrowObject", RpcTarget::MasterClient, Vec3(0, 1, 1), QuatIdentity,
               std::string("KT0"), Vec3(0, 0, 5));
       }},
      {"CmdSaveCharacterData",
       [](NetworkClient& c, NetworkView& v) {
         c.Rpc(v, "CmdSaveCharacterData", RpcTarget::MasterClient, std::string("user-Carl"));
       }},
      {"CmdGetSaveData",
       [](NetworkClient& c, NetworkView& v) {
         c.Rpc(v, "CmdGetSaveData", RpcTarget::MasterClient, std::string("user-Bob_x_y_Bob"));
       }},
      {"CmdRespawn",
       [](NetworkClient& c, NetworkView& v) {
         c.Rpc(v, "CmdRespawn", RpcTarget::MasterClient, uint8_t(2), int32_t(-1));
       }},
      {"RpcChangeState",
       [](NetworkClient& c, NetworkView& v) {
         c.Rpc(v, "RpcChangeState", RpcTarget::All, uint8_t(2));
       }},
      {"RpcdoDamage",
       [](NetworkClient& c, NetworkView& v) {
         c.Rpc(v, "RpcdoDamage", RpcTarget::All, Vec3(0, 1, 0), Vec3(0, 0, 1), uint8_t(1),
               uint8_t(0), uint8_t(0), uint8_t(255), 50.0f, uint8_t(1), int32_t(v.ViewId()),
               uint8_t(0));
       }},
  };
  Vec3 before = Hero(kAnn, id)->PositionSync();
  for (const Forgery& f : forgeries) {
    log.Clear();
    for (int p = 0; p < 3; ++p) Shots(p).points.clear();
    On(kCarl, [&] { f.send(net.Client(kCarl), *net.Client(kCarl).FindView(id)); });
    net.Step(8);
    EXPECT_TRUE(log.Contains(LogLevel::Warning, Cat(f.call, " on Hero from player")) ||
                log.Contains(LogLevel::Warning, Cat(f.call, " on Hero")))
        << f.call;
    EXPECT_EQ(Hero(kAnn, id)->PositionSync(), before) << f.call;
    EXPECT_EQ(Hero(kAnn, id)->MovementIndex(), 0) << f.call;
    EXPECT_EQ(Hero(kAnn, id)->Team(), 0) << f.call;
    EXPECT_TRUE(Shots(kAnn).points.empty()) << f.call;
  }
  EXPECT_EQ(PlacedWalls(net.Peer(kAnn)), 0);

  // Bob may ask all of it for his own hero (placing the wall it carries); a record of another
  // user stays refused to him too.
  log.Clear();
  On(kAnn, [&] {
    Hero(kAnn, id)->inventory->AddItemByItemData(ItemManager::Current()->GetItem(3), 1, -1, -1);
  });
  On(kBob, [&] {
    NetworkView& v = *net.Client(kBob).FindView(id);
    net.Client(kBob).Rpc(v, "CmdRequestSpawnObject", RpcTarget::MasterClient, Vec3(0, 0, 3),
                         QuatIdentity, std::string("KT3"), std::string(""));
    net.Client(kBob).Rpc(v, "CmdUpdateTransform", RpcTarget::MasterClient, far, 90.0f);
    net.Client(kBob).Rpc(v, "CmdGetSaveData", RpcTarget::MasterClient,
                         std::string("user-Carl_x_y_Carl"));
  });
  net.Step(8);
  EXPECT_EQ(Hero(kAnn, id)->PositionSync(), far);
  EXPECT_TRUE(log.Contains(LogLevel::Warning, "the record belongs to another player"));
  ASSERT_EQ(PlacedWalls(net.Peer(kCarl)), 1);
  for (GameObject* o : net.Peer(kCarl).AllObjects())
    if (auto* p = o->GetComponent<ObjectPlacing>(); p && IsNetworked(*o)) {
      EXPECT_EQ(p->ItemID(), "KT3");
      EXPECT_EQ(p->ItemData(), "");
      EXPECT_EQ(std::count(p->ItemUID().begin(), p->ItemUID().end(), '-'), 2) << p->ItemUID();
    }
}

class CharacterLateJoin : public CharacterPeers {
 protected:
  CharacterLateJoin() : CharacterPeers(2) {}
};

TEST_F(CharacterLateJoin, APlayerEnteringLaterReceivesTheCharactersValues) {
  int id = SpawnHero(kBob, {2, 0, 3});
  On(kAnn, [&] { Hero(kAnn, id)->SetCharacterKey("K7"); });
  On(kBob, [&] { Hero(kBob, id)->ChangeState(2); });
  net.Step(8);  // there and back
  EXPECT_EQ(Hero(kAnn, id)->CharacterKey(), "K7");
  EXPECT_EQ(Hero(kBob, id)->CharacterKey(), "K7");
  EXPECT_EQ(Hero(kAnn, id)->MovementIndex(), 2);
  ASSERT_EQ(Hero(kBob, id)->MovementIndex(), 2);

  AddPeer("Carl");
  ASSERT_TRUE(net.Connect(kCarl));
  On(kCarl, [&] { net.Client(kCarl).JoinRoom("arena"); });
  ASSERT_TRUE(net.StepUntil([&] { return Hero(kCarl, id) != nullptr; }));
  net.Step(6);
  CharacterSystem* late = Hero(kCarl, id);
  EXPECT_EQ(late->CharacterKey(), "K7");
  EXPECT_EQ(late->MovementIndex(), 2);
  EXPECT_LT(Distance(late->PositionSync(), Hero(kAnn, id)->PositionSync()), kPositionQuantum);
  EXPECT_NEAR(late->RotationYSync(), Hero(kAnn, id)->RotationYSync(), kYawQuantum);
}

// Room-owned characters the master moves (bots, animals), as the others see them.
class CharacterBatch : public CharacterPeers {
 protected:
  std::vector<int> SpawnBots(int n) {
    std::vector<int> ids;
    for (int i = 0; i < n; ++i)
      ids.push_back(On(kAnn, [&] {
        return net.Client(kAnn)
            .InstantiateRoomObject("Hero", {float(i) * 2, 0, 0}, QuatIdentity)
            ->GetComponent<NetworkView>()
            ->ViewId();
      }));
    EXPECT_TRUE(net.StepUntil([&] {
      for (int id : ids)
        if (!Hero(kCarl, id)) return false;
      return true;
    }));
    return ids;
  }
  // Moves and turns each bot every frame on the master (bot i faces i * 40 degrees plus
  // `turn` a frame).
  void Walk(const std::vector<int>& ids, Vec3 step, float turn, double seconds) {
    for (int frame = 0; frame < int(seconds / net.frameTime + 0.5); ++frame) {
      On(kAnn, [&] {
        for (std::size_t i = 0; i < ids.size(); ++i) {
          GameObject& bot = Hero(kAnn, ids[i])->gameObject();
          bot.Translate(step);
          bot.SetRotation(Euler(0, float(i) * 40 + turn * float(frame), 0));
        }
      });
      net.Step();
    }
  }
  uint64_t Batches(int peer) {
    auto& kinds = net.Client(peer).Stats().receivedByKind;
    auto it = kinds.find("RpcCharacterTransforms");
    return it == kinds.end() ? 0 : it->second.messages;
  }
};

TEST_F(CharacterBatch, MovingBotsShareOneCallAFrameAndRestingOnesSendNothing) {
  std::vector<int> ids = SpawnBots(4);
  On(kAnn, [&] {
    for (int id : ids) Hero(kAnn, id)->SendRate = Hero(kAnn, id)->FarSendRate = 5;
  });
  StepSeconds(1);
  uint64_t before = Batches(kCarl);
  Walk(ids, {0.01f, 0, 0.02f}, 1, 2);
  // Four bots at five samples a second, in about ten calls rather than forty.
  EXPECT_NEAR(double(Batches(kCarl) - before), 10, 3);
  EXPECT_EQ(Batches(kBob), Batches(kCarl));
  net.Step(20);  // the last samples arrive and the replay settles
  for (int id : ids) {
    GameObject& master = Hero(kAnn, id)->gameObject();
    for (int peer : {kBob, kCarl}) {
      CharacterSystem* seen = Hero(peer, id);
      // Within the send threshold of where the master has it, less the rounding to cm.
      float near = CharacterSystem::kSyncMoveThreshold + kPositionQuantum;
      EXPECT_LT(Distance(seen->PositionSync(), master.Position()), near) << id;
      EXPECT_LT(Distance(seen->gameObject().Position(), master.Position()), near) << id;
      EXPECT_LT(std::abs(DeltaAngle(seen->RotationYSync(), master.EulerAngles().y)), 1.5f) << id;
    }
  }
  before = Batches(kCarl);
  StepSeconds(3);  // standing still
  EXPECT_EQ(Batches(kCarl), before);
}

TEST_F(CharacterBatch, OnlyTheMastersWellFormedBatchesMoveCharacters) {
  std::vector<int> ids = SpawnBots(1);
  StepSeconds(1);
  Vec3 before = Hero(kCarl, ids[0])->PositionSync();
  ByteArray jump = *EncodeTransforms({{ids[0], {40, 0, 40}, 0}});
  ByteArray outside = *EncodeTransforms({{ids[0], {40'000, 0, 0}, 0}});
  ByteArray torn(jump.begin(), jump.end() - 1);
  auto send = [&](int peer, const ByteArray& batch) {
    On(peer, [&] {
      NetworkView& view = CharacterTransforms::Of(net.Peer(peer)).View();
      net.Client(peer).Rpc(view, "RpcCharacterTransforms", RpcTarget::Others, batch);
    });
    net.Step(6);
  };
  send(kBob, jump);
  EXPECT_TRUE(log.Contains(LogLevel::Warning, "only the master client"));
  send(kAnn, outside);
  EXPECT_TRUE(log.Contains(LogLevel::Warning, "a position is outside the level"));
  send(kAnn, torn);
  EXPECT_TRUE(log.Contains(LogLevel::Warning, "the batch is malformed"));
  EXPECT_EQ(Hero(kCarl, ids[0])->PositionSync(), before);
  send(kAnn, jump);
  EXPECT_EQ(Hero(kCarl, ids[0])->PositionSync(), Vec3(40, 0, 40));
}

}  // namespace
}  // namespace kelto::testing
