// Health on one peer in offline mode, where the local player is the master client: the damage
// rule, death, the dead body, respawn, quitting, breakable props and the name label.
#include "characters/damage_fixture.h"
#include "platform/engine/game_object.h"
#include "platform/engine/scene_manager.h"
#include "platform/net/network_client.h"
#include "platform/physics/collider.h"
#include "platform/physics/rigid_body.h"
#include "platform/render/camera.h"
#include "platform/render/effects.h"
#include "platform/render/mesh_renderer.h"

namespace kelto::testing {
namespace {

using ::testing::ElementsAre;

// Runs one world as the local player of an offline room, so a hit and what follows from it
// complete on this peer without a server. A test spawns a target, hits it, then reads its state,
// the hook log and the objects left in the world, stepping frames by hand at 60 a second where
// time matters.
class DamageTest : public ::testing::Test {
 protected:
  // The content goes into the library before the level is loaded from it, and offline mode is set
  // before the join, which then needs no server.
  DamageTest() : library(std::make_shared<ContentLibrary>()), world(library), scope(world) {
    AddDamageContent(*library);
    EXPECT_TRUE(world.Scenes().LoadSceneNow("level"));
    Net().SetOfflineMode(true);
    Net().JoinRandomRoom();
  }

  NetworkClient& Net() { return NetworkClient::Of(world); }
  void Step(int frames = 1) {
    for (int i = 0; i < frames; ++i) world.Frame(1.0f / 60);
  }
  void StepSeconds(float seconds) { Step(int(seconds * 60 + 0.5f)); }
  // A networked object of the local player, after its start.
  template <class T = HookedDamage>
  T& Spawn(const char* name = "Target", Vec3 position = {2, 0, 3}) {
    GameObject* o = Net().Instantiate(name, position, Euler(0, 90, 0));
    EXPECT_NE(o, nullptr);
    Step();
    return *o->GetComponent<T>();
  }
  int Count(const std::string& name) {
    int n = 0;
    for (GameObject* o : world.AllObjects()) n += o->name == name && !o->IsDestroying();
    return n;
  }
  std::vector<std::string>& Hooks() { return world.Local<HookLog>().lines; }

