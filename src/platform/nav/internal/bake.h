#pragma once
// Private to platform/nav: the bake's input, gathered on the main thread as plain values, and the
// tile builders that turn it into mesh tiles on worker threads. Nothing here reads a live object,
// so a bake may run on while the game goes on (and the world may even be torn down meanwhile).
#include <DetourNavMesh.h>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <thread>
#include <vector>

#include "platform/engine/math.h"
#include "platform/nav/navigation.h"
#include "platform/physics/shape_geometry.h"

namespace kelto::nav_detail {

// Bumped whenever the baking or the cache layout changes, so old cache files are not reused.
// Version 4: solids are sampled across each cell (kSolidSample), not at its centre alone.
inline constexpr uint32_t kCacheVersion = 4;
inline constexpr char kCacheMagic[4] = {'K', 'N', 'A', 'V'};
// The polygon flag of walkable ground; the queries include only it.
inline constexpr unsigned short kWalkFlag = 1;

struct CacheHeader {
  char magic[4];
  uint32_t version;
  uint64_t key;
  dtNavMeshParams params;
  int32_t tiles;
  int32_t polygons;
};

// One piece of static geometry, copied out of its collider.
struct BakeSource {
  bool walkable = false;
  bool solid = false;  // closed shape, filled column by column
  SolidShape shape;
  bool terrain = false;  // a heightfield: triangulated tile by tile
  Vec3 terrainCorner{0, 0, 0}, terrainSize{0, 0, 0};
  int terrainResolution = 0;
  std::vector<float> terrainHeights;
  std::vector<Vec3> vertices;  // meshes: world-space triangles
  std::vector<int> indices;
  Vec3 min{0, 0, 0}, max{0, 0, 0};

  TerrainGrid Terrain() const {
    return {terrainCorner, terrainSize, terrainResolution, terrainHeights};
  }
};

struct BakeInput {
  NavMeshSettings settings;
  std::vector<BakeSource> sources;
  Vec3 min{0, 0, 0}, max{0, 0, 0};
  int tilesX = 0, tilesZ = 0;
  float tileWorld = 0;
  dtNavMeshParams params{};
  uint64_t key = 0;
  std::filesystem::path cacheFile;
};

struct BuiltTile {
  int x = 0, z = 0;
  unsigned char* data = nullptr;  // dtAlloc'ed; the mesh takes it over
  int size = 0;
  int polygons = 0;
};

// The tiles of one bake, in tile order. Frees the data no mesh has taken over (a mesh that
// takes a tile clears its `data`).
struct BuiltTiles {
  std::vector<BuiltTile> tiles;
  int polygons = 0;
  bool cacheWriteFailed = false;

  BuiltTiles() = default;
  BuiltTiles(BuiltTiles&& other) noexcept;
  BuiltTiles& operator=(BuiltTiles&& other) noexcept;
  ~BuiltTiles();
};

// The worker threads a bake of `tiles` tiles uses: settings.threads, else one per core this
// process may run on (at most 8), never more than there are tiles.
int BakeThreads(const NavMeshSettings& settings, int tiles);

// Builds every tile of `in` on `threads` threads, the calling one among them, then writes the
// cache when the settings ask for it. Stops early, with no tiles, once `cancel` turns true.
BuiltTiles BuildTiles(const BakeInput& in, int threads, const std::atomic<bool>& cancel);

// BuildTiles on threads of its own, at a lower scheduling priority than the game's, so the main
// loop (and the connection it serves) keeps its core while the tiles are built.
class BackgroundBake {
 public:
  BackgroundBake(std::shared_ptr<const BakeInput> input, int threads);
  ~BackgroundBake();  // cancels and waits for the threads
  BackgroundBake(const BackgroundBake&) = delete;
  BackgroundBake& operator=(const BackgroundBake&) = delete;

  bool Finished() const { return finished.load(std::memory_order_acquire); }
  const BakeInput& Input() const { return *input; }
  // Waits for the end and hands over the tiles.
  BuiltTiles Take();

 private:
  std::shared_ptr<const BakeInput> input;
  std::atomic<bool> cancel{false};
  std::atomic<bool> finished{false};
  BuiltTiles result;
  std::thread runner;
};

}  // namespace kelto::nav_detail
