// Throwing, using and placing across peers: the master spawns what is thrown and placed, once,
// with the thrower's identity; consumables heal through the master; placed objects carry their
// identity to everybody, late joiners included; and the master refuses what Bob's character
// could not do.
#include <regex>
#include <set>
#include <tuple>

#include "platform/physics/rigid_body.h"
#include "weapons/fps_item_throw.h"
#include "weapons/item_use_fixture.h"
#include "weapons/projectile.h"

namespace kelto::testing {
namespace {

TEST_F(ItemUsePeers, AThrowSpawnsItsObjectOnceWithTheThrowersIdAndTeam) {
  On(kAnn, [&] { Holder(kAnn)->SetTeam(2); });
  Give(kGrenade, 2);
  Hold(kGrenade);
  Press();
  ASSERT_TRUE(net.StepUntil([&] { return Spawned(kCarl, "Thrown").size() == 1; }));
  for (int peer : {kAnn, kBob, kCarl}) {
    ASSERT_EQ(Spawned(peer, "Thrown").size(), 1u) << "peer " << peer;
    EXPECT_TRUE(Spawned(peer, "Thrown")[0]->GetComponent<NetworkView>()->IsRoomObject());
  }
  auto* thrown = Spawned(kAnn, "Thrown")[0]->GetComponent<Projectile>();
  EXPECT_EQ(thrown->OwnerID, Holder(kAnn)->NetID());
  EXPECT_EQ(thrown->OwnerTeam, 2);
  EXPECT_EQ(Held(kBob, kGrenade), 1) << "the thrower's own copy gave up the grenade";
  EXPECT_EQ(Held(kAnn, kGrenade), 1) << "and so did the master's";
  // Flung forward from one unit ahead of the aim; the fuse ends it in an explosion everywhere.
  net.Step(10);
  for (int peer : {kAnn, kBob, kCarl})
    EXPECT_GT(Spawned(peer, "Thrown")[0]->Position().z, 1.5f) << "flies on peer " << peer;
  ASSERT_TRUE(net.StepUntil([&] { return Spawned(kCarl, "Thrown").empty(); }, 120));
  for (int peer : {kAnn, kBob, kCarl}) EXPECT_NE(net.Peer(peer).Find("Blast"), nullptr) << peer;
  EXPECT_FALSE(log.Contains(LogLevel::Warning, "refused"));
}

TEST_F(ItemUsePeers, AHeldTriggerThrowsOncePerPressOrAtItsRate) {
  Give(kGrenade, 9);
  Hold(kGrenade);
  struct Case {
    const char* what;
    bool holdFire, secondary;
    int throws;   // in 21 frames (0.35 s) of a held trigger
    float speed;  // of the last throw, along the aim
  };
  for (const Case& c : {Case{"once per press", false, false, 1, 15},
                        Case{"at the rate while held", true, false, 4, 15},
                        Case{"the secondary trigger lobs", false, true, 1, 5}}) {
    SCOPED_TRACE(c.what);
    int before = int(Spawned(kAnn, "Thrown").size());
    On(kBob, [&] {
      auto* item = dynamic_cast<FPSItemThrow*>(Inventory(kBob).FPSEquipment.Get());
      ASSERT_NE(item, nullptr);
      item->HoldFire = c.holdFire;
      item->FireRate = 0.09f;  // clear of the frame grid: a throw every sixth frame
      auto& controls = *Holder(kBob)->gameObject().GetComponent<FPSController>();
      for (int frame = 0; frame < 21; ++frame) {
        if (c.secondary)
          controls.Trigger2(true);
        else
          controls.Trigger1(true);
        net.Step();
      }
      controls.Trigger1(false);
      controls.Trigger2(false);
    });
    net.Step(4);
    std::vector<GameObject*> thrown = Spawned(kAnn, "Thrown");
    ASSERT_EQ(int(thrown.size()) - before, c.throws);
    EXPECT_NEAR(thrown.back()->GetComponent<RigidBody>()->Velocity().z, c.speed, 0.5f);
    net.Step(70);  // the grenades go off
  }
}

TEST_F(ItemUsePeers, ConsumablesHealOnlyWithAUnitToConsume) {
  struct Case {
    const char* what;
    int item;
    uint8_t hp, pill;
    uint8_t hpAfter, pillAfter;
    int heldAfter;
  };
  // The pill tick (a pill a second) would blur the sums: the master's one is stopped.
  On(kAnn, [&] { Holder(kAnn)->CancelInvoke(); });
  for (const Case& c :
       {Case{"a medkit at 95 ends at the maximum", kMedkit, 95, 0, 100, 10, 0},
        Case{"the pill sum stops at PillMax, no 8-bit wrap", kMedkit, 50, 250, 60, 255, 0},
        Case{"infinite ammunition has no effect", kRation, 50, 0, 50, 0, 1},
        Case{"nothing to consume, no effect", kTonic, 50, 0, 50, 0, 1}}) {
    SCOPED_TRACE(c.what);
    On(kAnn, [&] {
      Holder(kAnn)->SetHP(c.hp);
      Holder(kAnn)->SetPill(c.pill);
    });
    Give(c.item, 1);
    Hold(c.item);
    Press();
    net.Step(10);
    for (int peer : {kAnn, kBob, kCarl}) {
      EXPECT_EQ(Holder(peer)->HP(), c.hpAfter) << "peer " << peer;
      EXPECT_EQ(Holder(peer)->Pill(), c.pillAfter) << "peer " << peer;
    }
    EXPECT_EQ(Held(kBob, c.item), c.heldAfter);
    EXPECT_EQ(Held(kAnn, c.item), c.heldAfter) << "the master's copy paid for it too";
    On(kBob, [&] { Inventory(kBob).RemoveAllItem(); });
    On(kAnn, [&] { Inventory(kAnn).RemoveAllItem(); });
    net.Step(4);
  }
  EXPECT_FALSE(log.Contains(LogLevel::Warning, "refused"));
}

TEST_F(ItemUsePeers, APlacedObjectsUniqueIdReachesAllAndLateJoiners) {
  Give(kWall, 3);
  Hold(kWall);
  Aim(45);  // the ground 2.1 units ahead
  net.Step(2);
  On(kBob, [&] {
    GameObject* ghost = net.Peer(kBob).Find("WallGhost");
    ASSERT_NE(ghost, nullptr);
    EXPECT_TRUE(ghost->ActiveSelf()) << "the preview shows where the wall would go";
    EXPECT_NEAR(ghost->Position().z, 1.5f, 1e-3f);
  });
  Press();
  ASSERT_TRUE(net.StepUntil([&] { return Spawned(kCarl, "WallPlaced").size() == 1; }));
  auto identity = [&](int peer) {
    auto* placed = Spawned(peer, "WallPlaced")[0]->GetComponent<ObjectPlacing>();
    return std::tuple(placed->ItemID(), placed->ItemData(), placed->ItemUID());
  };
  auto [id, data, uid] = identity(kAnn);
  EXPECT_EQ(id, "KT4");
  EXPECT_EQ(data, "");
  EXPECT_TRUE(std::regex_match(uid, std::regex("[1-9A-F][0-9A-F]*-[0-9A-F]+-[0-9A-F]+"))) << uid;
  EXPECT_NEAR(Spawned(kCarl, "WallPlaced")[0]->Position().z, 1.5f, 1e-3f);
  for (int peer : {kBob, kCarl}) EXPECT_EQ(identity(peer), identity(kAnn)) << "peer " << peer;
  EXPECT_EQ(Held(kBob, kWall), 2);
  EXPECT_EQ(Held(kAnn, kWall), 2);

  // Aimed at a box that accepts nothing, or at ground beyond the reach: nothing is placed.
  for (auto [pitch, yaw] : {std::pair(0.0f, -90.0f), std::pair(19.47f, 0.0f)}) {
    Aim(pitch, yaw);
    net.Step(2);
    EXPECT_FALSE(On(kBob, [&] { return net.Peer(kBob).Find("WallGhost")->ActiveSelf(); }));
    Press();
    EXPECT_EQ(Spawned(kAnn, "WallPlaced").size(), 1u);
    EXPECT_EQ(Held(kBob, kWall), 2);
  }

  // A snapping area puts the wall exactly at its own pose, wherever the ray met it.
  On(kBob, [&] { Holder(kBob)->gameObject().SetPosition({10, 0, 7.5f}); });
  net.Step(130);  // the master hears where Bob went
  Aim(20);
  Press();
  ASSERT_TRUE(net.StepUntil([&] { return Spawned(kAnn, "WallPlaced").size() == 2; }));

  net.AddPeerInScene("Dan", "yard");
  int dan = net.PeerCount() - 1;
  ASSERT_TRUE(net.Connect(dan));
  On(dan, [&] { net.Client(dan).JoinRoom("yard"); });
  ASSERT_TRUE(net.StepUntil([&] { return Spawned(dan, "WallPlaced").size() == 2; }));
  net.Step(6);
  std::set<std::tuple<std::string, std::string, std::string>> seen, late;
  for (GameObject* o : Spawned(kAnn, "WallPlaced")) {
    auto* p = o->GetComponent<ObjectPlacing>();
    seen.emplace(p->ItemID(), p->ItemData(), p->ItemUID());
    if (o->Position().x > 5) {
      EXPECT_EQ(o->Position(), Vec3(10, 0.5f, 10));
      EXPECT_NEAR(Angle(o->Rotation(), AngleAxis(90, Vector3::Up)), 0, 0.01f);
    }
  }
  for (GameObject* o : Spawned(dan, "WallPlaced")) {
    auto* p = o->GetComponent<ObjectPlacing>();
    late.emplace(p->ItemID(), p->ItemData(), p->ItemUID());
  }
  EXPECT_EQ(late, seen) << "the late joiner holds the same identities";
  EXPECT_EQ(seen.size(), 2u) << "two ids, not one";
}

// What Bob's own peer might send without the game's items: each call is refused on the master
// and changes nothing there.
TEST_F(ItemUsePeers, TheMasterRefusesWhatTheCharacterCouldNotDo) {
  Give(kGrenade, 1);
  Give(kWall, 1);
  On(kAnn, [&] { Holder(kAnn)->SetHP(50); });
  struct Case {
    const char* what;
    std::function<void()> send;
    const char* reason;
  };
  const std::string grenade = "KT0", wall = "KT4", medkit = "KT1";
  const Case cases[] = {
      {"a throw from far away",
       [&] {
         BobSends("CmdRequestThrowObject", Vec3(60, 1, 60), QuatIdentity, grenade, Vec3(0, 0, 15));
       },
       "CmdRequestThrowObject on Holder from player 2 refused: out of the character's reach."},
      {"a throw harder than the item's",
       [&] {
         BobSends("CmdRequestThrowObject", Vec3(0, 1.5f, 1), QuatIdentity, grenade,
                  Vec3(0, 0, 900));
       },
       "CmdRequestThrowObject on Holder from player 2 refused: a stronger throw than the "
       "item's."},
      {"a wall placed with a box's contents",
       [&] {
         BobSends("CmdRequestSpawnObject", Vec3(0, 0, 2), QuatIdentity, wall,
                  std::string("KT1,|99,|-1,|-1,"));
       },
       "CmdRequestSpawnObject on Holder from player 2 refused: a player's placed object "
       "carries no item data."},
      {"a wall placed in the air",
       [&] { BobSends("CmdRequestSpawnObject", Vec3(0, 3, 2), QuatIdentity, wall, std::string()); },
       "CmdRequestSpawnObject on Holder from player 2 refused: nothing there accepts the item."},
      {"a heal without a consumable", [&] { BobSends("CmdUseheal", uint8_t(50)); },
       "CmdUseheal on Holder from player 2 refused: the character holds nothing to heal with."},
      {"a medkit the character does not carry",
       [&] {
         BobSends("CmdRequestSpawnObject", Vec3(0, 0, 2), QuatIdentity, medkit, std::string());
       },
       nullptr},  // not a placeable: dropped without a word
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    log.Clear();
    c.send();
    if (c.reason) {
      EXPECT_TRUE(log.Contains(LogLevel::Warning, c.reason));
    }
    EXPECT_TRUE(Spawned(kAnn, "Thrown").empty());
    EXPECT_TRUE(Spawned(kAnn, "WallPlaced").empty());
    EXPECT_EQ(Holder(kAnn)->HP(), 50);
  }
  EXPECT_EQ(Held(kAnn, kGrenade), 1);
  EXPECT_EQ(Held(kAnn, kWall), 1);

  // Once the master's copy holds no more, the same honest requests are refused too.
  for (int round = 0; round < 2; ++round) {
    log.Clear();
    BobSends("CmdRequestThrowObject", Vec3(0, 1.5f, 1), QuatIdentity, grenade, Vec3(0, 0, 15));
    BobSends("CmdRequestSpawnObject", Vec3(0, 0, 2), QuatIdentity, wall, std::string());
    EXPECT_EQ(log.Contains(LogLevel::Warning, "does not carry the item"), round == 1);
  }
  EXPECT_EQ(Spawned(kAnn, "Thrown").size(), 1u);
  EXPECT_EQ(Spawned(kAnn, "WallPlaced").size(), 1u);

  // A stranger may neither throw in Bob's name nor rename the wall for everybody.
  log.Clear();
  Give(kGrenade, 1);
  GameObject* placed = Spawned(kCarl, "WallPlaced")[0];
  std::string uid = placed->GetComponent<ObjectPlacing>()->ItemUID();
  On(kCarl, [&] {
    net.Client(kCarl).Rpc(*net.Client(kCarl).FindView(holderId), "CmdRequestThrowObject",
                          RpcTarget::MasterClient, Vec3(0, 1.5f, 1), QuatIdentity, grenade,
                          Vec3(0, 0, 15));
    net.Client(kCarl).Rpc(*placed->GetComponent<NetworkView>(), "RpcTellAllItemData",
                          RpcTarget::All, std::string("KT0"), std::string("x"),
                          std::string("1-2-3"));
  });
  net.Step(8);
  EXPECT_TRUE(log.Contains(LogLevel::Warning, "CmdRequestThrowObject on Holder from player 3"));
  EXPECT_TRUE(log.Contains(LogLevel::Warning, "RpcTellAllItemData on WallPlaced from player 3"));
  EXPECT_EQ(Spawned(kAnn, "Thrown").size(), 1u);
  EXPECT_EQ(Held(kAnn, kGrenade), 1);
  for (int peer : {kAnn, kBob, kCarl})
    EXPECT_EQ(Spawned(peer, "WallPlaced")[0]->GetComponent<ObjectPlacing>()->ItemUID(), uid);
}

}  // namespace
}  // namespace kelto::testing
