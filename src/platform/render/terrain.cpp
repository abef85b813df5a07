/*
 * Builds a terrain's grid of heights from an image or from noise, shapes it, and answers questions
 * about the surface. Heights() is the root: chunk bounds, ground colours, height samples and the
 * collider's copy all read its grid, which is rebuilt when Key() no longer matches the cached key.
 * Key() covers the fields that shape the ground, and Revision() adds the paint, so a change of
 * colour does not rebuild heights. The cache is filled inside const methods without a lock, so one
 * terrain belongs to one thread at a time.
 */
#include "platform/render/terrain.h"

#include <stb_image.h>

#include <algorithm>
#include <cmath>
#include <functional>

#include "platform/engine/content.h"
#include "platform/engine/game_object.h"
#include "platform/engine/log.h"
#include "platform/engine/world.h"
#include "platform/physics/collider.h"
#include "platform/render/terrain_paint.h"

namespace kelto {

namespace {

// The arithmetic is unsigned, so overflow and negative coordinates wrap in a defined way and give
// the same bits everywhere.
uint32_t Hash(int x, int z, int seed) {
  uint32_t h = uint32_t(x) * 374761393u + uint32_t(z) * 668265263u + uint32_t(seed) * 2246822519u;
  h = (h ^ (h >> 13)) * 1274126177u;
  return h ^ (h >> 16);
}

// Keeps 24 bits, which a float holds exactly. The divisor is the largest such value, so both 0 and
// 1 can come out.
float Lattice(int x, int z, int seed) {
  return float(Hash(x, z, seed) & 0xffffff) / float(0xffffff);
}

float Smooth(float t) {
  return t * t * (3 - 2 * t);
}

// Loads a grey image from content/assets/texture/NAME.*; empty on failure (reported).
std::vector<float> LoadGrey(const std::string& name, int& width, int& height) {
  // The content folder belongs to the current world. Without one the result is empty and Heights()
  // turns to noise.
  World* world = World::CurrentOrNull();
  if (!world) return {};
  namespace fs = std::filesystem;
  fs::path folder = world->Content().Directory() / "assets" / "texture";
  std::error_code ec;
  // With the error code a missing folder ends the loop at once instead of throwing, and the
  // warning below is reached. The extension is not compared, so the first file found with this
  // stem is used.
  for (auto& entry : fs::directory_iterator(folder, ec)) {
    if (entry.path().stem() != name) continue;
    int channels = 0;
    // The final 1 asks for a single channel, so coloured images are converted to grey. `channels`
    // receives the file's own count, which is not needed.
    unsigned char* pixels = stbi_load(entry.path().string().c_str(), &width, &height, &channels, 1);
    if (!pixels) {
      Log::Warning(
          Cat("[Render] Heightmap \"", name, "\" cannot be read: ", stbi_failure_reason()));
      return {};
    }
    std::vector<float> grey(std::size_t(width) * std::size_t(height));
    for (std::size_t i = 0; i < grey.size(); ++i) grey[i] = float(pixels[i]) / 255.0f;
    stbi_image_free(pixels);
    return grey;
  }
  Log::Warning(Cat("[Render] No heightmap texture \"", name, "\"; the terrain uses noise."));
  return {};
}

}  // namespace

// Dividing by the summed amplitudes keeps the result in [0, 1] for a roughness of 0 or more: four
// octaves at roughness 0.5 add up to 1.875. An octave count below 1 is taken as 1.
float TerrainNoise(float x, float z, int seed, int octaves, float roughness) {
  float sum = 0, amplitude = 1, total = 0, frequency = 1;
  for (int o = 0; o < std::max(1, octaves); ++o) {
    float fx = x * frequency, fz = z * frequency;
    // Floor, not a plain cast: -0.25 must lie in cell -1 at fraction 0.75, while truncation would
    // give cell 0 and a negative fraction.
    int ix = int(std::floor(fx)), iz = int(std::floor(fz));
    float tx = Smooth(fx - float(ix)), tz = Smooth(fz - float(iz));
    // Each octave has its own seed, so the octaves do not repeat one lattice at different scales.
    int s = seed + o * 101;
    float a = Lattice(ix, iz, s), b = Lattice(ix + 1, iz, s), c = Lattice(ix, iz + 1, s),
          d = Lattice(ix + 1, iz + 1, s);
    sum += amplitude * LerpF(LerpF(a, b, tx), LerpF(c, d, tx), tz);
    total += amplitude;
    amplitude *= roughness;
    frequency *= 2;
  }
  return total > 0 ? sum / total : 0.0f;
}

void TerrainRoad::Describe(RecordBuilder<TerrainRoad>& r) {
  r.Field("Points", &TerrainRoad::Points).Field("Width", &TerrainRoad::Width);
}

void TerrainFlat::Describe(RecordBuilder<TerrainFlat>& r) {
  r.Field("Center", &TerrainFlat::Center)
      .Field("Radius", &TerrainFlat::Radius)
      .Field("Height", &TerrainFlat::Height);
}

void Terrain::Describe(TypeBuilder<Terrain>& type) {
  type.Field("Size", &Terrain::Size)
      .Field("Resolution", &Terrain::Resolution)
      .Field("Heightmap", &Terrain::Heightmap)
      .Field("Seed", &Terrain::Seed)
      .Field("Octaves", &Terrain::Octaves)
      .Field("Roughness", &Terrain::Roughness)
      .Field("IslandFalloff", &Terrain::IslandFalloff)
      .Field("Flats", &Terrain::Flats)
      .Field("Painted", &Terrain::Painted)
      .Field("WaterLevel", &Terrain::WaterLevel)
      .Field("SandHeight", &Terrain::SandHeight)
      .Field("RockSlope", &Terrain::RockSlope)
      .Field("GrassColor", &Terrain::GrassColor)
      .Field("DryGrassColor", &Terrain::DryGrassColor)
      .Field("DirtColor", &Terrain::DirtColor)
      .Field("RockColor", &Terrain::RockColor)
      .Field("SandColor", &Terrain::SandColor)
      .Field("RoadColor", &Terrain::RoadColor)
      .Field("Roads", &Terrain::Roads);
}

// At least 2 points, since other methods divide by this minus one. The upper bound limits the grid
// to about 1.05 million points.
int Terrain::Columns() const {
  return std::clamp(Resolution, 2, 1025);
}

// Must mix in every field that Heights() reads, or a change to that field would leave old heights
// in the cache. The heightmap counts by its name only, and the resolution after clamping, so 1 and
// 2 give the same key.
uint64_t Terrain::Key() const {
  std::size_t h = std::hash<std::string>{}(Heightmap.name);
  auto mix = [&h](auto v) {
    h ^= std::hash<decltype(v)>{}(v) + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2);
  };
  mix(Size.x);
  mix(Size.y);
  mix(Size.z);
  mix(Columns());
  mix(Seed);
  mix(Octaves);
  mix(Roughness);
  mix(IslandFalloff);
  for (const TerrainFlat& f : Flats) {
    mix(f.Center.x);
    mix(f.Center.y);
    mix(f.Radius);
    mix(f.Height);
  }
  return h | 1;  // never 0, the empty cache's key
}

