// What the master and every peer check in the requests that reach a character, beyond who sent
// them: reach against the character's position, positions inside the level, shots within the
// numbers of the shooter's weapons. Bob owns the hero; Ann is the master client.
#include <limits>

#include "characters/character_fixture.h"
#include "characters/human_character.h"
#include "items/item_spawn.h"

namespace kelto::testing {
namespace {

// Sends requests as Bob, steps the network so they arrive, then reads the state on the peers' own
// copies of the character. A refusal shows twice: the state on the peers stays as it was, and a
// warning naming the call and player lands in the log the peers share. Each test also lets a
// permitted request through, so a check that refused everything would fail too. Code that acts for
// a peer runs inside On, and the network has to be stepped before another peer's copy is read.
class RequestChecks : public CharacterPeers {
 protected:
  RequestChecks() {
    // A human character whose pills are the catalogue's Ammo.
    (void)HumanCharacter::StaticType();
    net.Content()->AddTemplate("Patient", Json(R"({"name": "Patient", "components": [
        {"type": "NetworkView"}, {"type": "HumanCharacter", "fields": {"PillItems": ["Ammo"]}},
        {"type": "CharacterInventory"}]})"));
  }
  // Gives null until the view has reached that peer, which lets a test poll it while waiting for
  // the character to appear.
  HumanCharacter* Patient(int peer, int viewId) {
    NetworkView* view = net.Client(peer).FindView(viewId);
    return view ? view->gameObject().GetComponent<HumanCharacter>() : nullptr;
  }
  // A world item on every peer, created by the master.
  int SpawnItem(const char* templateName, Vec3 position) {
    // The item's view id is the result, or 0 if the spawn failed. Views are looked up by this id
    // on the other peers.
    int viewId = On(kAnn, [&] {
      ItemData* item = SpawnWorldItem(net.Peer(kAnn), templateName, -1, 5, position, QuatIdentity);
      return item ? item->gameObject().GetComponent<NetworkView>()->ViewId() : 0;
    });
    // Waits for Bob's copy only, since he is the one who asks for the item. A timeout marks the
    // test failed but still returns the id.
    EXPECT_TRUE(net.StepUntil([&] { return net.Client(kBob).FindView(viewId) != nullptr; }));
    return viewId;
  }
  // Sends the bare call instead of going through the character's methods, so the receiving side
  // has to judge it. Arguments travel with the types given here, hence the casts such as int32_t
  // at the callers. The hero must already exist on Bob's client, because the view is dereferenced
  // unchecked.
  template <class... Args>
  void BobAsks(int hero, const char* call, Args... args) {
    On(kBob, [&] {
      net.Client(kBob).Rpc(*net.Client(kBob).FindView(hero), call, RpcTarget::MasterClient,
                           args...);
    });
    net.Step(8);
  }
  // Counts occupied slots, not the amount in them.
  int Held(int peer, int hero) {
    return On(peer, [&] { return Hero(peer, hero)->inventory->OccupiedSlots(); });
  }
};

TEST_F(RequestChecks, PickupAndInteractionReachOnlyAsFarAsTheCharacter) {
  int hero = SpawnHero(kBob, {0, 0, 0});
  int far = SpawnItem("Ammo", {120, 0, 0});
  BobAsks(hero, "CmdDirectObjectInteractive", int32_t(far));
  EXPECT_NE(net.Client(kAnn).FindView(far), nullptr) << "the far item stays";
  EXPECT_EQ(Held(kAnn, hero), 0);
  EXPECT_TRUE(log.Contains(LogLevel::Warning,
                           "[Net] CmdDirectObjectInteractive on Hero from player 2 refused: out "
                           "of the character's reach."));
  // An interaction ray that starts far from the body, right at the item.
  BobAsks(hero, "CmdInteractive", Vec3(119, 0.5f, 0), Vec3(1, 0, 0));
  // The ray began at x 119, one unit short of the item at 120, so only its distance from the hero
  // at 0 can rule it out.
  EXPECT_NE(net.Client(kAnn).FindView(far), nullptr);
  EXPECT_TRUE(log.Contains(LogLevel::Warning, "CmdInteractive on Hero from player 2 refused"));

  int near = SpawnItem("Ammo", {2, 0, 0});
  BobAsks(hero, "CmdDirectObjectInteractive", int32_t(near));
  // Waits for the owner and for a bystander, so the pickup has spread beyond the master before the
  // item's removal is checked.
  ASSERT_TRUE(net.StepUntil([&] { return Held(kBob, hero) == 1 && Held(kCarl, hero) == 1; }));
  EXPECT_EQ(net.Client(kAnn).FindView(near), nullptr) << "the near item was taken";
}

TEST_F(RequestChecks, PositionsOutsideTheLevelAreRefused) {
  int hero = SpawnHero(kBob, {0, 0, 0});
  Vec3 before = Hero(kCarl, hero)->PositionSync();
  // One bad value per axis: a huge but finite x, a y far below the ground and a z past the edge.
  for (Vec3 position : {Vec3(3e38f, 0, 0), Vec3(0, -2e4f, 0), Vec3(0, 0, 700)}) {
    // Without this, the warning from an earlier position would satisfy the check for a later one.
    log.Clear();
    BobAsks(hero, "CmdUpdateTransform", position, 0.0f);
    EXPECT_EQ(Hero(kAnn, hero)->PositionSync(), before);
    EXPECT_EQ(Hero(kCarl, hero)->PositionSync(), before);
    EXPECT_TRUE(log.Contains(LogLevel::Warning,
                             "CmdUpdateTransform on Hero from player 2 refused: the position is "
                             "outside the level."));
  }
  // Nor is anything placed or thrown out there.
  for (const char* call : {"CmdRequestSpawnObject", "CmdRequestThrowObject"}) {
    log.Clear();
    // The two calls end in different argument types, a string and a Vec3, so one shared argument
    // list cannot serve both.
    if (std::string_view(call) == "CmdRequestSpawnObject")
      BobAsks(hero, call, Vec3(0, 3e38f, 0), QuatIdentity, std::string("KT3"), std::string(""));
    else
      BobAsks(hero, call, Vec3(0, 3e38f, 0), QuatIdentity, std::string("KT0"), Vec3(0, 0, 5));
    EXPECT_TRUE(log.Contains(LogLevel::Warning,
                             Cat(call,
                                 " on Hero from player 2 refused: the position is outside "
                                 "the level.")))
        << call;
  }
  // Far from the hero but inside the level: this call is limited by the level's bounds, not by the
  // distance moved.
  BobAsks(hero, "CmdUpdateTransform", Vec3(400, 30, -400), 0.0f);
  EXPECT_TRUE(
      net.StepUntil([&] { return Hero(kCarl, hero)->PositionSync() == Vec3(400, 30, -400); }));
}

TEST_F(RequestChecks, ShotsAndSweepsStayWithinTheShootersWeapons) {
  int hero = SpawnHero(kBob, {0, 0, 0});
  GiveRifle(hero);  // 3 pellets, damage 1, 50 units, penetration 1
  struct Case {
    const char* what;
    uint8_t num, damage;
    float distance;
    uint8_t penetrate;
    bool traced;
  };
  // Finite, so a check for infinity alone would let it through.
  const float huge = std::numeric_limits<float>::max();
  // Each refused case pushes one number out of range and keeps the others within the rifle's, so
  // the refusal can be pinned on that number.
  for (const Case& c :
       {Case{"the rifle's own numbers", 3, 1, 50, 1, true},
        Case{"the largest float as distance", 3, 1, huge, 1, false},
        Case{"more pellets than the rifle", 4, 1, 50, 1, false},
        Case{"more damage", 3, 200, 50, 1, false}, Case{"more penetration", 3, 1, 50, 9, false},
        Case{"a negative distance", 1, 1, -5, 1, false}}) {
    SCOPED_TRACE(c.what);
    log.Clear();
    // The recorded points pile up from case to case, so each peer's list starts empty.
    for (int p = 0; p < 3; ++p) Shots(p).points.clear();
    On(kBob, [&] {
      CharacterSystem* h = Hero(kBob, hero);
      h->DoDamage({0, 1, 0}, {0, 0, 1}, c.num, 0, 0, c.damage, c.distance, c.penetrate, h->NetID(),
                  0);
    });
    net.Step(8);
    // One point per pellet on every peer: the rifle's case gives 3 on each, a refused one gives 0,
    // Bob's own copy included.
    for (int p = 0; p < 3; ++p) EXPECT_EQ(Shots(p).points.size(), c.traced ? c.num : 0u) << p;
    // Compared both ways: a refused shot must warn, and the accepted one must not.
    EXPECT_EQ(log.Contains(LogLevel::Warning,
                           "RpcdoDamage on Hero from player 2 refused: beyond the numbers of the "
                           "attacker's weapons."),
              !c.traced);
  }
  // A sweep wider than any of its weapons reaches nothing.
  log.Clear();
  On(kBob, [&] {
    CharacterSystem* h = Hero(kBob, hero);
    // Sent as a bare call to all peers, with the oversized distance written straight into the
    // arguments.
    net.Client(kBob).Rpc(*net.Client(kBob).FindView(hero), "RpcdoOverlapDamage", RpcTarget::All,
                         Vec3(0, 1, 0), Vec3(0, 0, 1), uint8_t(1), huge, 0.5f, int32_t(h->NetID()),
                         uint8_t(0));
  });
  net.Step(8);
  EXPECT_TRUE(log.Contains(LogLevel::Warning, "RpcdoOverlapDamage on Hero from player 2 refused"));
  for (int p = 0; p < 3; ++p) EXPECT_TRUE(Shots(p).points.empty()) << p;
}

TEST_F(RequestChecks, AWeaponShotNeedsThatWeaponInTheShootersInventory) {
  int hero = SpawnHero(kBob, {0, 0, 0});
  // The hero has no rifle yet, so index 0 names a weapon he does not carry.
  On(kBob, [&] { Hero(kBob, hero)->DoDamageByItemIndex({0, 1, 0}, {0, 0, 1}, 0, 9); });
  net.Step(8);
  for (int p = 0; p < 3; ++p) EXPECT_TRUE(Shots(p).points.empty()) << p;
  EXPECT_TRUE(log.Contains(LogLevel::Warning,
                           "RpcdoDamagebyItemIndex on Hero from player 2 refused: the shooter "
                           "carries no such weapon."));
  GiveRifle(hero);
  // The same call as before; only the rifle in the inventory has changed.
  On(kBob, [&] { Hero(kBob, hero)->DoDamageByItemIndex({0, 1, 0}, {0, 0, 1}, 0, 9); });
  net.Step(8);
  for (int p = 0; p < 3; ++p) EXPECT_EQ(Shots(p).points.size(), 3u) << p;
}

TEST_F(RequestChecks, APillIsTakenOnlyWhileTheMastersCopyOfTheInventoryHoldsOne) {
  int id = On(kBob, [&] {
    return net.Client(kBob)
        .Instantiate("Patient", {}, QuatIdentity)
        ->GetComponent<NetworkView>()
        ->ViewId();
  });
  // Ann's and Carl's copies are dereferenced below, so both must exist first.
  ASSERT_TRUE(net.StepUntil([&] { return Patient(kAnn, id) && Patient(kCarl, id); }));
  On(kBob, [&] { Patient(kBob, id)->UsePill(40); });
  net.Step(8);
  EXPECT_EQ(Patient(kAnn, id)->Pill(), 0);
  EXPECT_TRUE(log.Contains(LogLevel::Warning,
                           "[Net] CmdUsepill on Patient from player 2 refused: the character holds "
                           "no pill."));
  // One pill on every copy (as a pickup delivers it): one use, then none left on the master.
  for (int p = 0; p < 3; ++p)
    On(p, [&] {
      // Added to each copy locally, with no request sent, so the master's inventory agrees with
      // Bob's before he uses the pill.
      Patient(p, id)->inventory->AddItemByItemData(
          Kelto::Current().itemManager->GetItemDataByID("KT1"), 1, -1, -1);
    });
  On(kBob, [&] { Patient(kBob, id)->UsePill(40); });
  ASSERT_TRUE(net.StepUntil([&] { return Patient(kCarl, id)->Pill() == 40; }));
  On(kBob, [&] { Patient(kBob, id)->UsePill(40); });
  net.Step(8);
  // The value from the first use stands, as the second found no pill left on the master.
  EXPECT_EQ(Patient(kAnn, id)->Pill(), 40);
}

}  // namespace
}  // namespace kelto::testing
