#include "platform/render/meshes.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace kelto {

namespace {

constexpr float kPi = 3.14159265358979f;

struct Builder {
  MeshData m;
  uint32_t Vertex(Vec3 p, Vec3 n, Vec2 uv) {
    m.positions.push_back(p);
    m.normals.push_back(glm::normalize(n));
    m.uvs.push_back(uv);
    return uint32_t(m.positions.size() - 1);
  }
  void Triangle(uint32_t a, uint32_t b, uint32_t c) {
    m.indices.insert(m.indices.end(), {a, b, c});
  }
  // A grid over a rectangle: origin + u * s + v * t for s, t in [0, 1], `n` x `n` cells.
  void Grid(Vec3 origin, Vec3 u, Vec3 v, Vec3 normal, int n) {
    uint32_t base = uint32_t(m.positions.size());
    for (int j = 0; j <= n; ++j)
      for (int i = 0; i <= n; ++i) {
        float s = float(i) / float(n), t = float(j) / float(n);
        Vertex(origin + u * s + v * t, normal, {s, t});
      }
    for (int j = 0; j < n; ++j)
      for (int i = 0; i < n; ++i) {
        uint32_t a = base + uint32_t(j * (n + 1) + i), b = a + 1, c = a + uint32_t(n + 1),
                 d = c + 1;
        Triangle(a, b, d);
        Triangle(a, d, c);
      }
  }
  // A ring of `segments` vertices at height y and radius r, with normals from `normalOf`.
  template <class NormalOf>
  void Ring(float y, float r, int segments, float v, NormalOf&& normalOf) {
    for (int i = 0; i <= segments; ++i) {
      float a = 2 * kPi * float(i) / float(segments);
      Vec3 dir{std::cos(a), 0, std::sin(a)};
      Vertex({dir.x * r, y, dir.z * r}, normalOf(dir), {float(i) / float(segments), v});
    }
  }
  void Strip(uint32_t ringA, uint32_t ringB, int segments) {
    for (int i = 0; i < segments; ++i) {
      uint32_t a = ringA + uint32_t(i), b = a + 1, c = ringB + uint32_t(i), d = c + 1;
      Triangle(a, b, d);
      Triangle(a, d, c);
    }
  }
};

// A triangle with its own three vertices and the face's normal: the flat facets of low-poly
// shapes.
void Facet(Builder& b, Vec3 p0, Vec3 p1, Vec3 p2) {
  Vec3 n = glm::cross(p1 - p0, p2 - p0);
  if (glm::dot(n, p0 + p1 + p2) < 0) n = -n;  // outward for shapes around the origin
  if (glm::length(n) < 1e-8f) return;
  b.Triangle(b.Vertex(p0, n, {0, 0}), b.Vertex(p1, n, {1, 0}), b.Vertex(p2, n, {0, 1}));
}

uint32_t HashPoint(Vec3 p, int seed) {
  auto q = [](float v) { return uint32_t(int32_t(std::lround(v * 1000))); };
  uint32_t h =
      q(p.x) * 73856093u ^ q(p.y) * 19349663u ^ q(p.z) * 83492791u ^ uint32_t(seed) * 2654435761u;
  h = (h ^ (h >> 13)) * 1274126177u;
  return h ^ (h >> 16);
}

// An icosahedron split once (42 corners), each corner pushed in or out by a fixed amount of
// its seed and squashed a little in height: a stone with flat facets.
void Rock(Builder& b, int seed) {
  const float t = (1 + std::sqrt(5.0f)) / 2;
  std::vector<Vec3> v = {{-1, t, 0},  {1, t, 0},  {-1, -t, 0}, {1, -t, 0}, {0, -1, t},  {0, 1, t},
                         {0, -1, -t}, {0, 1, -t}, {t, 0, -1},  {t, 0, 1},  {-t, 0, -1}, {-t, 0, 1}};
  std::vector<std::array<int, 3>> faces = {
      {0, 11, 5},  {0, 5, 1},  {0, 1, 7},  {0, 7, 10}, {0, 10, 11}, {1, 5, 9}, {5, 11, 4},
      {11, 10, 2}, {10, 7, 6}, {7, 1, 8},  {3, 9, 4},  {3, 4, 2},   {3, 2, 6}, {3, 6, 8},
      {3, 8, 9},   {4, 9, 5},  {2, 4, 11}, {6, 2, 10}, {8, 6, 7},   {9, 8, 1}};
  for (Vec3& p : v) p = glm::normalize(p);
  std::vector<std::array<int, 3>> split;
  auto middle = [&](int a, int c) {
    v.push_back(glm::normalize(v[std::size_t(a)] + v[std::size_t(c)]));
    return int(v.size() - 1);
  };
  for (auto [a, c, d] : faces) {
    int ac = middle(a, c), cd = middle(c, d), da = middle(d, a);
    split.push_back({a, ac, da});
    split.push_back({c, cd, ac});
    split.push_back({d, da, cd});
    split.push_back({ac, cd, da});
  }
  // Shared edge midpoints were made once per face; the same point gets the same push because
  // the push depends only on where the point is.
  auto shaped = [&](Vec3 p) {
    float push = 0.78f + 0.3f * float(HashPoint(p, seed) & 0xffff) / 65535.0f;
    return Vec3{p.x * push * 0.5f, p.y * push * 0.36f, p.z * push * 0.5f};
  };
  for (auto [a, c, d] : split)
    Facet(b, shaped(v[std::size_t(a)]), shaped(v[std::size_t(c)]), shaped(v[std::size_t(d)]));
}

int Segments(int detail, int lod) {
  // A mesh a few pixels across: a hexagon outline is within a pixel of the circle; under four
  // pixels in radius a square one is.
  if (lod >= 4) return 4;
  if (lod >= 3) return 6;
  int segments = 16 + 8 * std::clamp(detail, 0, 12);
  // Halved per level of detail, kept a multiple of four.
  return std::max(8, (segments >> std::clamp(lod, 0, kMaxMeshLod)) / 4 * 4);
}

// Rings of a hemisphere: a quarter of the segments, so its faces stay near square; at least
// two, so the outline stays round seen from any side, but for the coarsest level of detail
// (a few pixels across: the pole straight on the equator).
int Rings(int segments, int lod) {
  return lod >= 4 ? 1 : std::max(2, segments / 4);
}

// Half a sphere of radius r centred at (0, cy, 0), upper (sign 1) or lower (-1), as rings
// from the equator to the pole.
void Hemisphere(Builder& b, float r, float cy, float sign, int segments, int rings, float v0,
                float v1) {
  uint32_t previous = 0;
  for (int k = 0; k <= rings; ++k) {
    float phi = (kPi / 2) * float(k) / float(rings);
    float y = std::sin(phi) * r * sign, rr = std::cos(phi) * r;
    uint32_t ring = uint32_t(b.m.positions.size());
    float v = v0 + (v1 - v0) * float(k) / float(rings);
    b.Ring(cy + y, std::max(rr, 1e-5f), segments, v, [&](Vec3 dir) {
      return Vec3{dir.x * std::cos(phi), std::sin(phi) * sign, dir.z * std::cos(phi)};
    });
    if (k == rings) {
      // The pole ring is one point: one triangle per segment, not a strip of which every
      // second triangle has no area.
      for (int i = 0; i < segments; ++i)
        b.Triangle(previous + uint32_t(i), previous + uint32_t(i) + 1, ring + uint32_t(i));
    } else if (k > 0) {
      b.Strip(previous, ring, segments);
    }
    previous = ring;
  }
}

}  // namespace