uint64_t Terrain::Revision() const {
  std::size_t h = Key();
  auto mix = [&h](auto v) {
    h ^= std::hash<decltype(v)>{}(v) + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2);
  };
  mix(Painted);
  mix(WaterLevel);
  mix(SandHeight);
  mix(RockSlope);
  // Alpha is left out because GroundColors() writes 1 whatever the colours hold.
  for (const Color* c :
       {&GrassColor, &DryGrassColor, &DirtColor, &RockColor, &SandColor, &RoadColor}) {
    mix(c->r);
    mix(c->g);
    mix(c->b);
  }
  for (const TerrainRoad& road : Roads) {
    mix(road.Width);
    for (Vec2 p : road.Points) {
      mix(p.x);
      mix(p.y);
    }
  }
  return h;
}

const std::vector<Terrain::ChunkBounds>& Terrain::Chunks() const {
  // Comes before the comparison because it brings cache.key up to date; the bounds would otherwise
  // be checked against an old key.
  const auto& heights = Heights();
  if (cache.chunksKey == cache.key) return cache.chunks;
  int n = Columns();
  float dx = Size.x / float(n - 1), dz = Size.z / float(n - 1);
  // A grid with fewer cells than kChunks gets one chunk per cell, so none is empty. Uneven counts
  // are spread by the integer division: 10 cells in 8 chunks have edges 0, 1, 2, 3, 5, 6, 7, 8,
  // 10.
  int chunks = std::clamp(kChunks, 1, n - 1);
  // The same cell ranges as BuildHeightGrid's parts.
  auto edge = [&](int k) { return (n - 1) * k / chunks; };
  std::vector<ChunkBounds>& out = cache.chunks;
  out.clear();
  for (int cz = 0; cz < chunks; ++cz)
    for (int cx = 0; cx < chunks; ++cx) {
      float lo = 1e30f, hi = -1e30f;
      // The end is included: points on a shared edge count for both chunks, as the triangles on
      // either side use them.
      for (int j = edge(cz); j <= edge(cz + 1); ++j)
        for (int i = edge(cx); i <= edge(cx + 1); ++i) {
          float h = heights[std::size_t(j) * std::size_t(n) + std::size_t(i)];
          lo = std::min(lo, h);
          hi = std::max(hi, h);
        }
      out.push_back({{float(edge(cx)) * dx, lo, float(edge(cz)) * dz},
                     {float(edge(cx + 1)) * dx, hi, float(edge(cz + 1)) * dz}});
    }
  cache.chunksKey = cache.key;
  return out;
}

