// Explosions and projectiles on one peer in offline mode: area damage with the team choice, one
// hit per ray through a hit box, the push on bodies, the projectile's fuse and what it leaves.
#include "platform/net/network_view.h"
#include "platform/physics/rigid_body.h"
#include "weapons/weapons_fixture.h"

namespace kelto::testing {
namespace {

using ::testing::Contains;
using ::testing::Each;
using ::testing::Field;

class ExplosionTest : public WeaponsTest {
 protected:
  Explosion& Blast(Vec3 at, int ownerId, uint8_t ownerTeam, bool ignoreTeam) {
    GameObject* o = world.Instantiate("Blast", at);
    auto* blast = o->GetComponent<Explosion>();
    blast->OwnerID = ownerId;
    blast->OwnerTeam = ownerTeam;
    blast->IgnoreTeam = ignoreTeam;
    return *blast;
  }
  int Hits(std::string_view object) {
    int n = 0;
    for (auto& hit : WeaponsTest::Hits().hits) n += hit.object == object;
    return n;
  }
};

TEST_F(ExplosionTest, AnExplosionHurtsItsOwnersTeamUnlessItIgnoresTeams) {
  Load();
  struct Case {
    bool ignoreTeam;
    uint8_t ownerTeam, victimTeam, hpAfter;
  } cases[] = {
      {false, 2, 2, 70},                                       // the thrower's own team is hurt too
      {true, 2, 2, 100},                                       // spared
      {true, 2, 3, 70},  {false, 0, 0, 70}, {true, 0, 0, 70},  // team 0 spares nobody
  };
  float x = 100;
  for (const Case& c : cases) {
    SCOPED_TRACE(
        Cat("ignore ", c.ignoreTeam, " owner ", int(c.ownerTeam), " victim ", int(c.victimTeam)));
    x += 100;  // each case far from the last
    DamageManager& dummy = SpawnDummy({x, 0, 3});
    dummy.SetTeam(c.victimTeam);
    Blast({x, 1, 0}, 1001, c.ownerTeam, c.ignoreTeam);
    Step();
    // One ray each to the chest (× 2) and the head: 20 + 10.
    EXPECT_EQ(dummy.HP(), c.hpAfter);
  }
}

TEST_F(ExplosionTest, EveryRayHitsEveryHitBoxItPassesAndPushesBodies) {
  Load(Cat(ProbeObject("Near", {50, 0, 3}), ", ", ProbeObject("Far", {50, 0, 5}), ", ",
           R"({"name": "Barrel", "position": [50, 0, -3], "components": [
               {"type": "RigidBody", "fields": {"UseGravity": false}},
               {"type": "BoxCollider"}]})"));
  Blast({50, 0, 0}, 1001, 4, false);
  Step();
  // The ray towards Far passes Near on its way: Near twice, Far once.
  EXPECT_EQ(Hits("Near"), 2);
  EXPECT_EQ(Hits("Far"), 1);
  const auto& hits = WeaponsTest::Hits().hits;
  EXPECT_THAT(hits, Each(Field(&HitRecord::message, "OnHit")));
  for (const HitRecord& hit : hits) {
    EXPECT_EQ(hit.pack.Damage, 10);
    EXPECT_EQ(hit.pack.ID, 1001);
    EXPECT_EQ(hit.pack.Team, 0) << "without IgnoreTeam the owner's team is not handed on";
    EXPECT_EQ(hit.pack.Direction, Vec3(0, 0, 100));
    EXPECT_NEAR(hit.pack.Position.z, hit.object == "Near" ? 2.9f : 4.9f, 1e-3f);
  }