std::optional<MeshKind> MeshKindFromName(std::string_view name) {
  if (name == "box") return MeshKind::Box;
  if (name == "sphere") return MeshKind::Sphere;
  if (name == "capsule") return MeshKind::Capsule;
  if (name == "cylinder") return MeshKind::Cylinder;
  if (name == "plane") return MeshKind::Plane;
  if (name == "quad") return MeshKind::Quad;
  if (name == "cone") return MeshKind::Cone;
  if (name == "prism") return MeshKind::Prism;
  if (name == "rock") return MeshKind::Rock;
  if (name == "tube") return MeshKind::Tube;
  if (name == "terrain") return MeshKind::Terrain;
  return std::nullopt;
}

std::string_view MeshKindName(MeshKind kind) {
  switch (kind) {
    case MeshKind::Box: return "box";
    case MeshKind::Sphere: return "sphere";
    case MeshKind::Capsule: return "capsule";
    case MeshKind::Cylinder: return "cylinder";
    case MeshKind::Plane: return "plane";
    case MeshKind::Quad: return "quad";
    case MeshKind::Cone: return "cone";
    case MeshKind::Prism: return "prism";
    case MeshKind::Rock: return "rock";
    case MeshKind::Tube: return "tube";
    case MeshKind::Terrain: return "terrain";
  }
  return "box";
}

