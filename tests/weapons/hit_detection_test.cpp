// Hit detection on one peer in offline mode (the local player is the master client): the seeded
// spread, hit-scan shots with penetration and filters, the melee cone, interaction rays, hit
// boxes with multiplier and armour, hit effects and the crosshair mark.
#include <array>
#include <climits>
#include <cmath>
#include <functional>

#include "characters/subtractive_random.h"
#include "core/game_manager.h"
#include "core/kelto.h"
#include "items/character_inventory.h"
#include "items/item_equipment.h"
#include "platform/net/network_view.h"
#include "weapons/fps_weapon_equipment.h"
#include "weapons/weapons_fixture.h"

namespace kelto::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

// --- the seeded generator ---

TEST(SubtractiveRandom, SeedsGiveTheSameFixedSequenceOnEveryPeer) {
  // Peers of every build must agree on these: a shot only carries its seed.
  struct Case {
    int seed;
    int values[3];
  } cases[] = {{0, {1559595546, 1755192844, 1649316166}},
               {1, {534011718, 237820880, 1002897798}},
               {42, {1434747710, 302596119, 269548474}},
               {255, {2028724340, 1372398484, 21389498}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(Cat("seed ", c.seed));
    SubtractiveRandom random(c.seed);
    // Over [0, 2^31 - 1) a draw is the generator's raw value.
    for (int expected : c.values) EXPECT_EQ(random.Range(0, INT_MAX), expected);
  }
}

TEST(SubtractiveRandom, RangesAreHalfOpenAndDrawEvenWhenEmpty) {
  int lowest = 0, highest = 0;
  for (int seed = 1; seed < 256; ++seed) {
    SubtractiveRandom random(seed);
    for (int i = 0; i < 30; ++i) {
      int v = random.Range(-20, 20);
      lowest = std::min(lowest, v);
      highest = std::max(highest, v);
    }
  }
  EXPECT_EQ(lowest, -20);
  EXPECT_EQ(highest, 19);

  // An empty range gives its lower bound and still uses up a value.
  SubtractiveRandom a(9), b(9);
  EXPECT_EQ(a.Range(0, 0), 0);
  b.Range(-5, 5);
  EXPECT_EQ(a.Range(0, INT_MAX), b.Range(0, INT_MAX));
}

// --- hit-scan shots ---

TEST_F(WeaponsTest, ShotWithNoRaysCastsNothing) {
  Load(ProbeObject("A", {0, 0, 3}));
  EXPECT_FALSE(Ray().ShootRay(kOrigin, kAhead, 0, 20, 5, 10, 100, 1, 7, 0));
  EXPECT_FALSE(Ray().ShootRayTest(kOrigin, kAhead, 0, 20, 5, 10, 100, 1, 7, 0));
  EXPECT_TRUE(FPSRayActive::ShotDirections(kAhead, 0, 20, 5).empty());
  EXPECT_THAT(Hits().hits, IsEmpty());
}

TEST_F(WeaponsTest, SeedZeroKeepsEveryRayOnTheAimWhateverTheSpread) {
  Load(ProbeObject("A", {0, 0, 3}));
  const Vec3 aim{0.1f, 0, 1};
  for (const Vec3& d : FPSRayActive::ShotDirections(aim, 12, 255, 0)) EXPECT_EQ(d, aim);
  // A seed with spread 0 does the same.
  for (const Vec3& d : FPSRayActive::ShotDirections(aim, 12, 0, 99)) EXPECT_EQ(d, aim);

  EXPECT_TRUE(Ray().ShootRay(kOrigin, aim, 5, 255, 0, 10, 100, 1, 7, 0));
  ASSERT_EQ(Hits().hits.size(), 5u);
  for (const Vec3& d : Hits().Directions()) EXPECT_EQ(d, aim);
}

TEST_F(WeaponsTest, SpreadDeviatesEachAxisByWholeThousandthsInTheHalfOpenRange) {
  // Spread 20: every component of the deviation a whole number of thousandths in [-20, 19].
  int lowest = 0, highest = 0;
  for (int seed = 1; seed < 256; ++seed) {
    auto directions = FPSRayActive::ShotDirections(kAhead, 12, 20, uint8_t(seed));
    ASSERT_EQ(directions.size(), 12u);
    EXPECT_EQ(FPSRayActive::ShotDirections(kAhead, 12, 20, uint8_t(seed)), directions)
        << "a seed always spreads the same way";
    for (const Vec3& d : directions) {
      for (int axis = 0; axis < 3; ++axis) {
        float thousandths = (d[axis] - kAhead[axis]) * 1000;
        EXPECT_NEAR(thousandths, std::round(thousandths), 1e-3f) << "seed " << seed;
        lowest = std::min(lowest, int(std::lround(thousandths)));
        highest = std::max(highest, int(std::lround(thousandths)));
      }
    }
  }
  EXPECT_EQ(lowest, -20);
  EXPECT_EQ(highest, 19);
}

TEST_F(WeaponsTest, ASeedGivesEveryPeerTheSameRaysInTheSameOrder) {
  // Fixed values: every peer draws x, y, z ray after ray, so a shot's seed alone fixes its rays
  // (another order or mapping of the draws would give other directions for the same seed).
  auto thousandths = [](const std::vector<Vec3>& directions) {
    std::vector<std::array<long, 3>> out;
    for (const Vec3& d : directions) {
      Vec3 t = (d - kAhead) * 1000.0f;
      out.push_back({std::lround(t.x), std::lround(t.y), std::lround(t.z)});
    }
    return out;
  };
  auto directions = FPSRayActive::ShotDirections(kAhead, 3, 20, 42);
  EXPECT_THAT(thousandths(directions),
              ElementsAre(std::array<long, 3>{6, -15, -15}, std::array<long, 3>{0, -14, -10},
                          std::array<long, 3>{8, 0, -14}));
  // A shorter shot is the start of a longer one; another seed spreads otherwise.
  EXPECT_THAT(FPSRayActive::ShotDirections(kAhead, 2, 20, 42),
              ElementsAre(directions[0], directions[1]));
  EXPECT_NE(FPSRayActive::ShotDirections(kAhead, 3, 20, 43), directions);
}

TEST_F(WeaponsTest, PenetrationStopsAtHitmaxOrAtADestroyerTag) {
  Load(Cat(ProbeObject("A", {0, 0, 2}), ", ", ProbeObject("B", {0, 0, 4}), ", ",
           ProbeObject("C", {0, 0, 6}), ", ", ProbeObject("D", {0, 0, 8})));
  struct Case {
    uint8_t hitmax;
    const char* destroyer;  // the object tagged "Finish", or null
    std::vector<std::string> hit;
  } cases[] = {
      {0, nullptr, {"A"}},  // at least one hit is always delivered
      {1, nullptr, {"A"}},  {3, nullptr, {"A", "B", "C"}},
      {3, "B", {"A", "B"}},  // the destroyer is hit, then stops the ray
      {255, "A", {"A"}},    {255, nullptr, {"A", "B", "C", "D"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Cat("hitmax ", c.hitmax, " destroyer ", c.destroyer ? c.destroyer : "none"));
    for (const char* name : {"A", "B", "C", "D"})
      world.Find(name)->tag =
          c.destroyer && std::string_view(name) == c.destroyer ? "Finish" : "Untagged";
    Hits().hits.clear();
    EXPECT_TRUE(Ray().ShootRay(kOrigin, kAhead, 1, 20, 0, 10, 100, c.hitmax, 7, 0));
    EXPECT_EQ(Hits().Objects(), c.hit);
  }
}

TEST_F(WeaponsTest, RaysEndAtTheirLengthAndEachRayPenetratesOnItsOwn) {
  Load(Cat(ProbeObject("A", {0, 0, 2}), ", ", ProbeObject("B", {0, 0, 4})));
  EXPECT_TRUE(Ray().ShootRay(kOrigin, kAhead, 1, 0, 0, 10, 3, 5, 7, 0));
  EXPECT_THAT(Hits().Objects(), ElementsAre("A")) << "B lies beyond the ray's 3 units";
  Hits().hits.clear();
  // Three pellets with penetration 2: each ray counts its own hits.
  EXPECT_TRUE(Ray().ShootRay(kOrigin, kAhead, 3, 0, 0, 10, 100, 2, 7, 0));
  EXPECT_THAT(Hits().Objects(), ElementsAre("A", "B", "A", "B", "A", "B"));
}

TEST_F(WeaponsTest, LongRaysDeliverEveryHitOnceInOrderAllTheWay) {
  // Targets straddling 8 and 32 units, and far down a 100-unit ray.
  Load(Cat(ProbeObject("A", {0, 0, 7.95f}), ", ", ProbeObject("B", {0, 0, 32}), ", ",
           ProbeObject("C", {0, 0, 60}), ", ", ProbeObject("D", {0, 0, 99.95f}), ", ",
           ProbeObject("Beyond", {0, 0, 100.5f})));
  EXPECT_TRUE(Ray().ShootRay(kOrigin, kAhead, 1, 0, 0, 10, 100, 255, 7, 0));
  EXPECT_THAT(Hits().Objects(), ElementsAre("A", "B", "C", "D"));
  Hits().hits.clear();
  EXPECT_TRUE(Ray().ShootRay(kOrigin, kAhead, 1, 0, 0, 10, 100, 2, 7, 0));
  EXPECT_THAT(Hits().Objects(), ElementsAre("A", "B"));
}

TEST_F(WeaponsTest, ThePackageCarriesTheHitPointNormalRayAndAttacker) {
  Load(ProbeObject("A", {0, 0, 2}));
  const Vec3 aim{0, 0, 2};  // not a unit vector: the package keeps the ray as cast
  EXPECT_TRUE(Ray().ShootRayTest(kOrigin, aim, 1, 0, 0, 42, 100, 1, 1001, 3));
  ASSERT_EQ(Hits().hits.size(), 1u);
  const HitRecord& hit = Hits().hits[0];
  EXPECT_EQ(hit.message, "OnHitTest");
  EXPECT_NEAR(hit.pack.Position.z, 1.9f, 1e-3f);
  EXPECT_NEAR(hit.pack.Normal.z, -1, 1e-3f);
  EXPECT_EQ(hit.pack.Direction, aim);
  EXPECT_EQ(hit.pack.Damage, 42);
  EXPECT_EQ(hit.pack.ID, 1001);
  EXPECT_EQ(hit.pack.Team, 3);
  EXPECT_EQ(hit.pack.DamageType, 0);
}

TEST_F(WeaponsTest, ShotsPassTheShootersOwnBodyAndIgnoredTags) {
  // OwnBox (the shooter's own hit box) is 1 unit ahead; a team mate tagged "Player" at 2.
  Load(Cat(ProbeObject("Mate", {0, 0, 2}, "Player"), ", ", ProbeObject("A", {0, 0, 3})));
  EXPECT_TRUE(Ray().ShootRay(kOrigin, kAhead, 1, 0, 0, 10, 100, 1, 7, 0));
  EXPECT_THAT(Hits().Objects(), ElementsAre("A"));

  // The shooter's root collider sits 2 units behind it: a shot from behind it passes it too.
  Hits().hits.clear();
  EXPECT_TRUE(Ray().ShootRay({0, 0, -5}, kAhead, 1, 0, 0, 10, 100, 1, 7, 0));
  EXPECT_THAT(Hits().Objects(), ElementsAre("A"));

  // With nothing else on the ray, nothing is hit.
  Hits().hits.clear();
  world.Find("A")->tag = "Player";
  EXPECT_FALSE(Ray().ShootRay(kOrigin, kAhead, 1, 0, 0, 10, 100, 3, 7, 0));
  EXPECT_THAT(Hits().hits, IsEmpty());

  // The tag lists are level data.
  Ray().IgnoreTag = {};
  EXPECT_TRUE(Ray().ShootRay(kOrigin, kAhead, 1, 0, 0, 10, 100, 3, 7, 0));
  EXPECT_THAT(Hits().Objects(), ElementsAre("Mate", "A"));
}

// A character seated in a vehicle is a child of its seat, so the vehicle is its topmost object:
// its shots and sweeps still pass only its own body, and reach the vehicle and fellow
// passengers.
TEST_F(WeaponsTest, ASeatedShooterHitsItsVehicleAndFellowPassengers) {
  Load(R"({"name": "Car", "position": [10, 0, 0], "components": [{"type": "DamageManager"}],
    "children": [
      {"name": "Hull", "position": [0, 0, 6], "components": [
        {"type": "BoxCollider", "fields": {"Size": [1, 1, 0.2]}}, {"type": "HitProbe"}]},
      {"name": "DriverSeat", "children": [
        {"name": "Rider", "components": [{"type": "DamageManager"}, {"type": "FPSRayActive"}],
         "children": [{"name": "RiderBox", "position": [0, 0, 1], "components": [
           {"type": "BoxCollider", "fields": {"Size": [1, 1, 0.2]}}, {"type": "HitProbe"}]}]}]},
      {"name": "BackSeat", "position": [0, 0, 3], "children": [
        {"name": "Passenger", "components": [{"type": "DamageManager"}], "children": [
          {"name": "PassengerBox", "components": [
            {"type": "BoxCollider", "fields": {"Size": [1, 1, 0.2]}}, {"type": "HitProbe"}]}]}]}]})");
  FPSRayActive& rider = *world.Find("Car/DriverSeat/Rider")->GetComponent<FPSRayActive>();
  EXPECT_TRUE(rider.ShootRay({10, 0, 0}, kAhead, 1, 0, 0, 10, 100, 3, 7, 0));
  EXPECT_THAT(Hits().Objects(), ElementsAre("PassengerBox", "Hull"));

  Hits().hits.clear();
  EXPECT_TRUE(rider.Overlap({10, 0, 0}, kAhead, 15, 4, 0.5f, 7, 0));
  EXPECT_THAT(Hits().Objects(), ElementsAre("PassengerBox"));
}

TEST_F(WeaponsTest, SingleRaysStopAtWhateverTheyMeetFirst) {
  Load(Cat(ProbeObject("Mate", {0, 0, 2}, "Player"), ", ", ProbeObject("A", {0, 0, 3})));
  // No tag or self filtering: the shooter's own box 1 unit ahead takes the hit.
  EXPECT_TRUE(Ray().ShootSingleRay(kOrigin, kAhead, 2, 0, 0, 10, 100, 7, 0));
  EXPECT_THAT(Hits().Objects(), ElementsAre("OwnBox", "OwnBox"));
  Hits().hits.clear();
  EXPECT_TRUE(Ray().ShootSingleRayTest({0, 0, 1.5f}, kAhead, 1, 0, 0, 10, 100, 7, 0));
  ASSERT_EQ(Hits().hits.size(), 1u);
  EXPECT_EQ(Hits().hits[0].object, "Mate");
  EXPECT_EQ(Hits().hits[0].message, "OnHitTest");
  Hits().hits.clear();
  EXPECT_FALSE(Ray().ShootSingleRay({0, 0, 1.5f}, kAhead, 1, 0, 0, 10, 0.3f, 7, 0));
  EXPECT_THAT(Hits().hits, IsEmpty()) << "Mate lies beyond the ray's 0.3 units";
}

TEST_F(WeaponsTest, ShootRayOnceReachesFarWithFiftyButNeverItsOwnObject) {
  Load(ProbeObject("Far", {5000, 0, 0}));
  Ray().ShootRayOnce(kOrigin, {1, 0, 0}, 7, 2);
  ASSERT_EQ(Hits().hits.size(), 1u);
  EXPECT_EQ(Hits().hits[0].object, "Far");
  EXPECT_EQ(Hits().hits[0].pack.Damage, 50);
  EXPECT_EQ(Hits().hits[0].pack.Team, 2);
  // From in front of the shooter's root collider (2 units behind it) the ray meets that first.
  Hits().hits.clear();
  Ray().ShootRayOnce({0, 0, -1}, {0, 0, -1}, 7, 2);
  EXPECT_THAT(Hits().hits, IsEmpty());
}

// --- melee ---

TEST_F(WeaponsTest, MeleeConeOfDotHalfReachesJustUnderNinetyDegreesNotBehind) {
  auto around = [](const char* name, float degrees, float distance = 2) {
    float r = degrees * Deg2Rad;
    return ProbeObject(name, {distance * std::sin(r), 0, distance * std::cos(r)});
  };
  Load(Cat(around("Ahead", 0), ", ", around("FiftyFive", 55), ", ", around("EightyNine", 89), ", ",
           around("NinetyOne", 91), ", ", around("Behind", 180, 2.6f), ", ",
           around("TooFar", 0, 5)));
  // An animal's bite: forward × 70, dot 0.5 (about 89.6°), 3 units.
  const Vec3 forward{0, 0, 70};
  EXPECT_TRUE(Ray().OverlapTest(kOrigin, forward, 15, 3, 0.5f, 7, 1));
  EXPECT_THAT(Hits().hits, IsEmpty()) << "the preview sends nothing";

  EXPECT_TRUE(Ray().Overlap(kOrigin, forward, 15, 3, 0.5f, 7, 1));
  EXPECT_THAT(Hits().Objects(), ::testing::UnorderedElementsAre("Ahead", "FiftyFive", "EightyNine"))
      << "the shooter's own OwnBox and root are never swept";
  for (const HitRecord& hit : Hits().hits) {
    GameObject* target = world.Find(hit.object);
    EXPECT_EQ(hit.pack.Position, target->Position());
    EXPECT_EQ(hit.pack.Normal, Normalized(target->Position()));
    EXPECT_EQ(hit.pack.Direction, forward);
    EXPECT_EQ(hit.pack.Damage, 15);
    EXPECT_EQ(hit.pack.ID, 7);
    EXPECT_EQ(hit.pack.Team, 1);
  }

  // Looking backwards finds only what is behind; a unit forward with dot 0.5 is a 60° cone.
  Hits().hits.clear();
  EXPECT_TRUE(Ray().Overlap(kOrigin, {0, 0, -1}, 15, 3, 0.5f, 7, 1));
  EXPECT_THAT(Hits().Objects(), ElementsAre("Behind"));
  Hits().hits.clear();
  EXPECT_TRUE(Ray().Overlap(kOrigin, {0, 0, 1}, 15, 3, 0.5f, 7, 1));
  EXPECT_THAT(Hits().Objects(), ::testing::UnorderedElementsAre("Ahead", "FiftyFive"));
  EXPECT_FALSE(Ray().OverlapTest(kOrigin, {0, 1, 0}, 15, 3, 0.9f, 7, 1));
}

// --- interaction rays ---

TEST_F(WeaponsTest, InteractionRaysReachEverythingWithinThreeUnits) {
  Load(Cat(ProbeObject("Near", {0, 0, -1}), ", ", ProbeObject("Nearer", {0, 0, -0.5f}), ", ",
           ProbeObject("Edge", {0, 0, -2.8f}), ", ", ProbeObject("Beyond", {0, 0, -3.5f})));
  struct Case {
    std::function<void()> cast;
    const char* message;
    const char* sender;
  } cases[] = {
      {[&] {
         Ray().ActiveRay(kOrigin, {0, 0, -1});
       },
       "Pickup", "Shooter"},
      {[&] {
         Ray().ActiveLocalRay(kOrigin, {0, 0, -1});
       },
       "PickupLocal", "Shooter"},
      {[&] {
         Ray().CheckingRay(kOrigin, {0, 0, -1});
       },
       "GetInfo", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    Hits().hits.clear();
    c.cast();
    // Nearest first; the shooter's own collider 2 units behind it is on the ray too.
    EXPECT_THAT(Hits().Objects(), ElementsAre("Nearer", "Near", "Shooter", "Edge"));
    for (const HitRecord& hit : Hits().hits) {
      EXPECT_EQ(hit.message, c.message);
      EXPECT_EQ(hit.sender, c.sender);
    }
  }
}

// --- hit boxes ---

TEST_F(WeaponsTest, HitBoxesMoveToTheirLayerAndFindTheHealthOnTheirRoot) {
  Load();
  DamageManager& dummy = SpawnDummy();
  EXPECT_EQ(Box(dummy, "Chest").gameObject().layer, 8);
  EXPECT_EQ(Box(dummy, "Chest").DamageManage.Get(), &dummy);
  EXPECT_EQ(Box(dummy, "Head").DamageManage.Get(), &dummy);
}

TEST_F(WeaponsTest, ScaledDamageTruncatesMultiplierAndArmourAndCapsAtAByte) {
  Load();
  DamageManager& dummy = SpawnDummy();
  HitMark& chest = Box(dummy, "Chest");
  GameObject& vest = *dummy.gameObject().Find("Vest");
  struct Case {
    float mult;
    bool worn;  // the Plate (armour 0.5) on the Vest sticker
    float armour;
    uint8_t damage, expected;
  } cases[] = {
      {1, false, 0.5f, 10, 10},  // an empty sticker protects nothing
      {2, true, 0.5f, 37, 37},   // double damage through half armour: the package damage
      {1, true, 0.3f, 10, 7},    // 30 % off
      {0.5f, false, 0, 3, 1},    // truncated towards zero
      {3, false, 0, 100, 255},   // 300 would wrap round to 44; it is capped instead
      {1, true, 1.5f, 50, 0},    // armour above 1 heals nobody
      {1, true, 0, 255, 255},
  };
  GameObject* plate = nullptr;
  for (const Case& c : cases) {
    SCOPED_TRACE(
        Cat("mult ", c.mult, " worn ", c.worn, " armour ", c.armour, " damage ", int(c.damage)));
    if (c.worn && !plate) plate = world.Instantiate("Plate", {}, QuatIdentity, &vest);
    if (!c.worn && plate) {
      world.DestroyNow(plate);
      plate = nullptr;
    }
    if (plate) plate->GetComponent<ItemEquipment>()->Armor = c.armour;
    chest.DamageMult = c.mult;
    EXPECT_EQ(chest.ScaledDamage(c.damage), c.expected);
  }
}

TEST_F(WeaponsTest, AHitOnAHitBoxHurtsItsOwnerOnce) {
  Load();
  DamageManager& dummy = SpawnDummy();
  world.Instantiate("Plate", {}, QuatIdentity, dummy.gameObject().Find("Vest"));
  // The chest doubles and the plate halves: exactly the package damage.
  EXPECT_TRUE(Ray().ShootRay({0, 1, 0}, kAhead, 1, 0, 0, 37, 100, 3, 7, 0));
  EXPECT_EQ(dummy.HP(), 63);
  // The head, with neither, takes the package damage as it is.
  EXPECT_TRUE(Ray().ShootRay({0, 1.8f, 0}, kAhead, 1, 0, 0, 20, 100, 3, 7, 0));
  EXPECT_EQ(dummy.HP(), 43);
  // A test shot shows the hit but deals nothing.
  EXPECT_TRUE(Ray().ShootRayTest({0, 1.8f, 0}, kAhead, 1, 0, 0, 20, 100, 3, 7, 0));
  EXPECT_EQ(dummy.HP(), 43);

  // A capped hit takes all 255 of a byte's worth of health, where a wrapped one would take 44.
  dummy.HPmax = 255;
  dummy.SetHP(255);
  Box(dummy, "Head").DamageMult = 3;
  EXPECT_TRUE(Ray().ShootRay({0, 1.8f, 0}, kAhead, 1, 0, 0, 100, 100, 3, 7, 0));
  EXPECT_EQ(dummy.HP(), 0);
  EXPECT_EQ(dummy.LastHitByID(), 7);
}

TEST_F(WeaponsTest, HitEffectsAreShortLivedLocalObjectsFacingAlongTheNormal) {
  Load(R"({"name": "Crate", "position": [0, 0, 4], "components": [
      {"type": "BoxCollider", "fields": {"Size": [1, 1, 1]}},
      {"type": "HitMark", "fields": {"HitFX": "Spark"}}]})");
  // No health on the crate's root: nothing to hurt, but the effect shows.
  EXPECT_EQ(world.Find("Crate")->GetComponent<HitMark>()->DamageManage.Get(), nullptr);
  EXPECT_TRUE(Ray().ShootRay(kOrigin, kAhead, 1, 0, 0, 30, 100, 1, 7, 0));
  GameObject* spark = world.Find("Spark");
  ASSERT_NE(spark, nullptr);
  EXPECT_NEAR(spark->Position().z, 3.5f, 1e-3f);
  EXPECT_NEAR(spark->Forward().z, -1, 1e-4f) << "the crate's face points back at the shooter";
  EXPECT_EQ(spark->GetComponent<NetworkView>(), nullptr);

  world.Find("Crate")->GetComponent<HitMark>()->ParticleFX({1, 2, 3}, {1, 0, 0});
  EXPECT_EQ(Count("Spark"), 2);
  StepSeconds(2.9f);
  EXPECT_EQ(Count("Spark"), 2);
  StepSeconds(0.2f);
  EXPECT_EQ(Count("Spark"), 0);
}

