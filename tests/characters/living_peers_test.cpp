// Hunger and thirst of a human character across peers (Ann the master, Bob the owner, Carl a
// late joiner): the ticks, starvation, eating and drinking up to their bound, and what a late
// joiner sees.
#include "characters/character_fixture.h"
#include "characters/character_living.h"
#include "characters/human_character.h"
#include "characters/register_human.h"

namespace kelto::testing {
namespace {

class LivingPeers : public CharacterPeers {
 protected:
  // Only Ann and Bob are there at first; the tests that need Carl add him once the values under
  // test are set.
  LivingPeers() : CharacterPeers(2) {
    RegisterHumanTypes();
    net.Content()->AddTemplate("Eater", Json(R"({"name": "Eater", "tag": "Player", "layer": 8,
      "components": [
        {"type": "NetworkView"},
        {"type": "CharacterController", "fields": {"Radius": 0.3, "Height": 1.8,
          "Center": [0, 0.9, 0], "StepOffset": 0.3}},
        {"type": "CharacterMotor"},
        {"type": "HumanCharacter", "fields": {"DestroyOnDead": false}},
        {"type": "CharacterLiving"}]})"));
  }
  int SpawnEater() {
    // Bob's own client instantiates the object, which makes him its owner. The view id is the same
    // on every peer, so it finds the copies on the others.
    int viewId = On(kBob, [&] {
      return net.Client(kBob)
          .Instantiate("Eater", {0, 0.1f, 0}, QuatIdentity)
          ->GetComponent<NetworkView>()
          ->ViewId();
    });
    EXPECT_TRUE(net.StepUntil([&] { return Living(kAnn, viewId) != nullptr; }));
    net.Step(2);
    return viewId;
  }
  // Null until the peer has its copy of the character, which is what the waits after a spawn or a
  // join look for.
  CharacterLiving* Living(int peer, int viewId) {
    CharacterSystem* c = Hero(peer, viewId);
    return c ? c->gameObject().GetComponent<CharacterLiving>() : nullptr;
  }
  // Sets food and water on the master; both reach every peer.
  void Needs(int id, uint8_t food, uint8_t drink) {
    On(kAnn, [&] {
      Living(kAnn, id)->SetHungry(food);
      Living(kAnn, id)->SetWater(drink);
    });
  }
};

TEST_F(LivingPeers, FoodAndWaterFallOnTheirOwnClocksAndStayAtZero) {
  int id = SpawnEater();
  CharacterLiving* seen = Living(kBob, id);
  // The first ticks come a second after start: both at 99.
  ASSERT_TRUE(net.StepUntil([&] { return seen->Water() == 99; }, 90));
  EXPECT_EQ(seen->Hungry(), 99);
  // Counted from the tick seen above: 10.2 s takes in the thirst tick at 10, and the 5 s after it
  // reach 15.2, just past the hunger tick at 15. The 0.2 leaves time for the value to travel to
  // Bob.
  StepSeconds(10.2);
  EXPECT_EQ(seen->Water(), 98) << "thirst every 10 s";
  EXPECT_EQ(seen->Hungry(), 99) << "hunger every 15 s";
  StepSeconds(5);
  EXPECT_EQ(seen->Hungry(), 98);

  Needs(id, 0, 0);
  // Twenty seconds cover at least one tick of either clock at zero, yet end before starvation
  // would kill at about 34 s.
  StepSeconds(20);
  EXPECT_EQ(seen->Hungry(), 0);
  EXPECT_EQ(seen->Water(), 0);
}

TEST_F(LivingPeers, WithoutFoodAndWaterACharacterDiesAfter34Seconds) {
  int id = SpawnEater();
  Needs(id, 0, 0);
  CharacterSystem* master = Hero(kAnn, id);
  const double start = net.Peer(kAnn).time.time;
  ASSERT_TRUE(net.StepUntil([&] { return master->HP() < 100; }, 70));
  EXPECT_EQ(master->HP(), 97) << "thirst 2 and hunger 1 a tick";
  // At 3 points a tick, 33 ticks take 99 of the 100 and the 34th is fatal. The first tick falls
  // somewhere within the first second, so death comes between 33 and 34 s.
  ASSERT_TRUE(net.StepUntil([&] { return master->HP() == 0; }, 40 * 60));
  double lasted = net.Peer(kAnn).time.time - start;
  EXPECT_GT(lasted, 33);
  EXPECT_LE(lasted, 34.05);
  EXPECT_EQ(master->LastHitByID(), id) << "the character starved itself";
  net.Step(3);
  EXPECT_FALSE(Hero(kBob, id)->IsAlive);
}

TEST_F(LivingPeers, EatingDrinkingAndHealingStopAtTheirBoundAndComeFromTheOwner) {
  int id = SpawnEater();
  // The clocks are stopped on both peers, so food and water can change only through the calls
  // below.
  for (int p : {kAnn, kBob}) On(p, [&] { Living(p, id)->CancelInvoke(); });
  Needs(id, 70, 0);
  On(kAnn, [&] { Hero(kAnn, id)->SetHP(80); });
  net.Step(5);
  On(kBob, [&] {
    Living(kBob, id)->Eating(60);
    Living(kBob, id)->Drinking(10);
    Living(kBob, id)->Healing(250);
  });
  net.Step(8);
  EXPECT_EQ(Living(kBob, id)->Hungry(), 100) << "70 + 60 stops at 100, no wrap in 8 bits";
  EXPECT_EQ(Living(kBob, id)->Water(), 10);
  EXPECT_EQ(Hero(kBob, id)->HP(), 100) << "80 + 250 stops at HPmax";

  // Carl is not the owner: his request is refused on the master.
  AddPeer("Carl");
  ASSERT_TRUE(net.Connect(kCarl));
  On(kCarl, [&] { net.Client(kCarl).JoinRoom("arena"); });
  ASSERT_TRUE(net.StepUntil([&] { return Living(kCarl, id) != nullptr; }));
  // Carl calls the same method on his own copy. Water at 10 is far below the bound, so an accepted
  // request would show as 60.
  On(kCarl, [&] { Living(kCarl, id)->Drinking(50); });
  net.Step(8);
  EXPECT_EQ(Living(kAnn, id)->Water(), 10);
  EXPECT_TRUE(log.Contains(LogLevel::Warning, "CmdDrinkUpdate"));
}

TEST_F(LivingPeers, ALateJoinerSeesPillsHungerAndWaterAtOnce) {
  int id = SpawnEater();
  On(kAnn, [&] {  // no ticks on the master: the values stay as set
    Living(kAnn, id)->CancelInvoke();
    Hero(kAnn, id)->CancelInvoke();
  });
  // Two different values, neither of them a start value, so that a swapped pair or a default shows
  // up.
  Needs(id, 42, 17);
  On(kAnn, [&] { static_cast<HumanCharacter*>(Hero(kAnn, id))->SetPill(9); });
  net.Step(5);
  AddPeer("Carl");
  ASSERT_TRUE(net.Connect(kCarl));
  On(kCarl, [&] { net.Client(kCarl).JoinRoom("arena"); });
  ASSERT_TRUE(net.StepUntil([&] { return Living(kCarl, id) != nullptr; }));
  net.Step(3);
  EXPECT_EQ(Living(kCarl, id)->Hungry(), 42);
  EXPECT_EQ(Living(kCarl, id)->Water(), 17);
  EXPECT_EQ(static_cast<HumanCharacter*>(Hero(kCarl, id))->Pill(), 9);
}

}  // namespace
}  // namespace kelto::testing