void FinishMesh(MeshData& m) {
  if (m.positions.empty()) return;
  m.boundsMin = m.boundsMax = m.positions[0];
  for (const Vec3& p : m.positions) {
    m.boundsMin = glm::min(m.boundsMin, p);
    m.boundsMax = glm::max(m.boundsMax, p);
  }
  for (std::size_t t = 0; t + 2 < m.indices.size(); t += 3) {
    uint32_t a = m.indices[t], b = m.indices[t + 1], c = m.indices[t + 2];
    Vec3 cross = glm::cross(m.positions[b] - m.positions[a], m.positions[c] - m.positions[a]);
    Vec3 normal = m.normals[a] + m.normals[b] + m.normals[c];
    // Seen from outside in a left-handed space, counter-clockwise means the cross product
    // points into the surface.
    if (glm::dot(cross, normal) > 0) std::swap(m.indices[t + 1], m.indices[t + 2]);
  }
}

bool MeshIsClosed(MeshKind kind) {
  return kind != MeshKind::Plane && kind != MeshKind::Quad && kind != MeshKind::Terrain;
}

int MeshLastLod(MeshKind kind) {
  switch (kind) {
    case MeshKind::Box:
    case MeshKind::Plane:
    case MeshKind::Quad:
    case MeshKind::Cone: return 1;
    case MeshKind::Prism:
    case MeshKind::Rock:
    case MeshKind::Terrain: return 0;
    case MeshKind::Sphere:
    case MeshKind::Capsule:
    case MeshKind::Cylinder:
    case MeshKind::Tube: return kMaxMeshLod;
  }
  return kMaxMeshLod;
}