TEST_F(WeaponsTest, OnlyTheLocalShootersHitsMarkItsCrosshair) {
  library->AddTemplate("Me", Json(R"({"name": "Me", "components": [
      {"type": "NetworkView"}, {"type": "CharacterInventory"}]})"));
  library->AddTemplate("Rifle", Json(R"({"name": "Rifle", "components": [
      {"type": "FPSWeaponEquipment"}], "children": [
      {"name": "Sight", "components": [{"type": "CrosshairProbe"}]}]})"));
  Load();
  DamageManager& dummy = SpawnDummy();
  GameObject* me = Net().Instantiate("Me", {0, 0, -3}, QuatIdentity);
  ASSERT_NE(me, nullptr);
  GameObject* rifle = world.Instantiate("Rifle");
  me->GetComponent<CharacterInventory>()->FPSEquipment = rifle->GetComponent<FPSWeaponEquipment>();
  int myId = me->GetComponent<NetworkView>()->ViewId();
  auto* settings = Kelto::Current().gameManager.Get();
  ASSERT_NE(settings, nullptr);
  CrosshairProbe& crosshair = *rifle->Find("Sight")->GetComponent<CrosshairProbe>();
  Step();

  DamagePackage pack;
  pack.Damage = 1;
  pack.ID = myId;
  HitMark& head = Box(dummy, "Head");
  head.OnHit(pack);
  EXPECT_EQ(crosshair.hits, 0) << "no local character id is known yet";
  settings->PlayerNetID = myId;
  head.OnHit(pack);
  EXPECT_EQ(crosshair.hits, 1);
  head.OnHitTest(pack);
  EXPECT_EQ(crosshair.hits, 2);
  pack.ID = myId + 1;  // somebody else's shot
  head.OnHit(pack);
  EXPECT_EQ(crosshair.hits, 2);

  // A hit box without health marks nothing.
  pack.ID = myId;
  head.DamageManage.Reset();
  head.OnHit(pack);
  EXPECT_EQ(crosshair.hits, 2);
  // Without a first-person item there is no crosshair to mark.
  head.DamageManage = &dummy;
  me->GetComponent<CharacterInventory>()->FPSEquipment.Reset();
  head.OnHit(pack);
  EXPECT_EQ(crosshair.hits, 2);
}

}  // namespace
}  // namespace kelto::testing
