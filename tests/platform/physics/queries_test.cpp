/*
 * Checks what rays and sphere overlaps report for shapes placed so that the answers can be worked
 * out by hand. Several tests never step the world: Box() ends with Refresh, which registers the
 * collider at once, and a collider field changed after that needs another Refresh or a Step to
 * reach the simulation. Names() keeps the order of a hit list, so comparing names also checks that
 * hits come nearest first. The tests of bad input capture the log as well, and two of them then
 * show that good input works again.
 */
#include <gmock/gmock.h>

#include <cmath>

#include "physics_fixture.h"
#include "platform/engine/log.h"

namespace kelto::testing {
namespace {

using ::testing::ElementsAre;

class QueriesTest : public PhysicsTest {};

std::vector<std::string> Names(const std::vector<RaycastHit>& hits) {
  std::vector<std::string> out;
  for (auto& h : hits) out.push_back(h.gameObject->name);
  return out;
}

TEST_F(QueriesTest, RaycastReportsTheFirstHitWithItsDetails) {
  GameObject* parent = world.CreateObject("Crate");
  parent->SetPosition({0, 0, 10});
  GameObject* lid = Box("Lid", {0, 0, 10}, {2, 2, 2}, parent);
  Box("Behind", {0, 0, 20}, {2, 2, 2});

  auto hit = Physics().Raycast({0, 0, 0}, {0, 0, 1}, 100);
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit->gameObject, lid);
  EXPECT_EQ(hit->root, parent);
  EXPECT_EQ(hit->collider, lid->GetComponent<BoxCollider>());
  EXPECT_EQ(hit->rigidbody, nullptr);
  // The lid's centre is at z = 10 and half its depth is 1, so its near face is at 9; the 8.5 ray
  // below ends half a unit short.
  EXPECT_NEAR(hit->distance, 9, 1e-3);
  EXPECT_NEAR(hit->point.z, 9, 1e-3);
  EXPECT_NEAR(hit->normal.z, -1, 1e-3);

