#include "platform/render/meshes.h"

#include <cmath>
#include <filesystem>
#include <map>

#include "platform/render/pixels.h"
#include "platform/render/terrain.h"
#include "render_fixture.h"

namespace kelto::testing {
namespace {

TEST(MeshesTest, PrimitivesHaveTheirSizeAndFaceOutwards) {
  struct Case {
    MeshKind kind;
    Vec3 min, max;
    bool closed;
  };
  const Case cases[] = {
      {MeshKind::Box, {-0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, 0.5f}, true},
      {MeshKind::Sphere, {-0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, 0.5f}, true},
      {MeshKind::Capsule, {-0.5f, -1, -0.5f}, {0.5f, 1, 0.5f}, true},
      {MeshKind::Cylinder, {-0.5f, -1, -0.5f}, {0.5f, 1, 0.5f}, true},
      {MeshKind::Cone, {-0.5f, -1, -0.5f}, {0.5f, 1, 0.5f}, true},
      {MeshKind::Prism, {-0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, 0.5f}, true},
      {MeshKind::Plane, {-5, 0, -5}, {5, 0, 5}, false},
      {MeshKind::Quad, {-0.5f, -0.5f, 0}, {0.5f, 0.5f, 0}, false},
  };
  for (const Case& c : cases)
    for (int lod = 0; lod <= kMaxMeshLod; ++lod) {
      SCOPED_TRACE(Cat(MeshKindName(c.kind), " lod ", lod));
      MeshData m = BuildMesh(c.kind, 2, lod);
      if (lod == 0) {
        ExpectNear(m.boundsMin, c.min, 1e-4f);
        ExpectNear(m.boundsMax, c.max, 1e-4f);
      } else {
        // Coarser meshes stay inside the full mesh's bounds, which culling uses.
        EXPECT_TRUE(glm::all(glm::greaterThanEqual(m.boundsMin, c.min - 1e-4f)));
        EXPECT_TRUE(glm::all(glm::lessThanEqual(m.boundsMax, c.max + 1e-4f)));
      }
      ASSERT_GT(m.Triangles(), 0u);
      ASSERT_EQ(m.normals.size(), m.positions.size());
      Vec3 centre = m.BoundsCenter();
      int inward = 0, badWinding = 0, slivers = 0;
      for (std::size_t t = 0; t < m.indices.size(); t += 3) {
        Vec3 a = m.positions[m.indices[t]], b = m.positions[m.indices[t + 1]],
             cc = m.positions[m.indices[t + 2]];
        Vec3 cross = glm::cross(b - a, cc - a);
        if (glm::length(cross) < 1e-4f) {
          ++slivers;  // costs the rasteriser as much as a triangle and draws nothing
          continue;
        }
        Vec3 n = m.normals[m.indices[t]];
        EXPECT_NEAR(glm::length(n), 1, 1e-4f);
        // Counter-clockwise from outside in a left-handed space: the cross product points in.
        badWinding += glm::dot(cross, n) > 0;
        if (c.closed) inward += glm::dot(n, (a + b + cc) / 3.0f - centre) < 0;
      }
      EXPECT_EQ(badWinding, 0);
      EXPECT_EQ(inward, 0) << "normals point away from the centre";
      EXPECT_EQ(slivers, 0) << "triangles without area";
    }
  // The quad faces a camera behind it (looking along +z).
  EXPECT_EQ(BuildMesh(MeshKind::Quad).normals[0], Vec3(0, 0, -1));
}

TEST(MeshesTest, DetailRaisesTheTessellation) {
  for (MeshKind kind :
       {MeshKind::Box, MeshKind::Sphere, MeshKind::Capsule, MeshKind::Cylinder, MeshKind::Plane}) {
    EXPECT_LT(BuildMesh(kind, 0).Triangles(), BuildMesh(kind, 1).Triangles()) << MeshKindName(kind);
    EXPECT_LT(BuildMesh(kind, 1).Triangles(), BuildMesh(kind, 3).Triangles()) << MeshKindName(kind);
  }
  EXPECT_EQ(BuildMesh(MeshKind::Box, 0).Triangles(), 12u);
  // Coarser levels of detail: round meshes halve their segments (down to 8, then 6 with two
  // rings per half at the coarsest), flat faces are not split at all. A half sphere of s
  // segments and r rings has two triangles per cell but one per segment at its pole.
  auto half = [](unsigned segments, unsigned rings) { return segments * (2 * rings - 1); };
  EXPECT_EQ(BuildMesh(MeshKind::Sphere, 0, 0).Triangles(), 2 * half(16, 4));
  EXPECT_EQ(BuildMesh(MeshKind::Sphere, 0, 1).Triangles(), 2 * half(8, 2));
  EXPECT_EQ(BuildMesh(MeshKind::Sphere, 0, 2).Triangles(), 2 * half(8, 2));
  EXPECT_EQ(BuildMesh(MeshKind::Sphere, 3, 3).Triangles(), 2 * half(6, 2));
  EXPECT_EQ(BuildMesh(MeshKind::Capsule, 3, 3).Triangles(), 2 * half(6, 2) + 6 * 2);
  EXPECT_EQ(BuildMesh(MeshKind::Box, 3, 1).Triangles(), 12u);
  EXPECT_EQ(BuildMesh(MeshKind::Box, 99).Triangles(), BuildMesh(MeshKind::Box, 12).Triangles())
      << "detail is capped";
}

// Planning draws every level past MeshLastLod with one mesh: those levels must really build
// the same, and the level before it a different one (else the shortcut hides detail or keeps
// a draw too many).
TEST(MeshesTest, LevelsPastTheLastOneBuildItsMesh) {
  for (int k = 0; k < int(MeshKind::Terrain); ++k) {
    const MeshKind kind = MeshKind(k);
    const int last = MeshLastLod(kind);
    for (int detail : {0, 2}) {
      const MeshData at = BuildMesh(kind, detail, last);
      for (int lod = last + 1; lod <= kMaxMeshLod; ++lod) {
        const MeshData coarser = BuildMesh(kind, detail, lod);
        EXPECT_TRUE(coarser.positions == at.positions && coarser.indices == at.indices)
            << MeshKindName(kind) << " detail " << detail << " level " << lod;
      }
    }
    if (last > 0) {
      EXPECT_NE(BuildMesh(kind, 2, last - 1).positions, BuildMesh(kind, 2, last).positions)
          << MeshKindName(kind);
    }
  }
}

class TerrainTest : public RenderTest {
 protected:
  Terrain* MakeTerrain() {
    GameObject* o = world.CreateObject("Terrain");
    o->SetPosition({-50, 2, -50});
    o->SetActive(false);
    auto* t = o->AddComponent<Terrain>();
    t->Size = {100, 20, 100};
    t->Resolution = 33;
    o->SetActive(true);
    return t;
  }
};

TEST_F(TerrainTest, NoiseHeightsAreRepeatableAndSampledLikeTheMesh) {
  Terrain* terrain = MakeTerrain();
  std::vector<float> heights = terrain->Heights();
  ASSERT_EQ(heights.size(), 33u * 33u);
  float low = 1e9f, high = -1e9f;
  for (float h : heights) {
    low = std::min(low, h);
    high = std::max(high, h);
  }
  EXPECT_GE(low, 0);
  EXPECT_LE(high, 20);
  EXPECT_GT(high - low, 2) << "hills, not a plain";
  EXPECT_EQ(MakeTerrain()->Heights(), heights) << "the same seed, the same ground";
  uint64_t revision = terrain->Revision();
  terrain->Seed = 2;
  EXPECT_NE(terrain->Heights(), heights);
  EXPECT_NE(terrain->Revision(), revision);

  // At grid points the sample is the grid's height; between them it lies on the mesh's
  // triangles (checked against the built mesh's vertices).
  const auto& grid = terrain->Heights();
  float cell = 100.0f / 32;
  EXPECT_NEAR(terrain->SampleHeight({-50 + 3 * cell, 0, -50 + 5 * cell}), grid[5 * 33 + 3], 1e-3f);
  float a = grid[5 * 33 + 3], b = grid[5 * 33 + 4], d = grid[6 * 33 + 4];
  // A point three quarters across and a quarter up the cell lies in the triangle (a, b, d).
  float expected = a + (b - a) * 0.75f + (d - b) * 0.25f;
  EXPECT_NEAR(terrain->SampleHeight({-50 + 3.75f * cell, 0, -50 + 5.25f * cell}), expected, 1e-3f);
  EXPECT_EQ(terrain->SampleHeight({500, 0, 0}), 0) << "outside the terrain";

  MeshData mesh = BuildHeightGrid(grid, 33, 33, {100, 100});
  EXPECT_EQ(mesh.positions.size(), 33u * 33u);
  EXPECT_EQ(mesh.Triangles(), 32u * 32u * 2);
  for (const Vec3& n : mesh.normals) EXPECT_GT(n.y, 0);
}

// Chunks drawn at any mix of levels must still close: every edge inside the terrain is shared
// by exactly two triangles (a crack or a point of one chunk in the middle of the other's edge
// leaves edges used once), and each level covers its chunk's whole area with fewer triangles.
TEST(TerrainLevelsTest, ChunksAtMixedLevelsMeetWithoutCracks) {
  struct Case {
    int columns, chunks;
  };
  // Chunks of 8 cells (divisible by every step), of 6 (the coarsest step does not divide) and
  // of 3 and 4 (too narrow for it: drawn finer).
  const Case cases[] = {{33, 4}, {25, 4}, {13, 4}, {17, 4}};
  for (const Case& c : cases) {
    SCOPED_TRACE(Cat(c.columns, " points, ", c.chunks, " chunks"));
    const int n = c.columns, chunkCount = c.chunks * c.chunks, levels = 3;
    std::vector<float> heights(std::size_t(n * n));
    for (int i = 0; i < n * n; ++i) heights[std::size_t(i)] = std::sin(float(i) * 0.37f) * 3;
    MeshData mesh = BuildHeightGrid(heights, n, n, {64, 64}, {}, c.chunks, levels);
    ASSERT_EQ(mesh.parts.size(), std::size_t(chunkCount * (levels + kHeightGridBands)));
    auto triangles = [&](int part, auto visit) {
      const MeshData::Part& p = mesh.parts[std::size_t(part)];
      for (uint32_t t = p.first; t < p.first + p.count; t += 3)
        visit(mesh.indices[t], mesh.indices[t + 1], mesh.indices[t + 2]);
    };
    for (int chunk = 0; chunk < chunkCount; ++chunk) {
      float areas[levels] = {};
      std::size_t counts[levels] = {};
      for (int level = 0; level < levels; ++level) {
        int part = level * chunkCount + chunk;
        counts[level] = mesh.parts[std::size_t(part)].count / 3;
        triangles(part, [&](uint32_t a, uint32_t b, uint32_t d) {
          Vec3 u = mesh.positions[b] - mesh.positions[a], v = mesh.positions[d] - mesh.positions[a];
          float area = 0.5f * (u.x * v.z - u.z * v.x);
          EXPECT_GT(area, 0) << "a flat or flipped triangle at level " << level;
          areas[level] += std::abs(area);
        });
      }
      for (int level = 1; level < levels; ++level) {
        EXPECT_NEAR(areas[level], areas[0], 1e-2f) << "level " << level;
        EXPECT_LE(counts[level], counts[level - 1]) << "level " << level;
      }
    }
    for (int pattern = 0; pattern < 3; ++pattern) {
      std::map<std::pair<uint32_t, uint32_t>, int> uses;
      for (int chunk = 0; chunk < chunkCount; ++chunk) {
        // All at one level, then two checkerboards of levels.
        int level = pattern == 0 ? 2 : (chunk + chunk / c.chunks + pattern) % levels;
        triangles(level * chunkCount + chunk, [&](uint32_t a, uint32_t b, uint32_t d) {
          for (auto [x, y] : {std::pair{a, b}, std::pair{b, d}, std::pair{d, a}})
            ++uses[{std::min(x, y), std::max(x, y)}];
        });
      }
      auto onRim = [&](uint32_t v) {
        int i = int(v) % n, j = int(v) / n;
        return i == 0 || j == 0 || i == n - 1 || j == n - 1;
      };
      int open = 0;
      for (const auto& [edge, count] : uses) {
        bool rim = onRim(edge.first) && onRim(edge.second) &&
                   (edge.first % uint32_t(n) == edge.second % uint32_t(n) ||
                    edge.first / uint32_t(n) == edge.second / uint32_t(n));
        if (count != (rim ? 1 : 2)) ++open;
      }
      EXPECT_EQ(open, 0) << "pattern " << pattern;
    }
  }
  // The coarsest level of a chunk 8 cells across is well under half the full one's triangles.
  std::vector<float> flat(33 * 33, 1.0f);
  MeshData mesh = BuildHeightGrid(flat, 33, 33, {64, 64}, {}, 4, 3);
  EXPECT_LT(mesh.parts[2 * 16].count, mesh.parts[0].count / 2);
}

TEST(TerrainHeightmapTest, GreyLevelsOfTheTextureBecomeHeights) {
  namespace fs = std::filesystem;
  fs::path dir = fs::temp_directory_path() / "kelto_terrain_test";
  fs::create_directories(dir / "assets" / "texture");
  // A 2x2 picture: black on the left, white on the right (rows from the top).
  Pixels ramp{2, 2, {0, 0, 0, 255, 255, 255, 255, 255, 0, 0, 0, 255, 255, 255, 255, 255}};
  std::string error;
  ASSERT_TRUE(WritePng(dir / "assets" / "texture" / "ramp.png", ramp, error)) << error;
  std::vector<std::string> errors;
  World world(ContentLibrary::Load(dir, errors));
  World::Scope scope(world);
  GameObject* o = world.CreateObject("Terrain");
  auto* t = o->AddComponent<Terrain>();
  t->Size = {10, 4, 10};
  t->Resolution = 3;
  t->Heightmap.name = "ramp";
  EXPECT_THAT(t->Heights(), ::testing::ElementsAre(0, 2, 4, 0, 2, 4, 0, 2, 4));
  fs::remove_all(dir);
}

}  // namespace
}  // namespace kelto::testing
