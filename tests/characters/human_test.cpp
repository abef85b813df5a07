// The human character built from the game's Player template, on its owner's peer and on a
// remote peer: walking swings the legs, the stances lower the hips, an attack plays the recoil
// on the arms; the pill stock, healing and the battle gate on the master.
#include <algorithm>

#include "characters/animal_character.h"
#include "characters/human_fixture.h"
#include "items/item_data.h"
#include "items/item_manager.h"
#include "platform/engine/strings.h"
#include "platform/physics/collider.h"
#include "platform/physics/physics.h"

namespace kelto::testing {
namespace {

constexpr int kOwnerAndRemote[] = {kBob, kCarl};

// The widest angle (degrees) a bone's local rotation moves away from where it was at the start
// of the window, sampled every frame for `seconds` while `drive` runs on the owner each frame.
class HumanAnimation : public HumanPeers {
 protected:
  // Bob's character, with Ann's standing near it: a player in sight sets the full send rate
  // (5 samples a second), so the remote peers see a steady walk.
  int SpawnWatched() {
    SpawnPlayer(kAnn, {3, 0.05f, 0});
    return SpawnPlayer(kBob);
  }
  std::vector<float> LegSwing(int id, double seconds, const std::function<void()>& drive) {
    std::vector<Quat> start, now;
    std::vector<float> widest(net.PeerCount(), 0);
    for (int p = 0; p < net.PeerCount(); ++p)
      start.push_back(Bone(p, id, "Body/LeftLeg").LocalRotation());
    for (int frame = 0; frame < int(seconds / net.frameTime + 0.5); ++frame) {
      On(kBob, drive);
      net.Step();
      for (int p = 0; p < net.PeerCount(); ++p)
        widest[p] =
            std::max(widest[p], Angle(start[p], Bone(p, id, "Body/LeftLeg").LocalRotation()));
    }
    return widest;
  }
};

TEST_F(HumanAnimation, WalkingForwardSwingsTheLegsOnOwnerAndRemote) {
  int id = SpawnWatched();
  HumanCharacter* mine = Human(kBob, id);
  std::vector<float> still = LegSwing(id, 1.0, [] {});
  std::vector<float> walking = LegSwing(id, 1.0, [&] { mine->MoveTo(Vector3::Forward); });
  EXPECT_GT(mine->gameObject().Position().z, 1.5f) << "the motor walked it forward";
  for (int p : kOwnerAndRemote) {
    SCOPED_TRACE(p == kBob ? "owner" : "remote");
    EXPECT_LT(still[p], 5.0f) << "standing still, the legs rest";
    EXPECT_GT(walking[p], 20.0f) << "walking, the legs swing";
  }
  // The move value grows with the square of speeds above 1 m/s: walking at 3 gives 9, where the
  // controller's blend plays the walk clip alone (up to the run at 25, sprinting at 5).
  EXPECT_NEAR(AnimatorOf(kBob, id).GetFloat("Velocity"), 9.0f, 1.0f);
  EXPECT_GT(AnimatorOf(kCarl, id).GetFloat("Velocity"), 4.0f) << "measured from the synced moves";
}

// One stance of the cycle: the stance index, the height of the hips over the character's root.
struct StanceCase {
  const char* name;
  int presses;  // Sit() calls from standing
  int bodyState;
  float hipsMin, hipsMax;
};

TEST_F(HumanAnimation, SitCyclesThePoseThroughCrouchProneAndStandOnOwnerAndRemote) {
  int id = SpawnWatched();
  const StanceCase cases[] = {
      {"crouch", 1, 1, 0.5f, 0.62f}, {"prone", 1, 2, 0.1f, 0.25f}, {"stand", 1, 0, 0.85f, 1.0f}};
  for (const StanceCase& c : cases) {
    SCOPED_TRACE(c.name);
    for (int i = 0; i < c.presses; ++i) On(kBob, [&] { Human(kBob, id)->Sit(); });
    StepSeconds(1.0);  // the master's stance reaches everyone, the cross-fade ends
    for (int p : kOwnerAndRemote) {
      SCOPED_TRACE(p == kBob ? "owner" : "remote");
      EXPECT_EQ(AnimatorOf(p, id).GetInt("BodyState"), c.bodyState);
      float hips = Bone(p, id, "Body").LocalPosition().y;
      EXPECT_GE(hips, c.hipsMin);
      EXPECT_LE(hips, c.hipsMax);
    }
  }
}

TEST_F(HumanAnimation, AttackPlaysTheShootRecoilOnTheArmsOnOwnerAndRemote) {
  int id = SpawnWatched();
  std::vector<Quat> before;
  for (int p = 0; p < net.PeerCount(); ++p)
    before.push_back(Bone(p, id, "Body/Torso/Chest/RightArm").LocalRotation());
  On(kBob, [&] { Human(kBob, id)->AttackAnimation(1); });
  // The call reaches the others a frame or two later; the recoil peaks 0.04 s into the clip.
  bool shotEverywhere = net.StepUntil(
      [&] {
        return AnimatorOf(kBob, id).GetCurrentState(1).IsName("Shoot") &&
               AnimatorOf(kCarl, id).GetCurrentState(1).IsName("Shoot");
      },
      30);
  ASSERT_TRUE(shotEverywhere);
  net.Step(3);
  for (int p : kOwnerAndRemote) {
    SCOPED_TRACE(p == kBob ? "owner" : "remote");
    EXPECT_EQ(AnimatorOf(p, id).GetInt("Shoot_Type"), 1);
    GameObject& arm = Bone(p, id, "Body/Torso/Chest/RightArm");
    EXPECT_GT(Angle(before[p], arm.LocalRotation()), 60.0f) << "the arm is raised to fire";
    EXPECT_LT(Angle(Euler(-91, 0, 0), arm.LocalRotation()), 10.0f) << "at the recoil's peak";
  }
  // After the recoil the arms stay up in the aiming pose.
  StepSeconds(0.5);
  for (int p : kOwnerAndRemote) EXPECT_TRUE(AnimatorOf(p, id).GetCurrentState(1).IsName("Aim"));
}

// The master of a headless match writes no poses, yet its traces decide every hit: the hit
// boxes on the posed parts (head, chest, legs) must follow the stance there as they do on the
// owner's peer, which shows the body.
TEST_F(HumanAnimation, HitBoxesFollowTheStanceOnAPeerThatWritesNoPoses) {
  On(kAnn, [] { World::Current().Local<AnimationSettings>().writePoses = false; });
  int id = SpawnWatched();
  const char* parts[] = {"Body/Torso/Chest/Head", "Body/Torso/Chest", "Body/LeftLeg"};
  const StanceCase cases[] = {{"crouch", 1, 1, 0, 0}, {"prone", 1, 2, 0, 0}, {"stand", 1, 0, 0, 0}};
  for (const StanceCase& c : cases) {
    SCOPED_TRACE(c.name);
    On(kBob, [&] { Human(kBob, id)->Sit(); });
    StepSeconds(1.0);
    for (const char* part : parts) {
      SCOPED_TRACE(part);
      Vec3 shown = Bone(kBob, id, part).GetComponent<Collider>()->WorldCenter();
      EXPECT_LT(Distance(Bone(kAnn, id, part).GetComponent<Collider>()->WorldCenter(), shown),
                0.05f);
      // A shot across the part where the owner shows it meets that part's hit box on the master.
      GameObject* box = &Bone(kAnn, id, part);
      bool met = On(kAnn, [&] {
        for (const RaycastHit& hit : Physics::RaycastAll(shown + Vec3(-3, 0, 0), Vector3::Right, 6,
                                                         kAllLayers, QueryTriggers::Ignore))
          if (hit.gameObject == box) return true;
        return false;
      });
      EXPECT_TRUE(met);
    }
  }
}

// --- pills, healing and the battle gate ---

class HumanHealth : public HumanPeers {
 protected:
  // Sets hit points and pills on the master; both reach every peer.
  void Give(int id, uint8_t hp, uint8_t pills) {
    On(kAnn, [&] {
      Human(kAnn, id)->SetHP(hp);
      Human(kAnn, id)->SetPill(pills);
    });
  }
  // One box of pills in every copy of the character's inventory, as a pickup delivers it.
  void GivePills(int id) {
    for (int p : {kAnn, kBob, kCarl})
      On(p, [&] {
        ItemManager* catalogue = Kelto::Current().itemManager.Get();
        Human(p, id)->inventory->AddItemByItemData(catalogue->GetItem(0), 1, -1, -1);
      });
  }
};

TEST_F(HumanHealth, PillsHealOneASecondAndRunOutAlsoAtFullHealth) {
  int id = SpawnPlayer(kBob);
  Give(id, 98, 3);
  HumanCharacter* seen = Human(kCarl, id);
  // Seconds from the next tick on: each tick heals RegetRate (1) and spends one pill.
  struct Tick {
    uint8_t hp, pill;
  };
  const Tick after[] = {{99, 2}, {100, 1}, {100, 0}, {100, 0}};
  ASSERT_TRUE(net.StepUntil([&] { return seen->Pill() == 2; }, 90));
  for (const Tick& t : after) {
    SCOPED_TRACE(int(t.pill));
    EXPECT_EQ(seen->HP(), t.hp);
    EXPECT_EQ(seen->Pill(), t.pill);
    StepSeconds(1.0);
  }
}

TEST_F(HumanHealth, UsePillAndUseHealStopAtTheirMaximum) {
  int id = SpawnPlayer(kBob);
  Give(id, 80, 70);
  GivePills(id);
  StepSeconds(0.1);
  On(kAnn, [&] { Human(kAnn, id)->CancelInvoke(); });  // no pill tick in between
  On(kBob, [&] {  // as a consumable asks: the heal takes the box and pays for the pill gain
    Human(kBob, id)->UseHeal(50);
    Human(kBob, id)->UsePill(60);
  });
  StepSeconds(0.2);
  for (int p : {kAnn, kBob, kCarl}) {
    EXPECT_EQ(Human(p, id)->Pill(), 100) << "70 + 60 stops at PillMax, no wrap in 8 bits";
    EXPECT_EQ(Human(p, id)->HP(), 100);
  }
}

TEST_F(HumanHealth, OnlyTheOwnerMayUsePillsAndTheDeadAreNotHealed) {
  int id = SpawnPlayer(kBob);
  Give(id, 50, 0);
  StepSeconds(0.1);
  On(kCarl, [&] {
    Human(kCarl, id)->UsePill(10);
    Human(kCarl, id)->UseHeal(10);
  });
  StepSeconds(0.2);
  EXPECT_EQ(Human(kAnn, id)->Pill(), 0);
  EXPECT_EQ(Human(kAnn, id)->HP(), 50);
  EXPECT_TRUE(log.Contains(LogLevel::Warning, "CmdUsepill"));
  EXPECT_TRUE(log.Contains(LogLevel::Warning, "CmdUseheal"));

  Give(id, 0, 5);  // dead: neither a heal nor the pill tick raises it
  StepSeconds(0.1);
  On(kBob, [&] { Human(kBob, id)->UseHeal(30); });
  StepSeconds(2.5);
  EXPECT_EQ(Human(kAnn, id)->HP(), 0);
  EXPECT_EQ(Human(kAnn, id)->Pill(), 5) << "the stock waits for the respawn";
  EXPECT_FALSE(Human(kBob, id)->IsAlive);
}

TEST_F(HumanHealth, NoDamageBeforeTheBattleStarts) {
  int id = SpawnPlayer(kBob);
  Settings(kAnn).IsBattleStart = false;
  On(kAnn, [&] { Human(kAnn, id)->ApplyDamage(30, Vector3::Forward, -1, 0); });
  StepSeconds(0.1);
  EXPECT_EQ(Human(kCarl, id)->HP(), 100);
  Settings(kAnn).IsBattleStart = true;
  On(kAnn, [&] { Human(kAnn, id)->ApplyDamage(30, Vector3::Forward, -1, 0); });
  StepSeconds(0.1);
  EXPECT_EQ(Human(kCarl, id)->HP(), 70);
}

TEST_F(HumanHealth, LateJoinerSeesThePillStock) {
  int id = SpawnPlayer(kBob);
  Give(id, 100, 40);
  StepSeconds(0.1);
  On(kAnn, [&] { Human(kAnn, id)->CancelInvoke(); });
  World& dora = net.AddPeer("Dora");
  {
    World::Scope scope(dora);
    ASSERT_TRUE(dora.Scenes().LoadSceneNow("human_level"));
  }
  ASSERT_TRUE(net.Connect(3));
  On(3, [&] { net.Client(3).JoinRoom("arena"); });
  ASSERT_TRUE(net.StepUntil([&] { return Human(3, id) != nullptr; }));
  EXPECT_TRUE(net.StepUntil([&] { return Human(3, id)->Pill() == 40; }, 60));
}

// --- the animal ---

class AnimalPeers : public HumanPeers {
 protected:
  // Ann's animal facing +z at the origin, on every peer.
  int SpawnAnimal() {
    int viewId = On(kAnn, [&] {
      return net.Client(kAnn)
          .Instantiate("Animal", {0, 0.05f, 0}, QuatIdentity)
          ->GetComponent<NetworkView>()
          ->ViewId();
    });
    EXPECT_TRUE(net.StepUntil([&] {
      for (int p = 0; p < net.PeerCount(); ++p)
        if (!Animal(p, viewId)) return false;
      return true;
    }));
    StepSeconds(0.5);
    return viewId;
  }
  AnimalCharacter* Animal(int peer, int viewId) {
    NetworkView* view = net.Client(peer).FindView(viewId);
    return view ? view->gameObject().GetComponent<AnimalCharacter>() : nullptr;
  }
};

TEST_F(AnimalPeers, MovingPlaysTheWalkAndAnAttackHoldsItStillForHalfASecond) {
  int id = SpawnAnimal();
  SpawnPlayer(kBob, {3, 0.05f, 0});  // a player near: the full send rate
  AnimalCharacter* animal = Animal(kAnn, id);
  // The animal has no motor (the bot logic moves it): carry it at 3 m/s on its master.
  auto carry = [&](double seconds) {
    for (int f = 0; f < int(seconds / net.frameTime + 0.5); ++f) {
      On(kAnn, [&] { animal->gameObject().Translate({0, 0, 3 * net.frameTime}); });
      net.Step();
    }
  };
  carry(1.5);  // past the first once-a-second check for a player near
  for (int p : {kAnn, kCarl}) {
    EXPECT_EQ(Animal(p, id)->animator->GetInt("StateAnimation"), 1) << "moving, on peer " << p;
    EXPECT_TRUE(Animal(p, id)->animator->GetCurrentState(0).IsName("Walk"));
  }
  On(kAnn, [&] { animal->AttackAnimation(); });
  net.Step(3);  // the call comes back to the master
  EXPECT_EQ(animal->spdMovAtkMult, 0) << "it stands while the attack plays out";
  StepSeconds(0.3);
  EXPECT_TRUE(animal->animator->GetCurrentState(0).IsName("Attack"));
  EXPECT_EQ(animal->spdMovAtkMult, 0);
  StepSeconds(0.3);
  EXPECT_EQ(animal->spdMovAtkMult, 1) << "free to move after StandAttackDuration";
  StepSeconds(1.5);
  for (int p : {kAnn, kCarl})
    EXPECT_EQ(Animal(p, id)->animator->GetInt("StateAnimation"), 0) << "still, on peer " << p;
}

TEST_F(AnimalPeers, TheAttackClipLandsOneSweepInFrontAndNoneBehind) {
  int id = SpawnAnimal();
  int ahead = SpawnPlayer(kBob, {0, 0.05f, 1.2f});
  int behind = SpawnPlayer(kCarl, {0, 0.05f, -1.2f});
  // One sweep sent straight from the master sets the measure.
  On(kAnn, [&] { Animal(kAnn, id)->DoAttack(); });
  StepSeconds(0.2);
  int once = 100 - Human(kAnn, ahead)->HP();
  ASSERT_GT(once, 0);
  EXPECT_EQ(Human(kAnn, behind)->HP(), 100);
  // The attack animation's event fires on every peer; only the controlling one sweeps.
  On(kAnn, [&] { Animal(kAnn, id)->AttackAnimation(); });
  StepSeconds(1.0);
  EXPECT_EQ(100 - Human(kAnn, ahead)->HP(), 2 * once);
  EXPECT_EQ(Human(kCarl, ahead)->HP(), Human(kAnn, ahead)->HP());
  EXPECT_EQ(Human(kAnn, behind)->HP(), 100);
}

}  // namespace
}  // namespace kelto::testing