  // The barrel is thrown away from the blast and upwards.
  Step(3);
  Vec3 velocity = world.Find("Barrel")->GetComponent<RigidBody>()->Velocity();
  EXPECT_LT(velocity.z, 0);
  EXPECT_GT(velocity.y, 0);
}

TEST_F(ExplosionTest, WithIgnoreTeamThePackageCarriesTheOwnersTeam) {
  Load(ProbeObject("Near", {50, 0, 3}));
  Blast({50, 0, 0}, 1001, 4, true);
  Step();
  ASSERT_EQ(Hits("Near"), 1);
  EXPECT_EQ(WeaponsTest::Hits().hits[0].pack.Team, 4);
}

TEST_F(ExplosionTest, TheExplosionLingersForItsDurationAndHitsOnlyOnce) {
  Load(ProbeObject("Near", {50, 0, 3}));
  Blast({50, 0, 0}, 1001, 0, false);
  StepSeconds(0.9f);
  EXPECT_EQ(Count("Blast"), 1);
  EXPECT_EQ(Hits("Near"), 1);
  StepSeconds(0.2f);
  EXPECT_EQ(Count("Blast"), 0);
}

// --- projectiles ---

TEST_F(ExplosionTest, AProjectileEndsAfterItsDurationAndLeavesItsSpawnWithTheOwner) {
  Load();
  GameObject* grenade = Net().Instantiate("Grenade", {70, 0, 0}, QuatIdentity);
  ASSERT_NE(grenade, nullptr);
  int id = grenade->GetComponent<NetworkView>()->ViewId();
  auto* projectile = grenade->GetComponent<Projectile>();
  projectile->OwnerTeam = 2;
  // The thrower's id and pose arrive by message.
  const Quat facing = Euler(0, 90, 0);
  grenade->SendMessage("PositionUpdate", Vec3(80, 0, 0), facing, 12);
  EXPECT_EQ(projectile->OwnerID, 12);
  EXPECT_EQ(grenade->Position(), Vec3(80, 0, 0));

  StepSeconds(0.9f);
  EXPECT_EQ(Count("Blast"), 0);
  StepSeconds(0.2f);
  EXPECT_EQ(Net().FindView(id), nullptr) << "ended for everybody through the network";
  EXPECT_EQ(Count("Grenade"), 0);
  GameObject* blast = world.Find("Blast");
  ASSERT_NE(blast, nullptr);
  EXPECT_EQ(blast->Position(), Vec3(80, 0, 0));
  EXPECT_NEAR(std::abs(glm::dot(blast->Rotation(), facing)), 1, 1e-5f);
  EXPECT_EQ(blast->GetComponent<Explosion>()->OwnerID, 12);
  EXPECT_EQ(blast->GetComponent<Explosion>()->OwnerTeam, 2);
  EXPECT_EQ(blast->GetComponent<NetworkView>(), nullptr) << "each peer makes its own copy";
}

TEST_F(ExplosionTest, ALocalProjectileEndsLocallyAndNoneLeavesAnythingWhenQuitting) {
  library->AddTemplate("Dud", Json(R"({"name": "Dud", "components": [
      {"type": "Projectile", "fields": {"Duration": 0.5, "Spawn": "Blast"}}]})"));
  library->AddTemplate("Empty", Json(R"({"name": "Empty", "components": [
      {"type": "Projectile", "fields": {"Duration": 0.5}}]})"));
  Load();
  world.Instantiate("Dud", {60, 0, 0});
  world.Instantiate("Empty", {60, 0, 0});
  StepSeconds(0.6f);
  EXPECT_EQ(Count("Dud"), 0);
  EXPECT_EQ(Count("Empty"), 0);
  EXPECT_EQ(Count("Blast"), 1);

  // Once the application quits, a projectile's end leaves nothing behind.
  GameObject* grenade = Net().Instantiate("Grenade", {70, 0, 0}, QuatIdentity);
  Step();
  world.Quit();
  world.Destroy(grenade);
  Step();
  EXPECT_EQ(Count("Grenade"), 0);
  EXPECT_EQ(Count("Blast"), 1);
}

TEST_F(ExplosionTest, AVisualProjectileFliesStraightAheadUntilItsLifeTimeEnds) {
  Load();
  GameObject* tracer = world.Instantiate("Tracer", {0, 5, 0}, Euler(0, 90, 0));  // facing +x
  Step();
  Vec3 start = tracer->Position();
  Step(15);
  Vec3 moved = tracer->Position() - start;
  EXPECT_NEAR(moved.x, 15 * 10.0f / 60, 1e-3f);  // Speed 10 for a quarter of a second
  EXPECT_NEAR(moved.y, 0, 1e-4f);
  EXPECT_NEAR(moved.z, 0, 1e-4f);
  StepSeconds(0.3f);
  EXPECT_EQ(Count("Tracer"), 0);
}

}  // namespace
}  // namespace kelto::testing
