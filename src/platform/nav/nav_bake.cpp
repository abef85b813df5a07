/*
 * Builds Detour navigation tiles from copied geometry with Recast. BuildTiles shares tile numbers
 * among threads through an atomic counter, collects the results in tile order and can write them
 * to a cache file; BackgroundBake runs the same function on a low-priority thread. Within a tile,
 * geometry becomes voxel spans, then walkable regions, contours and finally polygons, with a
 * padded border so that neighbouring tiles meet. Tile data belongs to BuiltTiles, which frees
 * whatever pointers it still holds.
 */
#include <DetourAlloc.h>
#include <DetourNavMeshBuilder.h>
#include <Recast.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <utility>

#include "platform/nav/internal/bake.h"
#include "platform/physics/physics.h"

namespace kelto::nav_detail {

namespace fs = std::filesystem;

namespace {

// Metres between the samples of a cell that decide whether a solid shape fills its column.
constexpr float kSolidSample = 0.1f;
// How much further back than the game the background builders queue (Linux nice steps; the
// main loop keeps a core to itself whenever the two meet on one).
constexpr int kBackgroundNice = 10;

// Compares the ground plan only, since a tile spans the bake's full height. Boxes that merely
// touch count as overlapping.
bool Overlaps(const Vec3& aMin, const Vec3& aMax, const Vec3& bMin, const Vec3& bMax) {
  return aMin.x <= bMax.x && aMax.x >= bMin.x && aMin.z <= bMax.z && aMax.z >= bMin.z;
}

// Builds one tile's polygons; false when the tile has nothing walkable.
bool BuildTile(const BakeInput& in, int tx, int tz, BuiltTile& out) {
  const NavMeshSettings& s = in.settings;
  rcContext ctx(false);
  rcConfig cfg{};
  cfg.cs = s.cellSize;
  cfg.ch = s.cellHeight;
  cfg.walkableSlopeAngle = s.agentMaxSlope;
  // Rounding goes to the cautious side: height and radius up, climb down. A radius of 0.5 with 0.3
  // cells becomes 2 cells, and a climb of 0.4 with 0.15 cell height becomes 2 as well.
  cfg.walkableHeight = int(std::ceil(s.agentHeight / cfg.ch));
  cfg.walkableClimb = int(std::floor(s.agentClimb / cfg.ch));
  cfg.walkableRadius = int(std::ceil(s.agentRadius / cfg.cs));
  cfg.maxEdgeLen = int(12 / cfg.cs);
  cfg.maxSimplificationError = 1.3f;
  // Counted in cells, so the real area shrinks with the cell size. Isolated regions under 64 cells
  // are dropped, and those under 400 are merged into a neighbour where possible.
  cfg.minRegionArea = 8 * 8;
  cfg.mergeRegionArea = 20 * 20;
  // The most vertices Detour accepts in one polygon.
  cfg.maxVertsPerPoly = 6;
  cfg.tileSize = s.tileSize;
  // The padding lets erosion and filtering near the edge see the geometry next door; without it,
  // each tile would treat its own edge as the end of the ground. A radius of 2 cells gives a
  // border of 5, so a 64-cell tile is built on a 74-cell grid.
  cfg.borderSize = cfg.walkableRadius + 3;
  cfg.width = cfg.height = cfg.tileSize + cfg.borderSize * 2;
  cfg.detailSampleDist = cfg.cs * 6;
  cfg.detailSampleMaxError = cfg.ch;
  cfg.bmin[0] = in.min.x + float(tx) * in.tileWorld - float(cfg.borderSize) * cfg.cs;
  cfg.bmin[1] = in.min.y;
  cfg.bmin[2] = in.min.z + float(tz) * in.tileWorld - float(cfg.borderSize) * cfg.cs;
  cfg.bmax[0] = in.min.x + float(tx + 1) * in.tileWorld + float(cfg.borderSize) * cfg.cs;
  cfg.bmax[1] = in.max.y;
  cfg.bmax[2] = in.min.z + float(tz + 1) * in.tileWorld + float(cfg.borderSize) * cfg.cs;
  Vec3 tileMin(cfg.bmin[0], cfg.bmin[1], cfg.bmin[2]),
      tileMax(cfg.bmax[0], cfg.bmax[1], cfg.bmax[2]);

  // Releases the intermediate results on every way out; Recast's free functions accept null for
  // the stages not reached.
  struct Freer {
    rcHeightfield* hf = nullptr;
    rcCompactHeightfield* chf = nullptr;
    rcContourSet* cset = nullptr;
    rcPolyMesh* pmesh = nullptr;
    rcPolyMeshDetail* dmesh = nullptr;
    ~Freer() {
      rcFreeHeightField(hf);
      rcFreeCompactHeightfield(chf);
      rcFreeContourSet(cset);
      rcFreePolyMesh(pmesh);
      rcFreePolyMeshDetail(dmesh);
    }
  } m;
  m.hf = rcAllocHeightfield();
  if (!m.hf ||
      !rcCreateHeightfield(&ctx, *m.hf, cfg.width, cfg.height, cfg.bmin, cfg.bmax, cfg.cs, cfg.ch))
    return false;

  bool any = false;
  std::vector<Vec3> vertices;
  std::vector<int> indices;
  std::vector<unsigned char> areas;
  for (const BakeSource& src : in.sources) {
    if (!Overlaps(src.min, src.max, tileMin, tileMax)) continue;
    if (src.solid) {
      // Fill the columns the shape covers, so solids are never hollow inside.
      int x0 = std::max(0, int(std::floor((src.min.x - cfg.bmin[0]) / cfg.cs)));
      // Kept inside the padded grid, since a shape can extend well past the tile.
      int x1 = std::min(cfg.width - 1, int(std::floor((src.max.x - cfg.bmin[0]) / cfg.cs)));
      int z0 = std::max(0, int(std::floor((src.min.z - cfg.bmin[2]) / cfg.cs)));
      int z1 = std::min(cfg.height - 1, int(std::floor((src.max.z - cfg.bmin[2]) / cfg.cs)));
      // Solids that are not walkable are still filled in, so they block the way and take up
      // headroom. No slope test is made for solids.
      unsigned char area = src.walkable ? RC_WALKABLE_AREA : RC_NULL_AREA;
      // A column is filled where the shape reaches into any part of the cell: the cell is
      // sampled every kSolidSample metres, so a wall thinner than a cell is never slipped through.
      int samples = std::max(1, int(std::ceil(cfg.cs / kSolidSample)));
      for (int z = z0; z <= z1; ++z)
        for (int x = x0; x <= x1; ++x) {
          // The column runs from the lowest to the highest hit among the samples. With 0.25 m
          // cells there are three per side, nine in all.
          float lo = kInfinity, hi = -kInfinity;
          for (int sz = 0; sz < samples; ++sz)
            for (int sx = 0; sx < samples; ++sx) {
              // The half step centres each sample in its part of the cell, so none falls on the
              // border shared with the next one.
              float cx = cfg.bmin[0] + (float(x) + (float(sx) + 0.5f) / float(samples)) * cfg.cs;
              float cz = cfg.bmin[2] + (float(z) + (float(sz) + 0.5f) / float(samples)) * cfg.cs;
              float l, h;
              if (!src.shape.VerticalSpan(cx, cz, l, h)) continue;
              lo = std::min(lo, l);
              hi = std::max(hi, h);
            }
          // No sample hit the shape, so the limits still have their inverted starting values.
          if (lo > hi) continue;
          // The bottom rounds down and the top up, with at least one step between them, so even a
          // flat shape leaves a span. For 0.5 to 1.1 m above the tile's floor at 0.2 m per step,
          // the span is 2 to 6.
          int smin =
              std::clamp(int(std::floor((lo - cfg.bmin[1]) / cfg.ch)), 0, RC_SPAN_MAX_HEIGHT - 1);
          int smax =
              std::clamp(int(std::ceil((hi - cfg.bmin[1]) / cfg.ch)), smin + 1, RC_SPAN_MAX_HEIGHT);
          rcAddSpan(&ctx, *m.hf, x, z, (unsigned short)smin, (unsigned short)smax, area,
                    cfg.walkableClimb);
          any = true;
        }
      continue;
    }
    vertices.clear();
    indices.clear();
    if (src.terrain) {
      src.Terrain().AppendTrianglesIn(tileMin, tileMax, vertices, indices);
    } else {
      // Only the triangles that reach into the tile.
      vertices = src.vertices;
      // All the vertices are copied, even unused ones, so that the source's indices stay valid.
      for (std::size_t t = 0; t + 2 < src.indices.size(); t += 3) {
        const Vec3 &a = src.vertices[src.indices[t]], &b = src.vertices[src.indices[t + 1]],
                   &c = src.vertices[src.indices[t + 2]];
        if (Overlaps(glm::min(a, glm::min(b, c)), glm::max(a, glm::max(b, c)), tileMin, tileMax))
          indices.insert(indices.end(), {src.indices[t], src.indices[t + 1], src.indices[t + 2]});
      }
    }
    int triangles = int(indices.size() / 3);
    // Also protects the access to the first vertex below, which needs a non-empty list.
    if (triangles == 0) continue;
    // Everything starts unwalkable, and only gentle slopes of walkable sources are marked. The
    // rest is still rasterized as an obstacle.
    areas.assign(triangles, RC_NULL_AREA);
    if (src.walkable)
      rcMarkWalkableTriangles(&ctx, cfg.walkableSlopeAngle, &vertices[0].x, int(vertices.size()),
                              indices.data(), triangles, areas.data());
    rcRasterizeTriangles(&ctx, &vertices[0].x, int(vertices.size()), indices.data(), areas.data(),
                         triangles, *m.hf, cfg.walkableClimb);
    any = true;
  }
  // An empty tile is a normal outcome, and the caller simply leaves it out.
  if (!any) return false;

  // The order matters: this makes obstacles low enough to step over walkable, and the next two
  // then take walkability away at ledges and where headroom is too low.
  rcFilterLowHangingWalkableObstacles(&ctx, cfg.walkableClimb, *m.hf);
  rcFilterLedgeSpans(&ctx, cfg.walkableHeight, cfg.walkableClimb, *m.hf);
  rcFilterWalkableLowHeightSpans(&ctx, cfg.walkableHeight, *m.hf);
  m.chf = rcAllocCompactHeightfield();
  if (!m.chf ||
      !rcBuildCompactHeightfield(&ctx, cfg.walkableHeight, cfg.walkableClimb, *m.hf, *m.chf))
    return false;
  // The spans are no longer needed and can be large. Clearing the pointer keeps Freer from
  // releasing them a second time.
  rcFreeHeightField(m.hf);
  m.hf = nullptr;
  // Pulls the walkable area back from walls by the agent's radius, so an agent's centre may go
  // right up to the mesh's edge.
  if (!rcErodeWalkableArea(&ctx, cfg.walkableRadius, *m.chf)) return false;
  // The region builder reads these distances, so this has to come first.
  if (!rcBuildDistanceField(&ctx, *m.chf)) return false;
  // Passing the border size keeps the padding from becoming polygons that would overlap the
  // neighbouring tiles.
  if (!rcBuildRegions(&ctx, *m.chf, cfg.borderSize, cfg.minRegionArea, cfg.mergeRegionArea))
    return false;
  m.cset = rcAllocContourSet();
  if (!m.cset ||
      !rcBuildContours(&ctx, *m.chf, cfg.maxSimplificationError, cfg.maxEdgeLen, *m.cset))
    return false;
  if (m.cset->nconts == 0) return false;
  m.pmesh = rcAllocPolyMesh();
  if (!m.pmesh || !rcBuildPolyMesh(&ctx, *m.cset, cfg.maxVertsPerPoly, *m.pmesh)) return false;
  m.dmesh = rcAllocPolyMeshDetail();
  if (!m.dmesh || !rcBuildPolyMeshDetail(&ctx, *m.pmesh, *m.chf, cfg.detailSampleDist,
                                         cfg.detailSampleMaxError, *m.dmesh))
    return false;
  // Vertex indices are 16 bits wide and 0xffff is reserved, so a larger tile can't be represented.
  if (m.pmesh->npolys == 0 || m.pmesh->nverts >= 0xffff) return false;
  // Every polygon needs a flag, or the default query filter rejects it.
  for (int i = 0; i < m.pmesh->npolys; ++i) {
    // Set before the area is changed below, because that overwrites the value tested here.
    m.pmesh->flags[i] = m.pmesh->areas[i] == RC_WALKABLE_AREA ? kWalkFlag : 0;
    if (m.pmesh->areas[i] == RC_WALKABLE_AREA) m.pmesh->areas[i] = 0;
  }

  dtNavMeshCreateParams params{};
  params.verts = m.pmesh->verts;
  params.vertCount = m.pmesh->nverts;
  params.polys = m.pmesh->polys;
  params.polyAreas = m.pmesh->areas;
  params.polyFlags = m.pmesh->flags;
  params.polyCount = m.pmesh->npolys;
  params.nvp = m.pmesh->nvp;
  params.detailMeshes = m.dmesh->meshes;
  params.detailVerts = m.dmesh->verts;
  params.detailVertsCount = m.dmesh->nverts;
  params.detailTris = m.dmesh->tris;
  params.detailTriCount = m.dmesh->ntris;
  // In world units, unlike the cell counts that Recast was given above.
  params.walkableHeight = s.agentHeight;
  params.walkableRadius = s.agentRadius;
  params.walkableClimb = s.agentClimb;
  params.tileX = tx;
  // Detour's second tile axis runs along z.
  params.tileY = tz;
  params.tileLayer = 0;
  // The polygon mesh's bounds already exclude the border, whereas those in cfg are padded.
  std::copy(m.pmesh->bmin, m.pmesh->bmin + 3, params.bmin);
  std::copy(m.pmesh->bmax, m.pmesh->bmax + 3, params.bmax);
  params.cs = cfg.cs;
  params.ch = cfg.ch;
  params.buildBvTree = true;
  unsigned char* data = nullptr;
  int size = 0;
  if (!dtCreateNavMeshData(&params, &data, &size)) return false;
  // Ownership of the data passes to the caller, which must release it with dtFree or give it to a
  // mesh.
  out = {tx, tz, data, size, m.pmesh->npolys};
  return true;
}

bool WriteCache(const fs::path& file, uint64_t key, const dtNavMeshParams& params,
                const std::vector<BuiltTile>& tiles, int polygons) {
  std::error_code ec;
  // An error here is not checked, because opening the file below then fails too.
  fs::create_directories(file.parent_path(), ec);
  // Written beside the target and renamed at the end, so a reader never finds a half-written cache
  // under the final name.
  fs::path temp = file;
  temp += ".tmp";
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    CacheHeader header{};
    std::memcpy(header.magic, kCacheMagic, 4);
    header.version = kCacheVersion;
    header.key = key;
    header.params = params;
    header.tiles = int32_t(tiles.size());
    header.polygons = polygons;
    out.write(reinterpret_cast<const char*>(&header), sizeof header);
    // Each tile is its byte count followed by its data, in the order given.
    for (const BuiltTile& t : tiles) {
      int32_t size = t.size;
      out.write(reinterpret_cast<const char*>(&size), sizeof size);
      out.write(reinterpret_cast<const char*>(t.data), t.size);
    }
    if (!out) return false;
  }
  fs::rename(temp, file, ec);
  return !ec;
}

// Cores this process may run on (a pinned run gets fewer than the machine has).
int UsableCores() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
  // The standard allows zero here when the count is unknown.
  return std::max(1, int(std::thread::hardware_concurrency()));
}

}  // namespace

