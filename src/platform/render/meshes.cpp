#include "platform/render/meshes.h"

#include <algorithm>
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

int Segments(int detail, int lod) {
  // A mesh a few pixels across: a hexagon outline is within a pixel of the circle.
  if (lod >= 3) return 6;
  int segments = 16 + 8 * std::clamp(detail, 0, 12);
  // Halved per level of detail, kept a multiple of four.
  return std::max(8, (segments >> std::clamp(lod, 0, kMaxMeshLod)) / 4 * 4);
}

// Rings of a hemisphere: a quarter of the segments, so its faces stay near square; at least
// two, so the outline stays round seen from any side.
int Rings(int segments) {
  return std::max(2, segments / 4);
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
      int segments = Segments(detail, lod), rings = Rings(segments);
      Hemisphere(b, 0.5f, 0, 1, segments, rings, 0.5f, 1);
      Hemisphere(b, 0.5f, 0, -1, segments, rings, 0.5f, 0);
      break;
    }
    case MeshKind::Capsule: {
      int segments = Segments(detail, lod), rings = Rings(segments);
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
    case MeshKind::Terrain:
      // Without its heights a terrain is a flat plane.
      b.Grid({-5, 0, -5}, {10, 0, 0}, {0, 0, 10}, {0, 1, 0}, 1);
      break;
  }
  FinishMesh(b.m);
  return std::move(b.m);
}

MeshData BuildHeightGrid(const std::vector<float>& heights, int columns, int rows, Vec2 size) {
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
  for (int j = 0; j + 1 < rows; ++j)
    for (int i = 0; i + 1 < columns; ++i) {
      uint32_t a = uint32_t(j * columns + i), c = a + uint32_t(columns);
      b.Triangle(a, a + 1, c + 1);
      b.Triangle(a, c + 1, c);
    }
  FinishMesh(b.m);
  return std::move(b.m);
}

}  // namespace kelto
