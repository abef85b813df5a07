#pragma once
// Procedural meshes, built on the CPU (the renderer uploads them; tests read them). Every mesh
// is centred on its object like the engine's primitives:
//   box       1 x 1 x 1
//   sphere    diameter 1
//   capsule   diameter 1, height 2 (along y)
//   cylinder  diameter 1, height 2 (along y), with caps
//   plane     10 x 10 in x and z, facing up
//   quad      1 x 1 in x and y, facing -z (towards a camera behind it)
//   cone      base diameter 1 at y -1, apex at y 1, with a base cap; flat faces
//   prism     a triangular prism 1 x 1 x 1: its ridge along z at the top, its base at y -0.5
//             (roofs)
//   rock      a lumpy stone about 1 across, flat faces (its shape is fixed: Detail picks one
//             of several stones)
//   tube      an open cylinder, diameter 1, height 2, seen from inside and out (walls such
//             as the safe zone's boundary)
//   terrain   a height grid from a Terrain component (terrain.h); its origin is a corner
// Detail raises the tessellation (0: the default); a box or plane splits its faces, round
// meshes get more segments (16 + 8 per detail level). Triangles wind counter-clockwise as seen from
// their outside, in the engine's left-handed space (x right, y up, z forward).
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/engine/math.h"

namespace kelto {

enum class MeshKind {
  Box,
  Sphere,
  Capsule,
  Cylinder,
  Plane,
  Quad,
  Cone,
  Prism,
  Rock,
  Tube,
  Terrain
};

std::optional<MeshKind> MeshKindFromName(std::string_view name);
std::string_view MeshKindName(MeshKind kind);

struct MeshData {
  std::vector<Vec3> positions;
  std::vector<Vec3> normals;
  std::vector<Vec2> uvs;
  std::vector<uint32_t> indices;  // three per triangle
  // A colour per vertex multiplying the material's (terrains paint their ground with it);
  // empty: white.
  std::vector<Vec4> colors;
  // Ranges of `indices` (first index, count) that can be drawn alone: a terrain's chunks.
  struct Part {
    uint32_t first = 0, count = 0;
  };
  std::vector<Part> parts;

  Vec3 boundsMin{0, 0, 0}, boundsMax{0, 0, 0};
  Vec3 BoundsCenter() const { return (boundsMin + boundsMax) * 0.5f; }
  float BoundsRadius() const { return glm::length(boundsMax - boundsMin) * 0.5f; }
  std::size_t Triangles() const { return indices.size() / 3; }
};

// Any kind but Terrain. `lod` 1 to 4 are coarser versions for objects small on screen: round
// meshes halve their segments per level (at least 8), have 6 at level 3 (a few pixels across)
// and 4 with one ring per hemisphere at level 4 (under four pixels in radius), flat ones drop
// their subdivisions.
MeshData BuildMesh(MeshKind kind, int detail = 0, int lod = 0);
// Whether the mesh encloses its inside, so that its faces turned away from a view are always
// hidden behind the ones turned towards it (planes and quads have one side only).
bool MeshIsClosed(MeshKind kind);
constexpr int kMaxMeshLod = 4;
// The level of detail from which BuildMesh gives `kind` the same mesh at every coarser one:
// round kinds change up to kMaxMeshLod, flat ones drop their subdivisions at 1 (a cone its
// extra sides), prisms and rocks never change.
int MeshLastLod(MeshKind kind);

// A grid of `columns` x `rows` heights (row-major, rows along z) spanning `size` (x, z) from the
// origin corner. `colors`, when given, holds one colour per height. The triangles come in
// `chunks` x `chunks` parts (row-major, rows along z), each a square block of cells, once per
// level of detail (`levels`; part `level * chunks * chunks + chunk`): level L spans 2^L cells
// per triangle inside a chunk, while the chunk's border keeps every point, so chunks at any
// levels meet without cracks. After them the finest level comes once more, each chunk cut in
// kHeightGridBands bands of its rows (part `levels * chunks * chunks + chunk *
// kHeightGridBands + band`, band 0 the nearest the origin), which lie one after the other
// within the chunk's part: a view near the ground sees only some of a chunk around it.
constexpr int kHeightGridBands = 4;
MeshData BuildHeightGrid(const std::vector<float>& heights, int columns, int rows, Vec2 size,
                         const std::vector<Vec4>& colors = {}, int chunks = 1, int levels = 1);

// Recomputes bounds and makes every triangle wind counter-clockwise seen from the side its
// vertex normals point to.
void FinishMesh(MeshData& mesh);

}  // namespace kelto