MeshData BuildMesh(MeshKind kind, int detail, int lod) {
  Builder b;
  detail = std::clamp(detail, 0, 12);
  lod = std::clamp(lod, 0, kMaxMeshLod);
  // Flat faces gain nothing from splitting once they are small on screen.
  int flatDetail = lod > 0 ? 0 : detail;
  switch (kind) {
    case MeshKind::Box: {
      int n = 1 + flatDetail;
      const Vec3 axes[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
      for (int a = 0; a < 3; ++a) {
        for (float s : {-1.0f, 1.0f}) {
          Vec3 normal = axes[a] * s;
          Vec3 u = axes[(a + 1) % 3], v = axes[(a + 2) % 3];
          b.Grid(normal * 0.5f - u * 0.5f - v * 0.5f, u, v, normal, n);
        }
      }
      break;
    }
    case MeshKind::Plane: {
      int n = 1 << std::min(flatDetail, 8);
      b.Grid({-5, 0, -5}, {10, 0, 0}, {0, 0, 10}, {0, 1, 0}, n);
      break;
    }
    case MeshKind::Quad:
      b.Grid({-0.5f, -0.5f, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, -1}, 1 + flatDetail);
      break;
    case MeshKind::Sphere: {
      int segments = Segments(detail, lod), rings = Rings(segments, lod);
      Hemisphere(b, 0.5f, 0, 1, segments, rings, 0.5f, 1);
      Hemisphere(b, 0.5f, 0, -1, segments, rings, 0.5f, 0);
      break;
    }
    case MeshKind::Capsule: {
      int segments = Segments(detail, lod), rings = Rings(segments, lod);
      Hemisphere(b, 0.5f, 0.5f, 1, segments, rings, 0.75f, 1);
      Hemisphere(b, 0.5f, -0.5f, -1, segments, rings, 0.25f, 0);
      uint32_t top = uint32_t(b.m.positions.size());
      b.Ring(0.5f, 0.5f, segments, 0.75f, [](Vec3 d) { return d; });
      uint32_t bottom = uint32_t(b.m.positions.size());
      b.Ring(-0.5f, 0.5f, segments, 0.25f, [](Vec3 d) { return d; });
      b.Strip(bottom, top, segments);
      break;
    }
    case MeshKind::Cylinder: {
      int segments = Segments(detail, lod);
      uint32_t top = uint32_t(b.m.positions.size());
      b.Ring(1, 0.5f, segments, 1, [](Vec3 d) { return d; });
      uint32_t bottom = uint32_t(b.m.positions.size());
      b.Ring(-1, 0.5f, segments, 0, [](Vec3 d) { return d; });
      b.Strip(bottom, top, segments);
      for (float y : {1.0f, -1.0f}) {
        uint32_t centre = b.Vertex({0, y, 0}, {0, y, 0}, {0.5f, 0.5f});
        uint32_t rim = uint32_t(b.m.positions.size());
        for (int i = 0; i <= segments; ++i) {
          float a = 2 * kPi * float(i) / float(segments);
          b.Vertex({std::cos(a) * 0.5f, y, std::sin(a) * 0.5f}, {0, y, 0},
                   {0.5f + std::cos(a) * 0.5f, 0.5f + std::sin(a) * 0.5f});
        }
        for (int i = 0; i < segments; ++i)
          b.Triangle(centre, rim + uint32_t(i), rim + uint32_t(i) + 1);
      }
      break;
    }
    case MeshKind::Cone: {
      // Few sides, as low-poly trees have: 8 at full detail, 6 from afar.
      int segments = std::max(5, (8 + 4 * detail) >> std::min(lod, 1));
      for (int i = 0; i < segments; ++i) {
        float a0 = 2 * kPi * float(i) / float(segments),
              a1 = 2 * kPi * float(i + 1) / float(segments);
        Vec3 p0{std::cos(a0) * 0.5f, -1, std::sin(a0) * 0.5f},
            p1{std::cos(a1) * 0.5f, -1, std::sin(a1) * 0.5f};
        Facet(b, p0, p1, {0, 1, 0});
        uint32_t c = b.Vertex({0, -1, 0}, {0, -1, 0}, {0.5f, 0.5f});
        b.Triangle(c, b.Vertex(p0, {0, -1, 0}, {0, 0}), b.Vertex(p1, {0, -1, 0}, {1, 0}));
      }
      break;
    }
    case MeshKind::Prism: {
      Vec3 corners[2][3];
      for (int end = 0; end < 2; ++end) {
        float z = end ? 0.5f : -0.5f;
        corners[end][0] = {-0.5f, -0.5f, z};
        corners[end][1] = {0.5f, -0.5f, z};
        corners[end][2] = {0, 0.5f, z};
      }
      for (int end = 0; end < 2; ++end) Facet(b, corners[end][0], corners[end][1], corners[end][2]);
      for (int k = 0; k < 3; ++k) {
        const Vec3 &a = corners[0][k], &c = corners[0][(k + 1) % 3], &a2 = corners[1][k],
                   &c2 = corners[1][(k + 1) % 3];
        Facet(b, a, c, c2);
        Facet(b, a, c2, a2);
      }
      break;
    }
    case MeshKind::Rock: Rock(b, detail); break;
    case MeshKind::Tube: {
      int segments = Segments(detail, lod);
      for (float side : {1.0f, -1.0f}) {
        uint32_t top = uint32_t(b.m.positions.size());
        b.Ring(1, 0.5f, segments, 1, [side](Vec3 d) { return d * side; });
        uint32_t bottom = uint32_t(b.m.positions.size());
        b.Ring(-1, 0.5f, segments, 0, [side](Vec3 d) { return d * side; });
        // The inner wall winds the other way round, so it faces (and is drawn for) a viewer
        // standing inside the tube, as the outer wall is for one outside.
        if (side > 0)
          b.Strip(bottom, top, segments);
        else
          b.Strip(top, bottom, segments);
      }
      break;
    }
    case MeshKind::Terrain:
      // Without its heights a terrain is a flat plane.
      b.Grid({-5, 0, -5}, {10, 0, 0}, {0, 0, 10}, {0, 1, 0}, 1);
      break;
  }
  FinishMesh(b.m);
  return std::move(b.m);
}

namespace {

// The triangles of one chunk's cells [i0, i1) x [j0, j1) at one level of detail: cells `step`
// points wide (the last ones narrower when the chunk does not divide), split along the same
// diagonal as the full grid. The chunk's border keeps every point, so it meets any neighbour
// at any level without a crack: each coarse cell on the border is a fan from its inner corner
// over all the points of its border sides.
void ChunkTriangles(Builder& b, int columns, int i0, int i1, int j0, int j1, int step) {
  auto index = [&](int i, int j) { return uint32_t(j * columns + i); };
  auto lines = [&](int from, int to) {
    std::vector<int> at;
    for (int v = from; v < to; v += step) at.push_back(v);
    at.push_back(to);
    return at;
  };
  std::vector<int> xs = lines(i0, i1), zs = lines(j0, j1);
  if (step > 1 && (xs.size() < 3 || zs.size() < 3)) {
    // Under two coarse cells across, a cell would have border points on opposite sides: the
    // next finer step serves.
    ChunkTriangles(b, columns, i0, i1, j0, j1, step / 2);
    return;
  }
  for (std::size_t z = 0; z + 1 < zs.size(); ++z)
    for (std::size_t x = 0; x + 1 < xs.size(); ++x) {
      int xa = xs[x], xb = xs[x + 1], za = zs[z], zb = zs[z + 1];
      bool left = xa == i0, right = xb == i1, bottom = za == j0, top = zb == j1;
      if (step == 1 || !(left || right || bottom || top)) {
        b.Triangle(index(xa, za), index(xb, za), index(xb, zb));
        b.Triangle(index(xa, za), index(xb, zb), index(xa, zb));
        continue;
      }
      // Round the cell: along the bottom, up the right side, back along the top, down the
      // left; sides on the chunk's border with every point, the others corner to corner.
      std::vector<uint32_t> loop;
      for (int i = xa; i < xb; i += bottom ? 1 : xb - xa) loop.push_back(index(i, za));
      for (int j = za; j < zb; j += right ? 1 : zb - za) loop.push_back(index(xb, j));
      for (int i = xb; i > xa; i -= top ? 1 : xb - xa) loop.push_back(index(i, zb));
      for (int j = zb; j > za; j -= left ? 1 : zb - za) loop.push_back(index(xa, j));
      // The corner away from the border: both sides meeting there are plain, so no triangle
      // of the fan is flat.
      uint32_t apex = index(left ? xb : xa, bottom ? zb : za);
      std::size_t start = std::size_t(std::find(loop.begin(), loop.end(), apex) - loop.begin());
      for (std::size_t k = 1; k + 1 < loop.size(); ++k)
        b.Triangle(apex, loop[(start + k) % loop.size()], loop[(start + k + 1) % loop.size()]);
    }
}

}  // namespace

MeshData BuildHeightGrid(const std::vector<float>& heights, int columns, int rows, Vec2 size,
                         const std::vector<Vec4>& colors, int chunks, int levels) {
  Builder b;
  if (columns < 2 || rows < 2 || heights.size() < std::size_t(columns) * std::size_t(rows)) {
    return BuildMesh(MeshKind::Terrain);
  }
  float dx = size.x / float(columns - 1), dz = size.y / float(rows - 1);
  auto h = [&](int i, int j) {
    i = std::clamp(i, 0, columns - 1);
    j = std::clamp(j, 0, rows - 1);
    return heights[std::size_t(j) * std::size_t(columns) + std::size_t(i)];
  };
  for (int j = 0; j < rows; ++j)
    for (int i = 0; i < columns; ++i) {
      // Normal from central differences of the height field.
      Vec3 n{-(h(i + 1, j) - h(i - 1, j)) / (2 * dx), 1, -(h(i, j + 1) - h(i, j - 1)) / (2 * dz)};
      b.Vertex({float(i) * dx, h(i, j), float(j) * dz}, n,
               {float(i) / float(columns - 1), float(j) / float(rows - 1)});
    }
  chunks = std::clamp(chunks, 1, std::min(columns, rows) - 1);
  auto edge = [](int cells, int k, int n) { return cells * k / n; };
  for (int level = 0; level < std::max(1, levels); ++level)
    for (int cz = 0; cz < chunks; ++cz)
      for (int cx = 0; cx < chunks; ++cx) {
        uint32_t first = uint32_t(b.m.indices.size());
        ChunkTriangles(b, columns, edge(columns - 1, cx, chunks), edge(columns - 1, cx + 1, chunks),
                       edge(rows - 1, cz, chunks), edge(rows - 1, cz + 1, chunks), 1 << level);
        b.m.parts.push_back({first, uint32_t(b.m.indices.size()) - first});
      }
  // The finest level's cells are two triangles each, row by row: a band of rows is a range.
  for (int cz = 0; cz < chunks; ++cz)
    for (int cx = 0; cx < chunks; ++cx) {
      const MeshData::Part whole = b.m.parts[std::size_t(cz * chunks + cx)];
      const int cells = edge(columns - 1, cx + 1, chunks) - edge(columns - 1, cx, chunks);
      const int j0 = edge(rows - 1, cz, chunks), j1 = edge(rows - 1, cz + 1, chunks);
      for (int band = 0; band < kHeightGridBands; ++band) {
        const int from = edge(j1 - j0, band, kHeightGridBands),
                  to = edge(j1 - j0, band + 1, kHeightGridBands);
        b.m.parts.push_back(
            {whole.first + uint32_t(from * cells * 6), uint32_t((to - from) * cells * 6)});
      }
    }
  if (colors.size() == b.m.positions.size()) b.m.colors = colors;
  FinishMesh(b.m);
  return std::move(b.m);
}

}  // namespace kelto
