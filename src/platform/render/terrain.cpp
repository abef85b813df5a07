#include "platform/render/terrain.h"

#include <stb_image.h>

#include <algorithm>
#include <cmath>
#include <functional>

#include "platform/engine/content.h"
#include "platform/engine/game_object.h"
#include "platform/engine/log.h"
#include "platform/engine/world.h"

namespace kelto {

namespace {

uint32_t Hash(int x, int z, int seed) {
  uint32_t h = uint32_t(x) * 374761393u + uint32_t(z) * 668265263u + uint32_t(seed) * 2246822519u;
  h = (h ^ (h >> 13)) * 1274126177u;
  return h ^ (h >> 16);
}

float Lattice(int x, int z, int seed) {
  return float(Hash(x, z, seed) & 0xffffff) / float(0xffffff);
}

float Smooth(float t) {
  return t * t * (3 - 2 * t);
}

// Loads a grey image from content/assets/texture/NAME.*; empty on failure (reported).
std::vector<float> LoadGrey(const std::string& name, int& width, int& height) {
  World* world = World::CurrentOrNull();
  if (!world) return {};
  namespace fs = std::filesystem;
  fs::path folder = world->Content().Directory() / "assets" / "texture";
  std::error_code ec;
  for (auto& entry : fs::directory_iterator(folder, ec)) {
    if (entry.path().stem() != name) continue;
    int channels = 0;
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

float TerrainNoise(float x, float z, int seed, int octaves, float roughness) {
  float sum = 0, amplitude = 1, total = 0, frequency = 1;
  for (int o = 0; o < std::max(1, octaves); ++o) {
    float fx = x * frequency, fz = z * frequency;
    int ix = int(std::floor(fx)), iz = int(std::floor(fz));
    float tx = Smooth(fx - float(ix)), tz = Smooth(fz - float(iz));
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

void Terrain::Describe(TypeBuilder<Terrain>& type) {
  type.Field("Size", &Terrain::Size)
      .Field("Resolution", &Terrain::Resolution)
      .Field("Heightmap", &Terrain::Heightmap)
      .Field("Seed", &Terrain::Seed)
      .Field("Octaves", &Terrain::Octaves)
      .Field("Roughness", &Terrain::Roughness);
}

int Terrain::Columns() const {
  return std::clamp(Resolution, 2, 1025);
}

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
  return h | 1;  // never 0, the empty cache's key
}

uint64_t Terrain::Revision() const {
  return Key();
}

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
      cache.heights[std::size_t(j) * std::size_t(n) + std::size_t(i)] = value * Size.y;
    }
  }
  return cache.heights;
}

float Terrain::SampleHeight(const Vec3& world) const {
  Vec3 local = world - gameObject().Position();
  int n = Columns();
  if (Size.x <= 0 || Size.z <= 0 || local.x < 0 || local.z < 0 || local.x > Size.x ||
      local.z > Size.z)
    return 0;
  const auto& heights = Heights();
  float fx = local.x / Size.x * float(n - 1), fz = local.z / Size.z * float(n - 1);
  int i = std::min(int(fx), n - 2), j = std::min(int(fz), n - 2);
  float tx = fx - float(i), tz = fz - float(j);
  auto at = [&](int a, int b) { return heights[std::size_t(b) * std::size_t(n) + std::size_t(a)]; };
  // The same two triangles per cell as the mesh (split along the diagonal).
  if (tx >= tz)
    return at(i, j) + (at(i + 1, j) - at(i, j)) * tx + (at(i + 1, j + 1) - at(i + 1, j)) * tz;
  return at(i, j) + (at(i, j + 1) - at(i, j)) * tz + (at(i + 1, j + 1) - at(i, j + 1)) * tx;
}

}  // namespace kelto
