// The plain-data parts of the world's look: stones and tubes, the terrain's shape, paint and
// chunks, the prop scatter, fading, fog and the quality levels.
#include <cmath>

#include "platform/engine/log.h"
#include "platform/render/color_swatch.h"
#include "platform/render/lighting.h"
#include "platform/render/mesh_renderer.h"
#include "platform/render/meshes.h"
#include "platform/render/prop_scatter.h"
#include "platform/render/quality.h"
#include "platform/render/terrain.h"
#include "platform/render/terrain_paint.h"
#include "render_fixture.h"

namespace kelto::testing {
namespace {

// Sums the differences of the three colour channels and leaves alpha out. For channels within 0 to
// 1 the result runs from 0 (same colour) to 3 (black against white).
float ColorDistance(const Color& a, const Color& b) {
  return std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b);
}

// Both meshes are checked triangle by triangle, three indices at a time, with the normal of a
// triangle's first corner standing for the whole face.
TEST(WorldMeshesTest, StonesAreClosedAndDifferAndTubesShowBothSides) {
  MeshData a = BuildMesh(MeshKind::Rock, 1), b = BuildMesh(MeshKind::Rock, 2);
  int inward = 0;
  for (std::size_t t = 0; t < a.indices.size(); t += 3) {
    Vec3 centroid = (a.positions[a.indices[t]] + a.positions[a.indices[t + 1]] +
                     a.positions[a.indices[t + 2]]) /
                    3.0f;
    // The comparison adds 0 or 1. The stone is built around the origin, so the centroid doubles as
    // the outward direction, and a negative dot product means the face looks inward.
    inward += glm::dot(a.normals[a.indices[t]], centroid) < 0;
  }
  EXPECT_EQ(inward, 0);
  EXPECT_EQ(a.Triangles(), 80u);  // an icosahedron split once
  EXPECT_NEAR(a.boundsMax.x - a.boundsMin.x, 1, 0.25f) << "about a metre across";
  EXPECT_NE(a.positions, b.positions) << "each Detail is another stone";

  MeshData tube = BuildMesh(MeshKind::Tube, 0);
  int out = 0, in = 0;
  for (std::size_t t = 0; t < tube.indices.size(); t += 3) {
    // Dropping y leaves the direction away from the tube's upright axis. A normal along it counts
    // as outside, any other as inside, so a wall visible from both sides must give equal counts.
    Vec3 p = tube.positions[tube.indices[t]], n = tube.normals[tube.indices[t]];
    (glm::dot(n, Vec3{p.x, 0, p.z}) > 0 ? out : in)++;
  }
  EXPECT_GT(out, 0);
  EXPECT_EQ(in, out) << "seen from inside as from outside";
}

TEST(WorldMeshesTest, HeightGridChunksHoldEveryTriangleOnce) {
  std::vector<float> heights(17 * 17, 0.0f);
  // 17 by 17 heights span 16 by 16 cells. At two triangles a cell, that is 512 triangles or 1536
  // indices.
  MeshData whole = BuildHeightGrid(heights, 17, 17, {16, 16});
  // The last argument is the number of chunks along each side: 4 gives 16 chunks of 4 by 4 cells.
  // The parts list holds the 16 chunks first, then the bands of chunk 0, of chunk 1 and so on.
  MeshData chunked = BuildHeightGrid(heights, 17, 17, {16, 16}, {}, 4);
  ASSERT_EQ(chunked.parts.size(), 16u + 16u * kHeightGridBands);
  uint32_t next = 0;
  for (std::size_t c = 0; c < 16; ++c) {
    const MeshData::Part& part = chunked.parts[c];
    EXPECT_EQ(part.first, next) << "parts follow each other";
    EXPECT_EQ(part.count, 16u * 2 * 3) << "four by four cells each";
    next += part.count;
    // Its bands, one row of four cells each, follow each other through it.
    uint32_t band = part.first;
    for (int b = 0; b < kHeightGridBands; ++b) {
      // Skips the 16 chunk parts, then the bands of the earlier chunks. Band parts cover the same
      // indices as their chunk, so a caller draws either a chunk or its bands, not both.
      const MeshData::Part& rows = chunked.parts[16 + c * kHeightGridBands + std::size_t(b)];
      EXPECT_EQ(rows.first, band) << "chunk " << c << " band " << b;
      EXPECT_EQ(rows.count, 4u * 2 * 3) << "chunk " << c << " band " << b;
      band += rows.count;
    }
  }
  EXPECT_EQ(next, chunked.indices.size());
  EXPECT_EQ(chunked.indices.size(), whole.indices.size());
  // Rows that do not divide into the bands evenly still all belong to one of them.
  MeshData uneven = BuildHeightGrid(std::vector<float>(11 * 11, 0.0f), 11, 11, {10, 10}, {}, 2);
  // Ten cells a side in two chunks give five rows of five cells, so a chunk holds 5 * 5 * 2 * 3 =
  // 150 indices. The sizes of single bands are left open here; their sum is not.
  for (std::size_t c = 0; c < 4; ++c) {
    uint32_t count = 0;
    for (int b = 0; b < kHeightGridBands; ++b)
      count += uneven.parts[4 + c * kHeightGridBands + std::size_t(b)].count;
    EXPECT_EQ(count, uneven.parts[c].count) << "chunk " << c;
  }
}

class TerrainLookTest : public RenderTest {
 protected:
  // Builds a 200 by 200 m ground with a fixed seed, so each run gets the same hills. Tests set
  // roads, flats and falloff on the returned terrain before they read heights from it.
  Terrain* MakeTerrain() {
    GameObject* o = world.CreateObject("Ground");
    auto* t = o->AddComponent<Terrain>();
    t->Size = {200, 30, 200};
    t->Resolution = 101;
    t->Seed = 3;
    t->WaterLevel = 2;
    return t;
  }
};

TEST_F(TerrainLookTest, GroundIsPaintedByHeightSlopeAndRoads) {
  Terrain* t = MakeTerrain();
  // A road is a line of points on the ground plan and a full width. This one runs along z = 100
  // and is 6 m wide, so it reaches from z = 97 to z = 103.
  t->Roads = {{{{10, 100}, {190, 100}}, 6}};
  struct Case {
    const char* what;
    GroundPoint point;
    Color expected;
  };
  // A ground point is a place on the plan, a height and a slope in degrees. Each row lets one rule
  // win: a slope of 55, a height 0.3 m above the water level of 2, and a spot half a metre from
  // the road's middle line.
  const Case cases[] = {
      {"steep face", {{40, 40}, 15, 55}, t->RockColor},
      {"beach", {{40, 40}, 2.3f, 3}, t->SandColor},
      {"road", {{60, 100.5f}, 15, 2}, t->RoadColor},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The limit applies to the sum over three channels, which leaves room for slight variation in
    // the paint.
    EXPECT_LT(ColorDistance(PaintGround(*t, c.point), c.expected), 0.2f);
  }
  // Level dry land away from the road is grass of some kind, never rock or sand.
  for (float x = 20; x < 180; x += 23) {
    // Seven points from x = 20 to x = 158, each 60 m from the road, with height and slope held at
    // dry and gentle values.
    Color g = PaintGround(*t, {{x, 40}, 15, 3});
    EXPECT_GT(g.g, g.b * 1.3f) << x;
    EXPECT_GT(ColorDistance(g, t->SandColor), 0.15f) << x;
    EXPECT_GT(ColorDistance(g, t->RockColor), 0.15f) << x;
  }
  EXPECT_EQ(t->GroundColors().size(), t->Heights().size());
  t->Painted = false;
  EXPECT_TRUE(t->GroundColors().empty());
}

TEST_F(TerrainLookTest, IslandsSinkAtTheirEdgesAndFlatsAreLevel) {
  Terrain* t = MakeTerrain();
  t->IslandFalloff = 0.3f;
  t->Flats = {{{100, 100}, 20, 12}};
  // The terrain spreads from its object's position towards +x and +z, so points on its plan are
  // added to this corner before sampling. The heights that come back are relative to the object.
  const Vec3 corner = t->gameObject().Position();
  EXPECT_FLOAT_EQ(t->SampleHeight(corner + Vec3{1, 0, 1}), 0) << "the corner is under the sea";
  EXPECT_FLOAT_EQ(t->SampleHeight(corner + Vec3{100, 0, 200}), 0) << "and so is the edge";
  EXPECT_LT(t->SampleHeight(corner + Vec3{100, 0, 197}), 1) << "with a beach before it";
  // The outer two points lie 13 m and about 14.4 m from the flat's centre, inside its radius of
  // 20, so they must have its height of 12 exactly as the centre does.
  for (Vec2 p : {Vec2{100, 100}, Vec2{112, 95}, Vec2{88, 108}})
    EXPECT_NEAR(t->SampleHeight(corner + Vec3{p.x, 0, p.y}), 12, 1e-3f);
  EXPECT_NEAR(t->SampleNormal(corner + Vec3{100, 0, 100}).y, 1, 1e-4f);
  // Chunks bound the heights within them, also once the terrain is reshaped (they are kept
  // with the heights).
  auto expectChunksBoundTheHeights = [&] {
    // Bounds are local to the terrain, hence the added corner. One sample in the middle of each
    // chunk must lie between its lowest and highest point.
    for (const Terrain::ChunkBounds& c : t->Chunks()) {
      Vec3 mid = (c.min + c.max) * 0.5f;
      float h = t->SampleHeight(corner + Vec3{mid.x, 0, mid.z});
      EXPECT_GE(h, c.min.y - 1e-3f);
      EXPECT_LE(h, c.max.y + 1e-3f);
    }
  };
  expectChunksBoundTheHeights();
  // Heights and bounds have already been read once by now. Both edits change the ground, so bounds
  // kept from the first reading would no longer fit.
  t->Size.y *= 3;
  t->Flats.clear();
  expectChunksBoundTheHeights();
}

TEST_F(TerrainLookTest, PropsStandOnDryGentleGroundClearOfRoadsAndFlats) {
  Terrain* t = MakeTerrain();
  t->Roads = {{{{10, 60}, {190, 140}}, 5}};
  t->Flats = {{{150, 50}, 15, 14}};
  auto* scatter = t->gameObject().AddComponent<PropScatter>();
  ScatterProp prop;
  prop.Count = 150;
  prop.MaxSlope = 20;
  prop.Clumping = 0.5f;
  const Vec3 corner = t->gameObject().Position();
  std::vector<Vec3> places = scatter->Places(*t, prop, 0);
  // Count is an upper aim, since spots that break a rule can be dropped. The lower limit also
  // makes sure the loop below has places to check.
  EXPECT_GT(places.size(), 100u);
  for (const Vec3& p : places) {
    // Roads and flats are given on the terrain's plan, while places are in world space.
    Vec2 local{p.x - corner.x, p.z - corner.z};
    float height = t->SampleHeight(p);
    EXPECT_GT(height, t->WaterLevel + t->SandHeight);
    EXPECT_NEAR(p.y, corner.y + height - 0.1f, 1e-3f) << "on the ground";
    // The y of a unit normal is the cosine of the slope, so acos turns it back into an angle.
    EXPECT_LE(glm::degrees(std::acos(t->SampleNormal(p).y)), prop.MaxSlope + 1e-3f);
    // Distance is measured from the road's middle line, so half its width of 5 m comes before the
    // clearance.
    EXPECT_GT(DistanceToRoad(t->Roads[0], local), 2.5f + scatter->RoadClearance);
    EXPECT_GT(glm::length(local - t->Flats[0].Center), 15 + scatter->FlatClearance);
  }
  EXPECT_EQ(scatter->Places(*t, prop, 0), places) << "the same places every time";
  EXPECT_NE(scatter->Places(*t, prop, 1), places) << "each prop kind its own";
}

TEST_F(TerrainLookTest, PropsShrinkTowardsTheirBaseAndVanishPastTheirFadeDistance) {
  // The arguments are the fade distance and the actual distance. A fade distance of 0 means the
  // prop is drawn at full size however far away it is.
  EXPECT_FLOAT_EQ(FadeScale(0, 1e6f), 1);
  EXPECT_FLOAT_EQ(FadeScale(100, 50), 1);
  EXPECT_FLOAT_EQ(FadeScale(100, 90), 0.5f);
  EXPECT_FLOAT_EQ(FadeScale(100, 120), 0);
  Camera* camera = MakeCamera({0, 0, 0});
  // A tree of two parts standing 90 m away, fading at 100 m.
  GameObject* tree = world.CreateObject("Tree");
  tree->SetPosition({0, 0, 90});
  GameObject* crown = world.CreateObject("Crown", tree);
  crown->SetLocalPosition({0, 4, 0});
  crown->AddComponent<MeshRenderer>()->FadeDistance = 100;
  DrawPlan plan = PlanMeshes(world, *camera);
  ASSERT_EQ(plan.opaque.size(), 1u);
  // Column 3 of the model matrix is the position and the length of column 0 the scale along x. At
  // half scale the crown's 4 m above the base become 2 m, so the tree shrinks as one piece.
  const glm::mat4& m = plan.opaque[0].instances[0].model;
  ExpectNear(Vec3(m[3]), {0, 2, 90}, 1e-3f);  // half way down to the tree's base
  EXPECT_NEAR(glm::length(Vec3(m[0])), 0.5f, 1e-4f);
  // A lower quality draws props less far.
  plan = PlanMeshes(world, ViewOf(*camera, ProfileOf(RenderQuality::Low).fadeDistanceScale));
  EXPECT_TRUE(plan.opaque.empty());
}

TEST_F(TerrainLookTest, SwatchesPaintTheirPartsByChoice) {
  GameObject* figure = world.CreateObject("Figure");
  GameObject* body = world.CreateObject("Body", figure);
  GameObject* chest = world.CreateObject("Chest", body);
  auto* chestMesh = chest->AddComponent<MeshRenderer>();
  auto* legs = world.CreateObject("Legs", body)->AddComponent<MeshRenderer>();
  auto* swatch = figure->AddComponent<ColorSwatch>();
  const Color red{1, 0, 0, 1}, blue{0, 0, 1, 1}, grey{0.5f, 0.5f, 0.5f, 1};
  // Each entry pairs mesh paths, counted from the object that carries the swatch, with the colours
  // to choose from.
  swatch->Parts = {{{"Body/Chest"}, {red, blue}}, {{"Body/Legs"}, {grey}}};
  swatch->SetChoice(1);
  EXPECT_EQ(chestMesh->Color, blue);
  EXPECT_EQ(legs->Color, grey) << "a list of one colour serves every choice";
  swatch->SetChoice(2);
  EXPECT_EQ(chestMesh->Color, red) << "choices wrap round";
  // Wraps backwards to the last colour. A plain C++ remainder would give -1 here, which is no
  // valid index.
  swatch->SetChoice(-1);
  EXPECT_EQ(chestMesh->Color, blue);
  LogCapture log;
  // A path that leads nowhere is logged, and the other parts are still painted.
  swatch->Parts.push_back({{"Body/Nothing"}, {red}});
  swatch->SetChoice(0);
  EXPECT_EQ(chestMesh->Color, red);
  EXPECT_TRUE(log.Contains("no mesh at \"Body/Nothing\""));
}

TEST_F(RenderTest, FogInItsBranchlessFormFollowsEachMode) {
  auto* fog = world.CreateObject("Lighting")->AddComponent<RenderSettings>();
  fog->FogDensity = 0.02f;
  fog->FogStartDistance = 20;
  fog->FogEndDistance = 120;
  struct Case {
    bool on;
    FogMode mode;
    float distance, expected;
  } cases[] = {
      {false, FogMode::Linear, 500, 1},
      {true, FogMode::Linear, 0, 1},
      {true, FogMode::Linear, 70, 0.5f},
      {true, FogMode::Linear, 200, 0},
      {true, FogMode::Exponential, 50, std::exp(-1.0f)},
      {true, FogMode::ExponentialSquared, 50, std::exp(-1.0f)},
      {true, FogMode::ExponentialSquared, 100, std::exp(-4.0f)},
  };
  // Linear fog at 70 gives (120 - 70) / (120 - 20) = 0.5. At 50 density times distance is 1, where
  // both exponential modes agree; at 100 it is 2, and the squared mode gives exp(-4).
  for (const Case& c : cases) {
    fog->Fog = c.on;
    fog->Mode = c.mode;
    EXPECT_NEAR(fog->FogFactor(c.distance), c.expected, 1e-4f)
        << int(c.mode) << " at " << c.distance;
  }
  // No room between start and end: clear up to the end, gone past it.
  fog->Mode = FogMode::Linear;
  fog->Fog = true;
  // With start equal to end the linear formula would divide by zero, so the fog has to act as a
  // step at 80.
  fog->FogStartDistance = fog->FogEndDistance = 80;
  EXPECT_NEAR(fog->FogFactor(79.9f), 1, 1e-4f);
  EXPECT_NEAR(fog->FogFactor(80.1f), 0, 1e-4f);
}

TEST(RenderQualityTest, LevelsAreNamedAndSpendMoreAsTheyRise) {
  // Names are read without regard to case, and an unknown name gives no value instead of a
  // fallback level.
  EXPECT_EQ(ParseRenderQuality("HIGH"), RenderQuality::High);
  EXPECT_EQ(ParseRenderQuality("medium"), RenderQuality::Medium);
  EXPECT_EQ(ParseRenderQuality("ultra"), std::nullopt);
  EXPECT_EQ(RenderQualityName(RenderQuality::Low), "Low");
  QualityProfile low = ProfileOf(RenderQuality::Low), high = ProfileOf(RenderQuality::High);
  EXPECT_LT(low.shadowMapSize, high.shadowMapSize);
  EXPECT_LT(low.shadowDistance, high.shadowDistance);
  EXPECT_LT(low.fadeDistanceScale, high.fadeDistanceScale);
}

}  // namespace
}  // namespace kelto::testing