std::vector<Vec4> Terrain::GroundColors() const {
  // Nothing here is cached: each call paints the whole grid again, measuring every road for every
  // point.
  if (!Painted) return {};
  const auto& heights = Heights();
  int n = Columns();
  float dx = Size.x / float(n - 1), dz = Size.z / float(n - 1);
  auto at = [&](int i, int j) {
    i = std::clamp(i, 0, n - 1);
    j = std::clamp(j, 0, n - 1);
    return heights[std::size_t(j) * std::size_t(n) + std::size_t(i)];
  };
  std::vector<Vec4> colors(heights.size());
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < n; ++i) {
      // The slope of the central differences, as the mesh's normals have it.
      float gx = (at(i + 1, j) - at(i - 1, j)) / (2 * dx),
            gz = (at(i, j + 1) - at(i, j - 1)) / (2 * dz);
      // Turns the gradient into degrees, the unit of RockSlope: a rise of 1 metre per metre is 45.
      float slope = glm::degrees(std::atan(std::sqrt(gx * gx + gz * gz)));
      Color c = PaintGround(*this, {{float(i) * dx, float(j) * dz}, at(i, j), slope});
      colors[std::size_t(j) * std::size_t(n) + std::size_t(i)] = {c.r, c.g, c.b, 1};
    }
  return colors;
}

Vec3 Terrain::SampleNormal(const Vec3& world) const {
  const float step = std::max(0.05f, Size.x / float(Columns() - 1));
  Vec3 dxp{step, 0, 0}, dzp{0, 0, step};
  float hx = SampleHeight(world + dxp) - SampleHeight(world - dxp);
  float hz = SampleHeight(world + dzp) - SampleHeight(world - dzp);
  // The upward part is 1 before normalising, so the length is never 0. Level ground gives (0, 1,
  // 0).
  return glm::normalize(Vec3{-hx / (2 * step), 1, -hz / (2 * step)});
}

void Terrain::OnCreate() {
  // The ground one walks on is the ground one sees.
  if (auto* collider = gameObject().GetComponent<TerrainCollider>()) {
    const auto& heights = Heights();
    std::vector<float> unit(heights.size());
    // The collider takes heights as fractions of Size.y: 2.5 metres of 10 becomes 0.25. A terrain
    // without height becomes all zeros instead of dividing by 0.
    float scale = Size.y > 0 ? 1 / Size.y : 0.0f;
    for (std::size_t i = 0; i < heights.size(); ++i) unit[i] = Clamp01(heights[i] * scale);
    collider->Size = Size;
    collider->SetHeights(Columns(), std::move(unit));
  }
}