  // Members are built in this order and torn down in reverse: the log captures from before the
  // world exists until after it is gone, the world needs the library, and the scope needs the
  // world.
  LogCapture log;
  std::shared_ptr<ContentLibrary> library;
  World world;
  World::Scope scope;
};

TEST_F(DamageTest, TheTeamRuleSparesOnlyMembersOfTheSameRealTeam) {
  struct Case {
    uint8_t attacker, victim, damage, hpAfter;
  } cases[] = {
      {3, 3, 10, 100},  // team mates
      {0, 0, 10, 90},   // team 0 hurts team 0
      {0, 3, 10, 90},   // and everyone else
      {3, 0, 10, 90},   // and is hurt by everyone
      {2, 3, 10, 90},   // other teams
      {0, 0, 0, 100},   // a 0-damage hit changes nothing
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Cat("attacker ", c.attacker, " victim ", c.victim, " damage ", c.damage));
    // A fresh target starts each case at 100 hit points, and its own audio source keeps its pain
    // count apart from the targets of earlier cases, which stay in the world.
    HookedDamage& target = Spawn();
    target.SetTeam(c.victim);
    target.ApplyDamage(c.damage, Vector3::Forward, 7, c.attacker);
    EXPECT_EQ(target.HP(), c.hpAfter);
    EXPECT_EQ(target.LastHitByID(), -1);
    EXPECT_TRUE(target.IsAlive);
    EXPECT_EQ(PainPlays(world, target), 1) << "the pain sound plays whether or not health changed";
  }
  EXPECT_TRUE(Hooks().empty());
}

TEST_F(DamageTest, OnlyTheKillingBlowRecordsTheAttackerTwoLethalHitsOneDeath) {
  HookedDamage& target = Spawn();
  target.ApplyDamage(30, Vector3::Forward, 4, 0);
  DamagePackage pack;
  pack.Damage = 30;
  pack.ID = 5;
  target.gameObject().SendMessage("DirectDamage", pack);
  EXPECT_EQ(target.HP(), 40);
  EXPECT_EQ(target.LastHitByID(), -1) << "non-lethal hits never change it";

  // Two lethal hits in the same frame: the second finds hp already at 0.
  target.ApplyDamage(200, Vector3::Forward, 6, 0);
  target.ApplyDamage(200, Vector3::Forward, 8, 0);
  EXPECT_EQ(target.HP(), 0);
  EXPECT_EQ(target.LastHitByID(), 6);
  // The body comes first, then the dead hook, then the kill message naming the first lethal
  // hitter. The second hit, by 8, adds no line.
  EXPECT_THAT(Hooks(), ElementsAre("body Body", "dead", Cat("killed 6 ", target.NetID(), " Kill")));
  EXPECT_EQ(Count("Body"), 1);
  EXPECT_EQ(PainPlays(world, target), 4);
}

TEST_F(DamageTest, DeathHidesTheObjectAndLeavesABodyInItsPoseThrownAlongTheHit) {
  HookedDamage& target = Spawn();
  GameObject& self = target.gameObject();
  GameObject* torso = self.Find("Torso");
  GameObject* label = target.nameTag ? &target.nameTag->gameObject() : nullptr;
  ASSERT_TRUE(torso && label);
  // Exactly the full 100 points, so this one hit kills. No frame runs before the checks below, so
  // the hiding and the body must be finished when the call returns.
  target.ApplyDamage(100, {0, 0, 2}, 9, 0);

  EXPECT_FALSE(target.IsAlive);
  EXPECT_FALSE(torso->ActiveSelf());
  EXPECT_FALSE(label->ActiveSelf());
  EXPECT_FALSE(self.GetComponent<MeshRenderer>()->Enabled());
  EXPECT_FALSE(self.GetComponent<BoxCollider>()->Enabled());
  EXPECT_TRUE(torso->GetComponent<BoxCollider>()->Enabled()) << "hidden children are not reached";

  GameObject* body = nullptr;
  for (GameObject* o : world.AllObjects())
    if (o->name == "Body") body = o;
  ASSERT_NE(body, nullptr);
  auto near = [](Vec3 a, Vec3 b) { return Distance(a, b) < 1e-4f; };
  EXPECT_TRUE(near(body->Position(), self.Position()));
  EXPECT_LT(Angle(body->Rotation(), self.Rotation()), 0.01f);
  // The Body template gives its Torso and Arm no position or rotation, so these matches can only
  // come from copying the parts with the same path: a 30 degree yaw and a 40 degree pitch below a
  // root turned by 90.
  GameObject* bodyArm = body->Find("Torso/Arm");
  EXPECT_TRUE(near(body->Find("Torso")->Position(), torso->Position()));
  EXPECT_TRUE(near(bodyArm->Position(), self.Find("Torso/Arm")->Position()));
  EXPECT_LT(Angle(bodyArm->Rotation(), self.Find("Torso/Arm")->Rotation()), 0.01f);
  EXPECT_TRUE(near(body->Find("Extra")->LocalPosition(), {0, 3, 0})) << "no namesake, no copy";
  // A hit of length 2 along +z gives a speed of 10 along +z. Gravity is off in the template and no
  // frame has run, so nothing else has changed the velocity.
  EXPECT_TRUE(near(body->GetComponent<RigidBody>()->Velocity(), {0, 0, 10}));

  // The object goes DestroyDelay (3 s) after the death message; the body stays.
  StepSeconds(2.9f);
  EXPECT_EQ(Count("Target"), 1);
  // The 174 frames so far fall short of the 180 that make 3 seconds; 12 more bring it to 186.
  StepSeconds(0.2f);
  EXPECT_EQ(Count("Target"), 0);
  EXPECT_EQ(Count("Body"), 1);
  EXPECT_EQ(world.Local<HookLog>().Count("destroyed"), 1);
}

TEST_F(DamageTest, HitPointsAboveTheMaximumArePulledBackOnTheNextFrame) {
  HookedDamage& target = Spawn();
  // The setter stores 180 unchanged. The limit is applied by the frame update, so a value over the
  // maximum can be read until then.
  target.SetHP(180);
  EXPECT_EQ(target.HP(), 180);
  Step();
  EXPECT_EQ(target.HP(), 100);
}

TEST_F(DamageTest, ARespawnRestoresExactlyTheMaximumAndTheNextDeathLeavesANewBody) {
  HookedDamage& target = Spawn();
  target.DestroyOnDead = false;
  // A maximum other than the default 100 tells a refill to HPmax from a refill to a fixed number.
  target.HPmax = 120;
  target.ApplyDamage(255, Vector3::Up, 3, 0);
  ASSERT_FALSE(target.IsAlive);

  // The arguments are the team and the spawner. The local player is owner and master at once, so
  // the request is carried out before the call returns.
  target.ReSpawn(2, 7);
  EXPECT_EQ(target.HP(), 120);
  EXPECT_EQ(target.Team(), 2);
  EXPECT_TRUE(target.IsAlive);
  EXPECT_TRUE(target.gameObject().Find("Torso")->ActiveSelf());
  EXPECT_TRUE(target.gameObject().GetComponent<BoxCollider>()->Enabled());
  EXPECT_EQ(world.Local<HookLog>().Count("respawn 7"), 1);

  target.ApplyDamage(255, Vector3::Up, 4, 0);
  EXPECT_EQ(Count("Body"), 2);
  EXPECT_EQ(target.LastHitByID(), 4);
}

TEST_F(DamageTest, TheDeadBodyLivesItsLifeTimeOrThreeSecondsWhenDyingByLifeTime) {
  struct Case {
    bool dieByLifeTime;
    float lifeTime, goneAfter;
  } cases[] = {{true, 180, 3}, {false, 5, 5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(Cat("dieByLifeTime ", c.dieByLifeTime));
    HookedDamage& target = Spawn();
    target.DestroyOnDead = false;
    target.dieByLifeTime = c.dieByLifeTime;
    target.DeadReplaceLifeTime = c.lifeTime;
    target.ApplyDamage(100, Vector3::Up, 3, 0);
    // With dieByLifeTime set, the death overwrites the field, so 180 becomes 3; without it, 5
    // stays 5.
    EXPECT_EQ(target.DeadReplaceLifeTime, c.goneAfter);
    StepSeconds(c.goneAfter - 0.1f);
    EXPECT_EQ(Count("Body"), 1);
    StepSeconds(0.2f);
    EXPECT_EQ(Count("Body"), 0);
  }
}

TEST_F(DamageTest, QuittingSpawnsNoBodyAndRunsNoDestroyedHook) {
  HookedDamage& target = Spawn();
  // Frames still run after the quit, so the delayed removal of the target can be seen to happen
  // while its hook stays silent.
  world.Quit();
  target.ApplyDamage(100, Vector3::Up, 3, 0);
  EXPECT_FALSE(target.IsAlive);
  EXPECT_EQ(Count("Body"), 0);
  StepSeconds(3.2f);
  EXPECT_EQ(Count("Target"), 0);
  EXPECT_EQ(world.Local<HookLog>().Count("body"), 0);
  EXPECT_EQ(world.Local<HookLog>().Count("destroyed"), 0);
  EXPECT_EQ(world.Local<HookLog>().Count("dead"), 1) << "the death itself still runs";
}

TEST_F(DamageTest, ABrokenPropDropsOneOfItsEntriesWhereItStood) {
  BreakableObject& crate = Spawn<BreakableObject>("Crate", {4, 1, -2});
  crate.ApplyDamage(100, Vector3::Up, 3, 0);
  // No frame is stepped: the loot must exist when the killing hit returns, with SetupDrop already
  // received, carrying -1 as the tag and the entry's Number of 4.
  LootProbe* loot = world.FindObjectOfType<LootProbe>();
  ASSERT_NE(loot, nullptr);
  EXPECT_LT(Distance(loot->gameObject().Position(), {4, 1, -2}), 1e-4f);
  EXPECT_EQ(loot->numtag, -1);
  EXPECT_EQ(loot->num, 4);
  EXPECT_TRUE(loot->gameObject().GetComponent<NetworkView>()->IsRoomObject());

  BreakableObject& empty = Spawn<BreakableObject>("Crate");
  empty.Drops.clear();
  empty.ApplyDamage(100, Vector3::Up, 3, 0);
  EXPECT_EQ(world.FindObjectsOfType<LootProbe>().size(), 1u);
}

TEST_F(DamageTest, TheNameLabelFacesTheCameraAndVanishesBeyondItsDistance) {
  GameObject* eye = world.CreateObject("Eye");
  eye->tag = "MainCamera";
  eye->AddComponent<Camera>();
  HookedDamage& target = Spawn();
  Text3D* label = target.nameTag.Get();
  ASSERT_NE(label, nullptr);
  EXPECT_LT(Distance(label->gameObject().LocalPosition(), {0, 2.1f, 0}), 1e-4f);
  label->SetText("Ann");
  EXPECT_EQ(label->gameObject().GetComponent<TextMesh>()->Text, "Ann");

  // The camera stands 10 units from the label towards -z, and the label's forward must point along
  // +z, away from the camera, although the target itself is turned by 90 degrees.
  eye->SetPosition(label->gameObject().Position() + Vec3(0, 0, -10));
  Step();
  EXPECT_EQ(label->gameObject().LocalScale(), Vector3::One);
  EXPECT_LT(Distance(label->gameObject().Forward(), {0, 0, 1}), 1e-4f);

  eye->SetPosition(label->gameObject().Position() + Vec3(60, 0, 0));  // Distance is 50
  Step();
  EXPECT_EQ(label->gameObject().LocalScale(), Vector3::Zero);
}

}  // namespace
}  // namespace kelto::testing
