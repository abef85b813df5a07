#include "platform/nav/navigation.h"

#include <DetourAlloc.h>
#include <DetourNavMeshBuilder.h>
#include <Recast.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <thread>

#include "platform/engine/log.h"
#include "platform/engine/strings.h"
#include "platform/nav/internal/backend.h"
#include "platform/physics/collider.h"
#include "platform/physics/physics.h"
#include "platform/physics/rigid_body.h"

namespace kelto {

namespace fs = std::filesystem;

namespace {

// Bumped whenever the baking or the cache layout changes, so old cache files are not reused.
// Version 4: solids are sampled across each cell (kSolidSample), not at its centre alone.
constexpr uint32_t kCacheVersion = 4;
// Metres between the samples of a cell that decide whether a solid shape fills its column.
constexpr float kSolidSample = 0.1f;
constexpr char kCacheMagic[4] = {'K', 'N', 'A', 'V'};
constexpr unsigned short kWalkFlag = 1;

class Hasher {
 public:
  template <class T>
  Hasher& Add(const T& value) {
    static_assert(std::is_trivially_copyable_v<T>);
    const auto* p = reinterpret_cast<const unsigned char*>(&value);
    for (std::size_t i = 0; i < sizeof(T); ++i) state = (state ^ p[i]) * 1099511628211ull;
    return *this;
  }
  uint64_t Value() const { return state; }