// Returns the cache itself, so the contents change under a held reference when a later call finds
// a new key.
const std::vector<float>& Terrain::Heights() const {
  uint64_t key = Key();
  if (cache.key == key) return cache.heights;
  int n = Columns();
  cache.key = key;
  cache.columns = n;
  cache.heights.assign(std::size_t(n) * std::size_t(n), 0.0f);
  int w = 0, h = 0;
  std::vector<float> grey =
      Heightmap.IsSet() ? LoadGrey(Heightmap.name, w, h) : std::vector<float>{};
  for (int j = 0; j < n; ++j) {
    for (int i = 0; i < n; ++i) {
      float u = float(i) / float(n - 1), v = float(j) / float(n - 1);
      float value;
      if (!grey.empty()) {
        // Image rows run from the top (far z) down; bilinear between pixels.
        float px = u * float(w - 1), py = (1 - v) * float(h - 1);
        int x0 = int(px), y0 = int(py);
        // At the last column or row the next pixel would lie outside the image. Its weight is 0
        // there, so repeating the last one changes nothing.
        int x1 = std::min(x0 + 1, w - 1), y1 = std::min(y0 + 1, h - 1);
        float tx = px - float(x0), ty = py - float(y0);
        auto at = [&](int x, int y) {
          return grey[std::size_t(y) * std::size_t(w) + std::size_t(x)];
        };
        value = LerpF(LerpF(at(x0, y0), at(x1, y0), tx), LerpF(at(x0, y1), at(x1, y1), tx), ty);
      } else {
        // About four hills across the terrain at the lowest octave.
        value = TerrainNoise(u * 4, v * 4, Seed, Octaves, Roughness);
      }
      float height = value * Size.y;
      if (IslandFalloff > 0) {
        // Round the island: 1 inside, sinking to 0 across the band before the edge.
        float du = u * 2 - 1, dv = v * 2 - 1;
        // Measured from the middle, so corners (about 1.41) are always at height 0. With a falloff
        // of 0.3, a point at 0.85 keeps half its height.
        float radial = std::sqrt(du * du + dv * dv);
        float band = std::clamp(IslandFalloff, 0.01f, 1.0f);
        float t = Clamp01((1 - radial) / band);
        height *= t * t * (3 - 2 * t);
      }
      // Runs after the falloff, so a flat keeps its height even near the shore. Where flats
      // overlap, the later one is blended over the earlier.
      for (const TerrainFlat& f : Flats) {
        float d = glm::length(Vec2{u * Size.x, v * Size.z} - f.Center);
        // With a radius of 10 the ground is level up to 10 metres, half blended at 14 and
        // untouched from 18.
        float blend = Clamp01((d - f.Radius) / std::max(0.01f, f.Radius * 0.8f));
        blend = blend * blend * (3 - 2 * blend);
        height = LerpF(f.Height, height, blend);
      }
      // Also cuts flats set higher than Size.y. The inner max keeps the clamp's limits in order if
      // Size.y is negative.
      cache.heights[std::size_t(j) * std::size_t(n) + std::size_t(i)] =
          std::clamp(height, 0.0f, std::max(0.0f, Size.y));
    }
  }
  return cache.heights;
}

float Terrain::SampleHeight(const Vec3& world) const {
  // Only the position is taken off; the object's rotation and scale play no part.
  Vec3 local = world - gameObject().Position();
  int n = Columns();
  if (Size.x <= 0 || Size.z <= 0 || local.x < 0 || local.z < 0 || local.x > Size.x ||
      local.z > Size.z)
    return 0;
  const auto& heights = Heights();
  float fx = local.x / Size.x * float(n - 1), fz = local.z / Size.z * float(n - 1);
  // On the far edge this picks the last cell with a fraction of 1, so i + 1 and j + 1 stay inside
  // the grid.
  int i = std::min(int(fx), n - 2), j = std::min(int(fz), n - 2);
  float tx = fx - float(i), tz = fz - float(j);
  auto at = [&](int a, int b) { return heights[std::size_t(b) * std::size_t(n) + std::size_t(a)]; };
  // The same two triangles per cell as the mesh (split along the diagonal).
  if (tx >= tz)
    return at(i, j) + (at(i + 1, j) - at(i, j)) * tx + (at(i + 1, j + 1) - at(i + 1, j)) * tz;
  // With corners 0, 1 (next x), 2 (next z) and 4, the point tx 0.25, tz 0.75 gives 0 + 1.5 + 0.5 =
  // 2, where bilinear blending would give 1.9375. Both formulas agree on the diagonal.
  return at(i, j) + (at(i, j + 1) - at(i, j)) * tz + (at(i + 1, j + 1) - at(i, j + 1)) * tx;
}

}  // namespace kelto