  EXPECT_FALSE(Physics().Raycast({0, 0, 0}, {0, 0, 1}, 8.5f)) << "the ray stops short";
  EXPECT_FALSE(Physics().Raycast({0, 0, 0}, {0, 0, -1}, 100)) << "nothing behind";
}

// Colliders that do not move skip the pose work of each step; every way a transform can change
// must still reach the simulation at the next step.
TEST_F(QueriesTest, AStaticColliderFollowsEveryChangeOfItsTransformAtTheNextStep) {
  GameObject* holder = world.CreateObject("Holder");
  GameObject* wall = Box("Wall", {0, 0, 10}, {2, 2, 2}, holder);
  Step();
  // A miss gives -1, far from each distance expected below, so a collider lost from the world
  // fails the check instead of dereferencing an empty result.
  auto distance = [&] {
    auto hit = Physics().Raycast({0, 0, 0}, {0, 0, 1}, 100);
    return hit ? hit->distance : -1.0f;
  };
  ASSERT_NEAR(distance(), 9, 1e-3);
  Step(3);
  EXPECT_NEAR(distance(), 9, 1e-3) << "steps without a change keep it in place";

  // The wall keeps its local z of 10, so its centre moves to 15 and its near face to 14.
  holder->SetPosition({0, 0, 5});
  Step();
  EXPECT_NEAR(distance(), 14, 1e-3) << "its parent moved";

  // Local z 10 doubles to 20 and the parent adds 5, giving 25; the half depth grows to 2, so the
  // near face is at 23.
  holder->SetLocalScale({1, 1, 2});
  Step();
  EXPECT_NEAR(distance(), 23, 1e-3) << "its parent's scale doubled its depth and distance";

  GameObject* other = world.CreateObject("Other");
  other->SetPosition({0, 0, 2});
  // Passing false keeps the local z of 10, not the world position: the centre is at 2 + 10 = 12,
  // the doubled scale is gone, and the near face is at 11.
  wall->SetParent(other, false);
  Step();
  EXPECT_NEAR(distance(), 11, 1e-3) << "a new parent with the local transform kept";

  wall->GetComponent<BoxCollider>()->Size = {4, 4, 4};
  Step();
  EXPECT_NEAR(distance(), 10, 1e-3) << "a new size without a move";

  // A square of side 4 has a half diagonal of about 2.83, so the corner comes to 12 - 2.83 = 9.17.
  wall->SetLocalEulerAngles({0, 45, 0});
  Step();
  // The corner of a turned box lies within the collision margin of where the ray meets it.
  EXPECT_NEAR(distance(), 12 - 2 * std::sqrt(2.0f), 0.03) << "turned, its corner comes first";
}

TEST_F(QueriesTest, LayerMasksAndTriggerChoiceFilterHits) {
  GameObject* trigger = Box("Trigger", {0, 0, 5}, {2, 2, 2});
  trigger->GetComponent<BoxCollider>()->IsTrigger = true;
  // Box() registered the collider before IsTrigger changed, and no step runs in this test, so the
  // change must be applied here.
  Refresh(*trigger);
  GameObject* item = Box("Item", {0, 0, 10}, {2, 2, 2});
  item->layer = 10;
  Refresh(*item);
  Box("Wall", {0, 0, 15}, {2, 2, 2});

  struct Case {
    uint32_t mask;
    QueryTriggers triggers;
    bool globalHitsTriggers;
    const char* first;
  };
  // Along the ray come Trigger, Item, Wall. The global flag counts only with UseGlobal, so the
  // third and fourth rows pair an explicit choice with the opposite flag.
  const Case cases[] = {
      {kAllLayers, QueryTriggers::UseGlobal, true, "Trigger"},
      {kAllLayers, QueryTriggers::UseGlobal, false, "Item"},
      {kAllLayers, QueryTriggers::Ignore, true, "Item"},
      {kAllLayers, QueryTriggers::Collide, false, "Trigger"},
      {~LayerBit(10), QueryTriggers::Ignore, true, "Wall"},
      {LayerBit(10), QueryTriggers::Collide, true, "Item"},
  };
  for (const Case& c : cases) {
    Physics().queriesHitTriggers = c.globalHitsTriggers;
    auto hit = Physics().Raycast({0, 0, 0}, {0, 0, 1}, 100, c.mask, c.triggers);
    ASSERT_TRUE(hit) << c.first;
    EXPECT_EQ(hit->gameObject->name, c.first);
  }
  EXPECT_FALSE(Physics().Raycast({0, 0, 0}, {0, 0, 1}, 100, LayerBit(11)));
}

TEST_F(QueriesTest, RaycastAllPassesThroughStackedBoxesNearestFirst) {
  // A stack of boxes, top to bottom, seen by a ray straight down; each reported once.
  for (int i = 0; i < 4; ++i) Box("Box" + std::to_string(i), {0, 0.5f + float(i), 0}, {1, 1, 1});
  // The tops lie at y = 1 to 4, so distances from y = 10 run from 6 to 9. The boxes were created
  // bottom first, so creation order cannot pass for nearest first.
  auto hits = Physics().RaycastAll({0, 10, 0}, {0, -1, 0}, 20);
  EXPECT_THAT(Names(hits), ElementsAre("Box3", "Box2", "Box1", "Box0"));
  for (std::size_t i = 0; i < hits.size(); ++i) {
    EXPECT_NEAR(hits[i].distance, 6 + float(i), 1e-3) << i;
    EXPECT_NEAR(hits[i].normal.y, 1, 1e-3) << i;
  }
  world.Find("Box1")->layer = 4;
  Step();
  EXPECT_THAT(Names(Physics().RaycastAll({0, 10, 0}, {0, -1, 0}, 20, ~LayerBit(4))),
              ElementsAre("Box3", "Box2", "Box0"));
  // Box3 at 6 and Box2 at 7 lie within 7.5; Box1 at 8 does not.
  EXPECT_THAT(Names(Physics().RaycastAll({0, 10, 0}, {0, -1, 0}, 7.5f)),
              ElementsAre("Box3", "Box2"));
}

TEST_F(QueriesTest, RaycastFindsTheChildColliderOfABody) {
  GameObject* car = world.CreateObject("Car");
  car->SetPosition({0, 1, 0});
  car->AddComponent<RigidBody>()->UseGravity = false;
  Box("Front", {0, 1, 2}, {1, 1, 1}, car);
  Box("Back", {0, 1, -2}, {1, 1, 1}, car);

  auto front = Physics().Raycast({0, 1, 10}, {0, 0, -1});
  ASSERT_TRUE(front);
  EXPECT_EQ(front->gameObject->name, "Front");
  // The hit names the child that was struck, while rigidbody and root lead to the car above it.
  EXPECT_EQ(front->rigidbody, car->GetComponent<RigidBody>());
  EXPECT_EQ(front->root, car);
  auto all = Physics().RaycastAll({0, 1, 10}, {0, 0, -1});
  EXPECT_THAT(Names(all), ElementsAre("Front", "Back"));
  EXPECT_NEAR(all[1].distance, 11.5f, 1e-3);
}

// A ray starting inside a box: deep inside it passes out unhindered; in the outer 4 cm (the
// collision margin) it hits at once when it heads inward and not when it heads out.
TEST_F(QueriesTest, RaysStartingInsideABoxHitOnlyFromItsSkinInward) {
  GameObject* crate = Box("Crate", {0, 0, 0}, {2, 2, 2});
  crate->SetRotation(Euler(0, 30, 0));
  Refresh(*crate);
  // Wide enough that a ray leaving along the turned crate's own +z still meets it; a ray along -z
  // finds nothing.
  GameObject* wall = Box("Wall", {0, 0, 10}, {20, 20, 1});
  struct Case {
    const char* name;
    Vec3 localStart, localDirection;
    GameObject* first;
  };
  // With a half size of 1 and a skin of 0.04, the core ends at 0.96: a start at 0.9 is deep
  // inside, one at 0.98 is in the skin.
  const Case cases[] = {
      {"from the centre", {0, 0, 0}, {0, 0, 1}, wall},
      {"deep inside, heading in", {0, 0, 0.9f}, {0, 0, -1}, nullptr},
      {"in the skin, heading in", {0, 0, 0.98f}, {0, 0, -1}, crate},
      {"in the skin, heading out", {0, 0, 0.98f}, {0, 0, 1}, wall},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Vec3 origin = crate->TransformPoint(c.localStart);
    Vec3 direction = crate->Rotation() * c.localDirection;
    auto hit = Physics().Raycast(origin, direction, 30);
    ASSERT_EQ(hit.has_value(), c.first != nullptr);
    if (!hit) continue;
    EXPECT_EQ(hit->gameObject, c.first);
    if (c.first == crate) {
      // The start itself counts as the contact, so the distance is exactly 0 and the normal is
      // that of the nearest face, the crate's own +z.
      EXPECT_EQ(hit->distance, 0);
      EXPECT_NEAR(glm::dot(hit->normal, crate->Rotation() * Vec3(0, 0, 1)), 1, 1e-4);
    }
  }
}

TEST_F(QueriesTest, OverlapSphereReturnsEachColliderInsideOnce) {
  Box("Near", {1, 0, 0}, {1, 1, 1});
  // Spans z = 1.9 to 2.9, so only 0.1 of it reaches into the radius of 2, though its centre lies
  // outside.
  Box("Touching", {0, 0, 2.4f}, {1, 1, 1});
  Box("Far", {10, 0, 0}, {1, 1, 1});
  GameObject* trigger = Box("Zone", {-1, 0, 0}, {1, 1, 1});
  trigger->GetComponent<BoxCollider>()->IsTrigger = true;
  Refresh(*trigger);
  GameObject* body = world.CreateObject("Body");
  body->SetPosition({0, 0, -1.5f});
  body->AddComponent<RigidBody>()->UseGravity = false;
  Box("PartA", {0, 0, -1.5f}, {0.5f, 0.5f, 0.5f}, body);

  auto names = [](const std::vector<Collider*>& cs) {
    std::vector<std::string> out;
    for (auto* c : cs) out.push_back(c->gameObject().name);
    std::sort(out.begin(), out.end());
    return out;
  };
  EXPECT_THAT(names(Physics().OverlapSphere({0, 0, 0}, 2)),
              ElementsAre("Near", "PartA", "Touching", "Zone"));
  EXPECT_THAT(names(Physics().OverlapSphere({0, 0, 0}, 2, kAllLayers, QueryTriggers::Ignore)),
              ElementsAre("Near", "PartA", "Touching"));
  // No Step or Refresh follows, so the next check passes only if the query sees the object's
  // current layer.
  world.Find("Near")->layer = 9;
  EXPECT_THAT(names(Physics().OverlapSphere({0, 0, 0}, 2, LayerBit(9))), ElementsAre("Near"));
  EXPECT_TRUE(Physics().OverlapSphere({0, 50, 0}, 2).empty());
}

TEST_F(QueriesTest, GroundDropOnTerrainLandsOnItsSurface) {
  GameObject* land = world.CreateObject("Land");
  land->SetPosition({-50, 0, -50});
  auto* terrain = land->AddComponent<TerrainCollider>();
  std::vector<float> heights(65 * 65);
  for (int r = 0; r < 65; ++r)
    for (int c = 0; c < 65; ++c)
      heights[r * 65 + c] = 0.5f + 0.5f * std::sin(float(c) * 0.2f) * std::cos(float(r) * 0.15f);
  terrain->Size = {100, 20, 100};
  terrain->SetHeights(65, heights);
  Refresh(*land);

  // The terrain starts at -50 and is 100 wide, so it covers -50 to 50 on x and z. These points lie
  // inside; x = 80 below does not.
  for (Vec3 p : {Vec3(0, 0, 0), Vec3(13.3f, 0, -27.1f), Vec3(-44, 0, 40)}) {
    auto hit = Physics().Raycast(p + Vec3(0, 500, 0), Vector3::Down, 1000);
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->collider, terrain);
    // Bilinear height and the two triangles of a cell differ a little on a curved surface.
    EXPECT_NEAR(hit->point.y, terrain->HeightAt(p.x, p.z), 0.15f);
    EXPECT_GT(hit->normal.y, 0.5f);
  }
  EXPECT_FALSE(Physics().Raycast({80, 500, 0}, Vector3::Down, 1000)) << "off the terrain";
}