 private:
  uint64_t state = 14695981039346656037ull;
};

// One piece of static geometry, gathered on the main thread and read by the tile builders.
struct Source {
  const Collider* collider = nullptr;
  bool walkable = false;
  bool solid = false;  // closed shape, filled column by column
  const TerrainCollider* terrain = nullptr;
  std::vector<Vec3> vertices;  // meshes: world-space triangles
  std::vector<int> indices;
  Vec3 min{0}, max{0};
};

struct BakeInput {
  NavMeshSettings settings;
  std::vector<Source> sources;
  Vec3 min{0}, max{0};
  int tilesX = 0, tilesZ = 0;
  float tileWorld = 0;
};

struct BuiltTile {
  int x = 0, z = 0;
  unsigned char* data = nullptr;  // dtAlloc'ed; the mesh takes it over
  int size = 0;
  int polygons = 0;
};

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
  cfg.walkableHeight = int(std::ceil(s.agentHeight / cfg.ch));
  cfg.walkableClimb = int(std::floor(s.agentClimb / cfg.ch));
  cfg.walkableRadius = int(std::ceil(s.agentRadius / cfg.cs));
  cfg.maxEdgeLen = int(12 / cfg.cs);
  cfg.maxSimplificationError = 1.3f;
  cfg.minRegionArea = 8 * 8;
  cfg.mergeRegionArea = 20 * 20;
  cfg.maxVertsPerPoly = 6;
  cfg.tileSize = s.tileSize;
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
  for (const Source& src : in.sources) {
    if (!Overlaps(src.min, src.max, tileMin, tileMax)) continue;
    if (src.solid) {
      // Fill the columns the shape covers, so solids are never hollow inside.
      int x0 = std::max(0, int(std::floor((src.min.x - cfg.bmin[0]) / cfg.cs)));
      int x1 = std::min(cfg.width - 1, int(std::floor((src.max.x - cfg.bmin[0]) / cfg.cs)));
      int z0 = std::max(0, int(std::floor((src.min.z - cfg.bmin[2]) / cfg.cs)));
      int z1 = std::min(cfg.height - 1, int(std::floor((src.max.z - cfg.bmin[2]) / cfg.cs)));
      unsigned char area = src.walkable ? RC_WALKABLE_AREA : RC_NULL_AREA;
      // A column is filled where the shape reaches into any part of the cell: the cell is
      // sampled every kSolidSample metres, so a wall thinner than a cell is never slipped through.
      int samples = std::max(1, int(std::ceil(cfg.cs / kSolidSample)));
      for (int z = z0; z <= z1; ++z)
        for (int x = x0; x <= x1; ++x) {
          float lo = kInfinity, hi = -kInfinity;
          for (int sz = 0; sz < samples; ++sz)
            for (int sx = 0; sx < samples; ++sx) {
              float cx = cfg.bmin[0] + (float(x) + (float(sx) + 0.5f) / float(samples)) * cfg.cs;
              float cz = cfg.bmin[2] + (float(z) + (float(sz) + 0.5f) / float(samples)) * cfg.cs;
              float l, h;
              if (!src.collider->VerticalSpan(cx, cz, l, h)) continue;
              lo = std::min(lo, l);
              hi = std::max(hi, h);
            }
          if (lo > hi) continue;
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
      src.terrain->AppendTrianglesIn(tileMin, tileMax, vertices, indices);
    } else {
      // Only the triangles that reach into the tile.
      vertices = src.vertices;
      for (std::size_t t = 0; t + 2 < src.indices.size(); t += 3) {
        const Vec3 &a = src.vertices[src.indices[t]], &b = src.vertices[src.indices[t + 1]],
                   &c = src.vertices[src.indices[t + 2]];
        if (Overlaps(glm::min(a, glm::min(b, c)), glm::max(a, glm::max(b, c)), tileMin, tileMax))
          indices.insert(indices.end(), {src.indices[t], src.indices[t + 1], src.indices[t + 2]});
      }
    }
    int triangles = int(indices.size() / 3);
    if (triangles == 0) continue;
    areas.assign(triangles, RC_NULL_AREA);
    if (src.walkable)
      rcMarkWalkableTriangles(&ctx, cfg.walkableSlopeAngle, &vertices[0].x, int(vertices.size()),
                              indices.data(), triangles, areas.data());
    rcRasterizeTriangles(&ctx, &vertices[0].x, int(vertices.size()), indices.data(), areas.data(),
                         triangles, *m.hf, cfg.walkableClimb);
    any = true;
  }
  if (!any) return false;

  rcFilterLowHangingWalkableObstacles(&ctx, cfg.walkableClimb, *m.hf);
  rcFilterLedgeSpans(&ctx, cfg.walkableHeight, cfg.walkableClimb, *m.hf);
  rcFilterWalkableLowHeightSpans(&ctx, cfg.walkableHeight, *m.hf);
  m.chf = rcAllocCompactHeightfield();
  if (!m.chf ||
      !rcBuildCompactHeightfield(&ctx, cfg.walkableHeight, cfg.walkableClimb, *m.hf, *m.chf))
    return false;
  rcFreeHeightField(m.hf);
  m.hf = nullptr;
  if (!rcErodeWalkableArea(&ctx, cfg.walkableRadius, *m.chf)) return false;
  if (!rcBuildDistanceField(&ctx, *m.chf)) return false;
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
  if (m.pmesh->npolys == 0 || m.pmesh->nverts >= 0xffff) return false;
  // Every polygon needs a flag, or the default query filter rejects it.
  for (int i = 0; i < m.pmesh->npolys; ++i) {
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
  params.walkableHeight = s.agentHeight;
  params.walkableRadius = s.agentRadius;
  params.walkableClimb = s.agentClimb;
  params.tileX = tx;
  params.tileY = tz;
  params.tileLayer = 0;
  std::copy(m.pmesh->bmin, m.pmesh->bmin + 3, params.bmin);
  std::copy(m.pmesh->bmax, m.pmesh->bmax + 3, params.bmax);
  params.cs = cfg.cs;
  params.ch = cfg.ch;
  params.buildBvTree = true;
  unsigned char* data = nullptr;
  int size = 0;
  if (!dtCreateNavMeshData(&params, &data, &size)) return false;
  out = {tx, tz, data, size, m.pmesh->npolys};
  return true;
}

bool CheckSettings(const NavMeshSettings& s) {
  return std::isfinite(s.agentRadius) && s.agentRadius > 0 && std::isfinite(s.agentHeight) &&
         s.agentHeight > 0 && std::isfinite(s.agentClimb) && s.agentClimb >= 0 &&
         std::isfinite(s.agentMaxSlope) && s.agentMaxSlope > 0 && s.agentMaxSlope < 90 &&
         std::isfinite(s.cellSize) && s.cellSize >= 0.05f && std::isfinite(s.cellHeight) &&
         s.cellHeight >= 0.02f && s.tileSize >= 16 && s.tileSize <= 1024 && s.maxAgents > 0;
}

uint64_t SettingsHash(const NavMeshSettings& s) {
  return Hasher()
      .Add(s.agentRadius)
      .Add(s.agentHeight)
      .Add(s.agentClimb)
      .Add(s.agentMaxSlope)
      .Add(s.cellSize)
      .Add(s.cellHeight)
      .Add(s.tileSize)
      .Value();
}

struct CacheHeader {
  char magic[4];
  uint32_t version;
  uint64_t key;
  dtNavMeshParams params;
  int32_t tiles;
  int32_t polygons;
};

bool WriteCache(const fs::path& file, uint64_t key, const dtNavMeshParams& params,
                const std::vector<BuiltTile>& tiles, int polygons) {
  std::error_code ec;
  fs::create_directories(file.parent_path(), ec);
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

}  // namespace

// --- NavPath ---

float NavPath::Length() const {
  float total = 0;
  for (std::size_t i = 1; i < corners.size(); ++i) total += Distance(corners[i - 1], corners[i]);
  return total;
}

// --- the service ---

NavigationWorld::Impl::~Impl() {
  Release();
}

void NavigationWorld::Impl::Release() {
  for (NavMeshAgent* a : agents) a->crowdIndex = -1;
  dtFreeCrowd(crowd);
  dtFreeNavMeshQuery(query);
  dtFreeNavMesh(mesh);
  crowd = nullptr;
  query = nullptr;
  mesh = nullptr;
}

NavigationWorld::NavigationWorld() : impl(std::make_unique<Impl>()) {
  impl->owner = this;
  impl->filter.setIncludeFlags(kWalkFlag);
  impl->filter.setExcludeFlags(0);
}

NavigationWorld::~NavigationWorld() = default;

NavigationWorld& NavigationWorld::Of(World& world) {
  if (auto* existing = world.FindLocal<NavigationWorld>()) return *existing;
  NavigationWorld& nav = world.Local<NavigationWorld>();
  nav.impl->world = &world;
  return nav;
}

fs::path NavigationWorld::DefaultCacheDirectory() {
  if (const char* home = std::getenv("KELTO_HOME"); home && *home)
    return fs::path(home) / "navmesh";
  if (const char* xdg = std::getenv("XDG_CACHE_HOME"); xdg && *xdg)
    return fs::path(xdg) / "kelto" / "navmesh";
  if (const char* home = std::getenv("HOME"); home && *home)
    return fs::path(home) / ".cache" / "kelto" / "navmesh";
  return fs::temp_directory_path() / "kelto" / "navmesh";
}

void NavigationWorld::WarnOnce(std::string_view key, std::string_view text) const {
  if (impl->warned.insert(std::string(key)).second) Log::Warning(text);
}

bool NavigationWorld::HasMesh() const {
  return impl->mesh != nullptr;
}

const NavBakeReport& NavigationWorld::LastBake() const {
  return impl->last;
}

const NavMeshSettings& NavigationWorld::Settings() const {
  return impl->settings;
}

NavBakeReport NavigationWorld::Bake(const NavMeshSettings& settings) {
  auto started = std::chrono::steady_clock::now();
  NavBakeReport report;
  if (!CheckSettings(settings)) {
    Log::Error(
        "[Navigation] Bake settings are out of range (agent sizes and cells must be "
        "positive and finite, slope below 90, tile size 16..1024); nothing was baked.");
    impl->last = report;
    return report;
  }
  World& world = impl->world ? *impl->world : World::Current();
  BakeInput in;
  in.settings = settings;

  // Gather the static geometry and its key.
  std::vector<uint64_t> parts;
  bool anyWalkable = false;
  in.min = Vec3(kInfinity);
  in.max = Vec3(-kInfinity);
  for (Collider* c : world.FindObjectsOfType<Collider>()) {
    if (!c->Enabled() || c->IsTrigger || c->Kind() == ShapeKind::Controller) continue;
    if (c->gameObject().GetComponentInParent<RigidBody>()) continue;
    Source src;
    src.collider = c;
    src.walkable = c->Walkable;
    c->WorldBounds(src.min, src.max);
    if (!IsFinite(src.min) || !IsFinite(src.max)) continue;
    switch (c->Kind()) {
      case ShapeKind::Box:
      case ShapeKind::Sphere:
      case ShapeKind::Capsule: src.solid = true; break;
      case ShapeKind::Terrain: src.terrain = static_cast<const TerrainCollider*>(c); break;
      default: c->AppendTriangles(src.vertices, src.indices); break;
    }
    anyWalkable = anyWalkable || src.walkable;
    in.min = glm::min(in.min, src.min);
    in.max = glm::max(in.max, src.max);
    const GameObject& go = c->gameObject();
    parts.push_back(Hasher()
                        .Add(int(c->Kind()))
                        .Add(c->ContentHash())
                        .Add(go.Position())
                        .Add(go.Rotation())
                        .Add(src.walkable)
                        .Value());
    in.sources.push_back(std::move(src));
  }
  if (!anyWalkable) {
    WarnOnce("nothing-walkable",
             "[Navigation] No collider is marked Walkable; there is no "
             "navigation mesh.");
    impl->Release();
    impl->last = report;
    return report;
  }
  std::sort(parts.begin(), parts.end());
  Hasher keyHash;
  keyHash.Add(kCacheVersion).Add(SettingsHash(settings));
  for (uint64_t p : parts) keyHash.Add(p);
  report.key = keyHash.Value();
  in.min.y -= 1;
  in.max.y += settings.agentHeight + 1;
  in.tileWorld = float(settings.tileSize) * settings.cellSize;
  in.tilesX = std::max(1, int(std::ceil((in.max.x - in.min.x) / in.tileWorld)));
  in.tilesZ = std::max(1, int(std::ceil((in.max.z - in.min.z) / in.tileWorld)));
  int tileBits = 0;
  while ((1 << tileBits) < in.tilesX * in.tilesZ) ++tileBits;
  if (tileBits > 14) {
    Log::Error(Cat("[Navigation] The level needs ", in.tilesX * in.tilesZ,
                   " tiles; raise the tile or cell size."));
    impl->last = report;
    return report;
  }

  dtNavMeshParams params{};
  params.orig[0] = in.min.x;
  params.orig[1] = in.min.y;
  params.orig[2] = in.min.z;
  params.tileWidth = params.tileHeight = in.tileWorld;
  params.maxTiles = 1 << tileBits;
  params.maxPolys = 1 << std::min(22 - tileBits, 14);

  fs::path dir =
      settings.cacheDirectory.empty() ? DefaultCacheDirectory() : settings.cacheDirectory;
  char name[32];
  std::snprintf(name, sizeof name, "%016llx.navmesh", static_cast<unsigned long long>(report.key));
  report.cacheFile = dir / name;

  impl->Release();
  impl->settings = settings;
  impl->mesh = dtAllocNavMesh();
  bool loaded = false;
  if (settings.useCache) {
    std::error_code ec;
    if (fs::exists(report.cacheFile, ec)) {
      std::ifstream file(report.cacheFile, std::ios::binary);
      CacheHeader header{};
      bool ok = bool(file.read(reinterpret_cast<char*>(&header), sizeof header)) &&
                std::memcmp(header.magic, kCacheMagic, 4) == 0 && header.version == kCacheVersion &&
                header.key == report.key && header.tiles >= 0 &&
                header.tiles <= header.params.maxTiles &&
                dtStatusSucceed(impl->mesh->init(&header.params));
      for (int i = 0; ok && i < header.tiles; ++i) {
        int32_t size = 0;
        ok = bool(file.read(reinterpret_cast<char*>(&size), sizeof size)) && size > 0 &&
             size < (256 << 20);
        if (!ok) break;
        auto* data = static_cast<unsigned char*>(dtAlloc(size, DT_ALLOC_PERM));
        ok = data && bool(file.read(reinterpret_cast<char*>(data), size)) &&
             dtStatusSucceed(impl->mesh->addTile(data, size, DT_TILE_FREE_DATA, 0, nullptr));
        if (!ok && data) dtFree(data);
      }
      if (ok) {
        loaded = true;
        report.fromCache = true;
        report.tiles = header.tiles;
        report.polygons = header.polygons;
      } else {
        WarnOnce(Cat("cache-bad:", report.cacheFile.string()),
                 Cat("[Navigation] The cached mesh ", report.cacheFile.string(),
                     " cannot be read; it is rebuilt."));
        dtFreeNavMesh(impl->mesh);
        impl->mesh = dtAllocNavMesh();
      }
    }
  }

  if (!loaded) {
    if (!dtStatusSucceed(impl->mesh->init(&params))) {
      Log::Error("[Navigation] The navigation mesh could not be set up.");
      impl->Release();
      impl->last = report;
      return report;
    }
    int count = in.tilesX * in.tilesZ;
    std::vector<BuiltTile> built(count);
    std::vector<char> ok(count, 0);
    std::atomic<int> next{0};
    int threads = settings.threads > 0 ? settings.threads
                                       : std::clamp(int(std::thread::hardware_concurrency()), 1, 8);
    threads = std::min(threads, count);
    auto work = [&] {
      for (int i = next++; i < count; i = next++)
        ok[i] = BuildTile(in, i % in.tilesX, i / in.tilesX, built[i]) ? 1 : 0;
    };
    std::vector<std::thread> pool;
    for (int t = 1; t < threads; ++t) pool.emplace_back(work);
    work();
    for (auto& t : pool) t.join();
    std::vector<BuiltTile> tiles;
    for (int i = 0; i < count; ++i)
      if (ok[i]) tiles.push_back(built[i]);
    for (const BuiltTile& t : tiles) report.polygons += t.polygons;
    report.tiles = int(tiles.size());
    if (settings.useCache && !tiles.empty() &&
        !WriteCache(report.cacheFile, report.key, params, tiles, report.polygons))
      WarnOnce(Cat("cache-write:", dir.string()),
               Cat("[Navigation] Cannot write the navigation cache in ", dir.string(),
                   "; the next load bakes again."));
    for (const BuiltTile& t : tiles)
      if (!dtStatusSucceed(impl->mesh->addTile(t.data, t.size, DT_TILE_FREE_DATA, 0, nullptr)))
        dtFree(t.data);
  }

  if (report.tiles == 0) {
    WarnOnce("empty-mesh",
             "[Navigation] The walkable geometry gave no navigation mesh (too "
             "small or too steep for the agent?).");
    impl->Release();
    impl->last = report;
    return report;
  }
  impl->query = dtAllocNavMeshQuery();
  impl->query->init(impl->mesh, 4096);
  impl->crowd = dtAllocCrowd();
  impl->crowd->init(settings.maxAgents, std::max(2.0f, settings.agentRadius * 4), impl->mesh);
  // One avoidance setting per band of priorities: important agents (low numbers) hold their line,
  // unimportant ones weigh collisions more and give way.
  for (int band = 0; band < DT_CROWD_MAX_OBSTAVOIDANCE_PARAMS; ++band) {
    dtObstacleAvoidanceParams p = *impl->crowd->getObstacleAvoidanceParams(0);
    p.velBias = 0.5f;
    p.adaptiveDivs = 5;
    p.adaptiveRings = 2;
    p.adaptiveDepth = 2;
    p.weightToi = 0.5f + 2.5f * float(band) / (DT_CROWD_MAX_OBSTAVOIDANCE_PARAMS - 1);
    p.weightSide = 0.5f + 0.5f * float(band) / (DT_CROWD_MAX_OBSTAVOIDANCE_PARAMS - 1);
    impl->crowd->setObstacleAvoidanceParams(band, &p);
  }
  report.ok = true;
  report.seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  impl->last = report;
  for (NavMeshAgent* a : impl->agents) impl->Place(*a);
  return report;
}

dtPolyRef NavigationWorld::Impl::Nearest(const Vec3& point, const Vec3& extents,
                                         Vec3& onMesh) const {
  if (!query || !IsFinite(point)) return 0;
  dtPolyRef ref = 0;
  float nearest[3];
  if (!dtStatusSucceed(query->findNearestPoly(&point.x, &extents.x, &filter, &ref, nearest)))
    return 0;
  if (ref) onMesh = Vec3(nearest[0], nearest[1], nearest[2]);
  return ref;
}

std::optional<NavMeshHit> NavigationWorld::SamplePosition(const Vec3& point,
                                                          float maxDistance) const {
  if (!IsFinite(point) || !std::isfinite(maxDistance) || maxDistance <= 0) {
    WarnOnce("sample-bad",
             "[Navigation] SamplePosition needs a finite point and a positive "
             "distance.");
    return std::nullopt;
  }
  if (!impl->query) {
    WarnOnce("no-mesh", "[Navigation] There is no navigation mesh yet (bake one first).");
    return std::nullopt;
  }
  Vec3 onMesh;
  if (!impl->Nearest(point, Vec3(maxDistance), onMesh)) return std::nullopt;
  float d = Distance(point, onMesh);
  if (d > maxDistance) return std::nullopt;
  return NavMeshHit{onMesh, d};
}

std::optional<Vec3> NavigationWorld::RandomPointInRadius(const Vec3& center, float radius) {
  if (!IsFinite(center) || !std::isfinite(radius) || radius <= 0) {
    WarnOnce("random-bad",
             "[Navigation] RandomPointInRadius needs a finite centre and a "
             "positive radius.");
    return std::nullopt;
  }
  if (!impl->query) {
    WarnOnce("no-mesh", "[Navigation] There is no navigation mesh yet (bake one first).");
    return std::nullopt;
  }
  World& world = impl->world ? *impl->world : World::Current();
  // Uniform points of the disc, kept where the mesh lies right under (or over) them.
  float vertical = std::max(radius, impl->settings.agentHeight * 2);
  for (int attempt = 0; attempt < 32; ++attempt) {
    Vec2 offset = world.random.InsideUnitCircle() * radius;
    Vec3 probe = center + Vec3(offset.x, 0, offset.y);
    Vec3 onMesh;
    if (!impl->Nearest(probe,
                       Vec3(impl->settings.cellSize * 2, vertical, impl->settings.cellSize * 2),
                       onMesh))
      continue;
    Vec3 d = onMesh - center;
    if (d.x * d.x + d.z * d.z <= radius * radius) return onMesh;
  }
  return std::nullopt;
}

NavPath NavigationWorld::CalculatePath(const Vec3& from, const Vec3& to) const {
  NavPath path;
  if (!impl->query) {
    WarnOnce("no-mesh", "[Navigation] There is no navigation mesh yet (bake one first).");
    return path;
  }
  Vec3 extents(2, 4, 2);
  Vec3 start, end;
  dtPolyRef startRef = impl->Nearest(from, extents, start);
  dtPolyRef endRef = impl->Nearest(to, extents, end);
  if (!startRef || !endRef) return path;
  constexpr int kMax = 2048;
  std::vector<dtPolyRef>& polys = impl->pathPolys;
  polys.resize(kMax);
  int count = 0;
  impl->query->findPath(startRef, endRef, &start.x, &end.x, &impl->filter, polys.data(), &count,
                        kMax);
  if (count == 0) return path;
  bool complete = polys[count - 1] == endRef;
  if (!complete) impl->query->closestPointOnPoly(polys[count - 1], &to.x, &end.x, nullptr);
  std::vector<float>& straight = impl->pathCorners;
  straight.resize(kMax * 3);
  int corners = 0;
  impl->query->findStraightPath(&start.x, &end.x, polys.data(), count, straight.data(), nullptr,
                                nullptr, &corners, kMax);
  for (int i = 0; i < corners; ++i)
    path.corners.emplace_back(straight[i * 3], straight[i * 3 + 1], straight[i * 3 + 2]);
  path.status = complete ? NavPathStatus::Complete : NavPathStatus::Partial;
  return path;
}

// --- NavMeshSurface ---

void NavMeshSurface::Describe(TypeBuilder<NavMeshSurface>& type) {
  type.Field("AgentRadius", &NavMeshSurface::AgentRadius)
      .Field("AgentHeight", &NavMeshSurface::AgentHeight)
      .Field("AgentClimb", &NavMeshSurface::AgentClimb)
      .Field("AgentMaxSlope", &NavMeshSurface::AgentMaxSlope)
      .Field("CellSize", &NavMeshSurface::CellSize)
      .Field("CellHeight", &NavMeshSurface::CellHeight)
      .Field("TileSize", &NavMeshSurface::TileSize)
      .Field("UseCache", &NavMeshSurface::UseCache);
}

NavMeshSettings NavMeshSurface::ToSettings() const {
  NavMeshSettings s;
  s.agentRadius = AgentRadius;
  s.agentHeight = AgentHeight;
  s.agentClimb = AgentClimb;
  s.agentMaxSlope = AgentMaxSlope;
  s.cellSize = CellSize;
  s.cellHeight = CellHeight;
  s.tileSize = TileSize;
  s.useCache = UseCache;
  return s;
}

void NavMeshSurface::OnStart() {
  NavigationWorld::Of(GetWorld()).Bake(ToSettings());
}

}  // namespace kelto