// Emptying the source leaves each data pointer with one owner, so it is freed once.
BuiltTiles::BuiltTiles(BuiltTiles&& other) noexcept
    : tiles(std::exchange(other.tiles, {})),
      polygons(other.polygons),
      cacheWriteFailed(other.cacheWriteFailed) {}

BuiltTiles& BuiltTiles::operator=(BuiltTiles&& other) noexcept {
  if (this != &other) {
    // The tiles held so far would leak if they were overwritten; the self-assignment check keeps
    // them from being freed while still needed.
    for (BuiltTile& t : tiles) dtFree(t.data);
    tiles = std::exchange(other.tiles, {});
    polygons = other.polygons;
    cacheWriteFailed = other.cacheWriteFailed;
  }
  return *this;
}

BuiltTiles::~BuiltTiles() {
  for (BuiltTile& t : tiles) dtFree(t.data);
}

int BakeThreads(const NavMeshSettings& settings, int tiles) {
  // The limit of 8 applies only to the automatic choice. With 12 usable cores and 5 tiles, the
  // result is 5.
  int threads = settings.threads > 0 ? settings.threads : std::clamp(UsableCores(), 1, 8);
  return std::max(1, std::min(threads, tiles));
}

BuiltTiles BuildTiles(const BakeInput& in, int threads, const std::atomic<bool>& cancel) {
  int count = in.tilesX * in.tilesZ;
  // Each tile has its own slot, so workers can store results without a lock.
  std::vector<BuiltTile> built(count);
  // Not vector<bool>, whose packed bits would make writes to neighbouring tiles race.
  std::vector<char> ok(count, 0);
  std::atomic<int> next{0};
  auto work = [&] {
    for (int i = next++; i < count && !cancel.load(std::memory_order_relaxed); i = next++)
      ok[i] = BuildTile(in, i % in.tilesX, i / in.tilesX, built[i]) ? 1 : 0;
  };
  std::vector<std::thread> pool;
  // Starts at 1 because the calling thread works as well.
  for (int t = 1; t < threads; ++t) pool.emplace_back(work);
  work();
  for (auto& t : pool) t.join();
  BuiltTiles result;
  // Collected by index, so the order doesn't depend on which thread finished first.
  for (int i = 0; i < count; ++i)
    if (ok[i]) result.tiles.push_back(built[i]);
  if (cancel) return result;  // frees what was built
  for (const BuiltTile& t : result.tiles) result.polygons += t.polygons;
  // A cancelled bake has returned by now, so a partial set of tiles is not cached.
  if (in.settings.useCache && !result.tiles.empty())
    result.cacheWriteFailed =
        !WriteCache(in.cacheFile, in.key, in.params, result.tiles, result.polygons);
  return result;
}

BackgroundBake::BackgroundBake(std::shared_ptr<const BakeInput> in, int threads)
    : input(std::move(in)) {
  runner = std::thread([this, threads] {
    // Linux keeps a nice value per thread, and threads made from here inherit it.
    setpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)), kBackgroundNice);
    result = BuildTiles(*input, threads, cancel);
    // Pairs with the acquire in Finished: a thread that sees true also sees the completed result.
    finished.store(true, std::memory_order_release);
  });
}

BackgroundBake::~BackgroundBake() {
  // Set before joining, so the wait lasts only for the tiles in progress. The thread uses this
  // object's members and must end before they are destroyed.
  cancel = true;
  if (runner.joinable()) runner.join();
}

BuiltTiles BackgroundBake::Take() {
  // Joining makes the result complete whether or not Finished was asked first. A second call finds
  // no tiles left.
  if (runner.joinable()) runner.join();
  return std::move(result);
}

}  // namespace kelto::nav_detail