TEST_F(QueriesTest, TriangleMeshIsHitOnItsSurfaceAndRejectsBadIndices) {
  GameObject* ramp = world.CreateObject("Ramp");
  ramp->SetPosition({0, 0, 0});
  ramp->SetLocalScale({2, 2, 2});
  auto* mesh = ramp->AddComponent<MeshCollider>();
  // A 2 × 2 square tilted up towards +z, scaled by 2.
  mesh->SetMesh({{-1, 0, -1}, {1, 0, -1}, {1, 1, 1}, {-1, 1, 1}}, {0, 3, 2, 0, 2, 1});
  Refresh(*ramp);
  auto hit = Physics().Raycast({0, 10, 0}, Vector3::Down, 20);
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit->collider, mesh);
  // The local height at z = 0 is 0.5, doubled by the scale. The slope rises 1 over a depth of 2,
  // so its unit normal is (0, 2, -1) / √5, with z = -0.447.
  EXPECT_NEAR(hit->point.y, 1, 1e-3) << "half way up the scaled slope";
  EXPECT_NEAR(hit->normal.z, -0.447f, 1e-2);

  LogCapture log;
  // Index 2 asks for a third vertex where only 0 and 1 exist. The earlier shape must go too, so
  // the ray that hit before now misses.
  mesh->SetMesh({{0, 0, 0}, {1, 0, 0}}, {0, 1, 2});
  Step();
  EXPECT_FALSE(mesh->IsRegistered());
  EXPECT_FALSE(Physics().Raycast({0, 10, 0}, Vector3::Down, 20));
  EXPECT_TRUE(log.Contains("MeshCollider"));
}

TEST_F(QueriesTest, BadRaysAreSkippedAndLoggedOnce) {
  Ground();
  LogCapture log;
  // NaN makes every ordered comparison false, so a check such as x < 0 alone would let it through.
  const float nan = std::nanf("");
  // Five bad calls in three rounds make 15 queries but only three log lines, so repeated bad
  // queries cannot flood the log.
  for (int i = 0; i < 3; ++i) {
    EXPECT_FALSE(Physics().Raycast({0, 5, 0}, {0, 0, 0}));
    EXPECT_FALSE(Physics().Raycast({nan, 5, 0}, {0, -1, 0}));
    EXPECT_TRUE(Physics().RaycastAll({0, 5, 0}, {0, nan, 0}).empty());
    EXPECT_TRUE(Physics().OverlapSphere({0, 0, 0}, nan).empty());
    EXPECT_FALSE(Physics().Raycast({0, 5, 0}, {0, -1, 0}, -1)) << "negative length";
  }
  EXPECT_EQ(log.Messages().size(), 3u) << "one line per kind of problem";
  EXPECT_TRUE(log.Contains(LogLevel::Warning, "zero direction"));
  // The world still answers good queries.
  EXPECT_TRUE(Physics().Raycast({0, 5, 0}, {0, -1, 0}));
}

TEST_F(QueriesTest, DegenerateShapesStayOutOfTheWorld) {
  LogCapture log;
  GameObject* flat = Box("Flat", {0, 0, 5}, {2, 0, 2});
  GameObject* sphere = world.CreateObject("Ball");
  sphere->SetPosition({0, 0, 10});
  sphere->AddComponent<SphereCollider>()->Radius = std::nanf("");
  Refresh(*sphere);
  EXPECT_FALSE(flat->GetComponent<BoxCollider>()->IsRegistered());
  // Both shapes are centred on this ray, at z = 5 and 10, so a hit would show that one had got in.
  EXPECT_FALSE(Physics().Raycast({0, 0, 0}, {0, 0, 1}, 100));
  EXPECT_TRUE(log.Contains("degenerate size"));
  EXPECT_TRUE(log.Contains("degenerate radius"));
  // Fixing the field brings the shape in at the next step.
  flat->GetComponent<BoxCollider>()->Size = {2, 2, 2};
  Step();
  EXPECT_TRUE(Physics().Raycast({0, 0, 0}, {0, 0, 1}, 100));
}

}  // namespace
}  // namespace kelto::testing
