/*
 * Turns a world's static colliders into a Detour navigation mesh, answers point and path queries
 * on it, and sets up the crowd that moves agents. Both kinds of bake go through Prepare, which
 * gathers geometry, computes the cache key and drops the old mesh; then either LoadCache or
 * Install fills the mesh, and Finish creates the query and crowd and places the registered agents.
 * A background bake leaves its report and start time in the Impl, where Pump picks them up later.
 * Queries depend on the query object, so they find nothing between Prepare's release and Finish.
 */
#include "platform/nav/navigation.h"

#include <DetourAlloc.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "platform/engine/log.h"
#include "platform/engine/strings.h"
#include "platform/nav/internal/backend.h"
#include "platform/nav/internal/bake.h"
#include "platform/net/network_client.h"
#include "platform/physics/collider.h"
#include "platform/physics/physics.h"
#include "platform/physics/rigid_body.h"
#include "platform/physics/shape_geometry.h"

namespace kelto {

namespace fs = std::filesystem;

namespace {

// Folds values byte by byte into a 64-bit state, so the order of the Add calls matters. The raw
// object bytes are hashed: a type with padding could give different hashes for equal values, and
// 0.0 and -0.0 hash differently.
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

// The finite tests matter for infinity, which would pass a plain lower bound; NaN fails the
// comparisons as well. Only the upper limits on slope and tile size are inclusive or exclusive by
// design of the comparison: 1024 cells pass, 90 degrees does not.
bool CheckSettings(const NavMeshSettings& s) {
  return std::isfinite(s.agentRadius) && s.agentRadius > 0 && std::isfinite(s.agentHeight) &&
         s.agentHeight > 0 && std::isfinite(s.agentClimb) && s.agentClimb >= 0 &&
         std::isfinite(s.agentMaxSlope) && s.agentMaxSlope > 0 && s.agentMaxSlope < 90 &&
         std::isfinite(s.cellSize) && s.cellSize >= 0.05f && std::isfinite(s.cellHeight) &&
         s.cellHeight >= 0.02f && s.tileSize >= 16 && s.tileSize <= 1024 && s.maxAgents > 0;
}

// Covers the settings that shape the tiles. maxAgents, threads and the cache options are left out,
// so changing them still finds the same cache file. A new setting that alters the mesh has to be
// added here, or a file baked with the old value would be loaded.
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

}  // namespace

// --- NavPath ---

float NavPath::Length() const {
  // Stays 0 for an empty path or a single corner. Corners (0,0,0), (3,0,4), (3,0,10) give 5 + 6 =
  // 11.
  float total = 0;
  for (std::size_t i = 1; i < corners.size(); ++i) total += Distance(corners[i - 1], corners[i]);
  return total;
}

// --- the service ---

NavigationWorld::Impl::~Impl() {
  // The background build is ended before the mesh objects are torn down.
  background.reset();
  Release();
}

// Crowd and query both point into the mesh, so the mesh goes last. Agents lose their crowd index
// because it means nothing once that crowd is gone; Finish places them in the next one. The
// pointers end up null, so calling this again, or with nothing built, does no harm.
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
  // Detour accepts a polygon when it has at least one included flag and no excluded one, so
  // queries with this filter see just the polygons carrying kWalkFlag.
  impl->filter.setIncludeFlags(nav_detail::kWalkFlag);
  impl->filter.setExcludeFlags(0);
}

// Defined here rather than in the header because destroying the unique_ptr needs the complete Impl
// type.
NavigationWorld::~NavigationWorld() = default;

NavigationWorld& NavigationWorld::Of(World& world) {
  if (auto* existing = world.FindLocal<NavigationWorld>()) return *existing;
  NavigationWorld& nav = world.Local<NavigationWorld>();
  // Set once, on creation. Code that reads impl->world falls back to World::Current() when it is
  // null.
  nav.impl->world = &world;
  return nav;
}

// A variable that is set but empty counts as unset and falls through to the next choice. With none
// of the three usable, the cache goes under the system's temporary directory.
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
  // insert reports true just for a key not seen before. Callers that put a path in the key
  // therefore get one warning per path, not one per world.
  if (impl->warned.insert(std::string(key)).second) Log::Warning(text);
}

bool NavigationWorld::HasMesh() const {
  return impl->mesh != nullptr;
}

// While a background build runs, this is still the report of the bake before it.
const NavBakeReport& NavigationWorld::LastBake() const {
  return impl->last;
}

// These are the last settings Prepare accepted. They change before the new mesh exists, and
// refused settings leave them alone.
const NavMeshSettings& NavigationWorld::Settings() const {
  return impl->settings;
}

// First half of both bakes. Loaded means the mesh is in place and only Finish is left; Build means
// `in` holds all that the tile builder needs. On Failed, bad settings or too many tiles leave the
// previous mesh in use, while a level with nothing walkable releases it.
NavigationWorld::Impl::Prepared NavigationWorld::Impl::Prepare(const NavMeshSettings& settings,
                                                               nav_detail::BakeInput& in,
                                                               NavBakeReport& report) {
  if (!CheckSettings(settings)) {
    Log::Error(
        "[Navigation] Bake settings are out of range (agent sizes and cells must be "
        "positive and finite, slope below 90, tile size 16..1024); nothing was baked.");
    return Prepared::Failed;
  }
  World& w = world ? *world : World::Current();
  in.settings = settings;

  // Copy the static geometry out of the colliders and hash it into the key.
  std::vector<uint64_t> parts;
  bool anyWalkable = false;
  // Inverted bounds, so the first collider's box replaces both ends.
  in.min = Vec3(kInfinity);
  in.max = Vec3(-kInfinity);
  for (Collider* c : w.FindObjectsOfType<Collider>()) {
    if (!c->Enabled() || c->IsTrigger || c->Kind() == ShapeKind::Controller) continue;
    // The parent search also rules out colliders on child objects of a moving body, whose place in
    // the mesh would soon be wrong.
    if (c->gameObject().GetComponentInParent<RigidBody>()) continue;
    nav_detail::BakeSource src;
    src.walkable = c->Walkable;
    c->WorldBounds(src.min, src.max);
    // One box with a NaN or infinite side would spoil the level bounds and with them the tile
    // counts.
    if (!IsFinite(src.min) || !IsFinite(src.max)) continue;
    // Solid is the default for the closed shapes; the terrain and triangle cases below turn it off
    // again.
    src.solid = true;
    switch (c->Kind()) {
      case ShapeKind::Box: src.shape = SolidShapeOf(*static_cast<const BoxCollider*>(c)); break;
      case ShapeKind::Sphere:
        src.shape = SolidShapeOf(*static_cast<const SphereCollider*>(c));
        break;
      case ShapeKind::Capsule:
        src.shape = SolidShapeOf(*static_cast<const CapsuleCollider*>(c));
        break;
      case ShapeKind::Terrain: {
        const auto* t = static_cast<const TerrainCollider*>(c);
        src.solid = false;
        src.terrain = true;
        src.terrainCorner = t->Corner();
        src.terrainSize = t->Size;
        src.terrainResolution = t->Resolution;
        src.terrainHeights = t->Heights;
        break;
      }
      default:
        src.solid = false;
        c->AppendTriangles(src.vertices, src.indices);
        break;
    }
    anyWalkable = anyWalkable || src.walkable;
    in.min = glm::min(in.min, src.min);
    in.max = glm::max(in.max, src.max);
    const GameObject& go = c->gameObject();
    // One hash per collider over its kind, content, pose and walkable mark, so moving a collider
    // or toggling Walkable changes the key.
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
    owner->WarnOnce("nothing-walkable",
                    "[Navigation] No collider is marked Walkable; there is no "
                    "navigation mesh.");
    Release();
    return Prepared::Failed;
  }
  // Sorting makes the key independent of the order in which the world lists its colliders;
  // otherwise the same level could miss its own cache file.
  std::sort(parts.begin(), parts.end());
  Hasher keyHash;
  keyHash.Add(nav_detail::kCacheVersion).Add(SettingsHash(settings));
  for (uint64_t p : parts) keyHash.Add(p);
  report.key = in.key = keyHash.Value();
  // Room below the lowest surface, and above the highest one for an agent to stand. Geometry from
  // y 0 to 10 with a 2 m agent becomes -1 to 13.
  in.min.y -= 1;
  in.max.y += settings.agentHeight + 1;
  // With the defaults a tile is 128 * 0.3 = 38.4 m wide, so a level 100 m by 100 m needs 3 by 3
  // tiles. The max keeps one tile for a level with no extent along an axis.
  in.tileWorld = float(settings.tileSize) * settings.cellSize;
  in.tilesX = std::max(1, int(std::ceil((in.max.x - in.min.x) / in.tileWorld)));
  in.tilesZ = std::max(1, int(std::ceil((in.max.z - in.min.z) / in.tileWorld)));
  // Smallest power of two that holds all tiles: 9 tiles give 4 bits, room for 16.
  int tileBits = 0;
  while ((1 << tileBits) < in.tilesX * in.tilesZ) ++tileBits;
  if (tileBits > 14) {
    Log::Error(Cat("[Navigation] The level needs ", in.tilesX * in.tilesZ,
                   " tiles; raise the tile or cell size."));
    return Prepared::Failed;
  }

  dtNavMeshParams& params = in.params;
  params.orig[0] = in.min.x;
  params.orig[1] = in.min.y;
  params.orig[2] = in.min.z;
  params.tileWidth = params.tileHeight = in.tileWorld;
  // Detour packs tile index, polygon index and a salt into one polygon reference, so tiles and
  // polygons share a budget of 22 bits, with at most 14 for polygons. 4 tile bits allow 16384
  // polygons per tile; 14 tile bits leave 8, or 256 polygons.
  params.maxTiles = 1 << tileBits;
  params.maxPolys = 1 << std::min(22 - tileBits, 14);

  fs::path dir =
      settings.cacheDirectory.empty() ? DefaultCacheDirectory() : settings.cacheDirectory;
  char name[32];
  // 16 hex digits, the extension and the terminator take 25 of the 32 bytes.
  std::snprintf(name, sizeof name, "%016llx.navmesh", static_cast<unsigned long long>(report.key));
  report.cacheFile = in.cacheFile = dir / name;

  // The old mesh is dropped only once the new input has been accepted, and before LoadCache, which
  // overwrites the mesh pointer without freeing it.
  Release();
  this->settings = settings;
  if (settings.useCache && LoadCache(in, report)) return Prepared::Loaded;
  return Prepared::Build;
}

// Fills the mesh from the file, or returns false with the mesh null so that Prepare goes on to a
// build. A file that does not exist is the normal first bake and gives no warning.
bool NavigationWorld::Impl::LoadCache(const nav_detail::BakeInput& in, NavBakeReport& report) {
  std::error_code ec;
  if (!fs::exists(in.cacheFile, ec)) return false;
  mesh = dtAllocNavMesh();
  std::ifstream file(in.cacheFile, std::ios::binary);
  nav_detail::CacheHeader header{};
  // The tests run in order and stop at the first failure, so nothing in the header is used before
  // it has been read in full. The stored key is compared too, since a file name alone does not
  // prove what the file holds.
  bool ok = bool(file.read(reinterpret_cast<char*>(&header), sizeof header)) &&
            std::memcmp(header.magic, nav_detail::kCacheMagic, 4) == 0 &&
            header.version == nav_detail::kCacheVersion && header.key == in.key &&
            header.tiles >= 0 && header.tiles <= header.params.maxTiles &&
            dtStatusSucceed(mesh->init(&header.params));
  for (int i = 0; ok && i < header.tiles; ++i) {
    int32_t size = 0;
    // Bounds the size before allocating, so a damaged file cannot ask for a negative, zero or huge
    // block; 256 MiB and above is refused.
    ok = bool(file.read(reinterpret_cast<char*>(&size), sizeof size)) && size > 0 &&
         size < (256 << 20);
    if (!ok) break;
    // Allocated with dtAlloc because the mesh releases it with Detour's own free function.
    auto* data = static_cast<unsigned char*>(dtAlloc(size, DT_ALLOC_PERM));
    ok = data && bool(file.read(reinterpret_cast<char*>(data), size)) &&
         dtStatusSucceed(mesh->addTile(data, size, DT_TILE_FREE_DATA, 0, nullptr));
    // With DT_TILE_FREE_DATA the mesh owns the block only after addTile succeeds; on a short read
    // or a refused tile it still belongs to this loop.
    if (!ok && data) dtFree(data);
  }
  if (!ok) {
    owner->WarnOnce(Cat("cache-bad:", in.cacheFile.string()),
                    Cat("[Navigation] The cached mesh ", in.cacheFile.string(),
                        " cannot be read; it is rebuilt."));
    // Also frees the tiles added before the failure, so a half-loaded mesh is never used.
    dtFreeNavMesh(mesh);
    mesh = nullptr;
    return false;
  }
  report.fromCache = true;
  report.tiles = header.tiles;
  report.polygons = header.polygons;
  return true;
}

// Counterpart of LoadCache for freshly built tiles. It expects the mesh pointer to be null, as
// Prepare leaves it, and does not create the query or crowd; that is left to Finish.
bool NavigationWorld::Impl::Install(const nav_detail::BakeInput& in, nav_detail::BuiltTiles built,
                                    NavBakeReport& report) {
  // A failed cache write costs only a warning; the tiles are in memory and are installed all the
  // same.
  if (built.cacheWriteFailed)
    owner->WarnOnce(Cat("cache-write:", in.cacheFile.parent_path().string()),
                    Cat("[Navigation] Cannot write the navigation cache in ",
                        in.cacheFile.parent_path().string(), "; the next load bakes again."));
  mesh = dtAllocNavMesh();
  if (!mesh || !dtStatusSucceed(mesh->init(&in.params))) {
    Log::Error("[Navigation] The navigation mesh could not be set up.");
    Release();
    return false;
  }
  // A tile the mesh accepts now belongs to it, so the pointer here is cleared to give up
  // ownership. A refused tile keeps its pointer.
  for (nav_detail::BuiltTile& t : built.tiles)
    if (dtStatusSucceed(mesh->addTile(t.data, t.size, DT_TILE_FREE_DATA, 0, nullptr)))
      t.data = nullptr;
  report.tiles = int(built.tiles.size());
  report.polygons = built.polygons;
  return true;
}

// Last step for built and cached meshes alike; the mesh must already be set. With no tiles it
// releases everything and returns a report whose ok is still false.
NavBakeReport NavigationWorld::Impl::Finish(NavBakeReport report, Clock::time_point started) {
  if (report.tiles == 0) {
    owner->WarnOnce("empty-mesh",
                    "[Navigation] The walkable geometry gave no navigation mesh (too "
                    "small or too steep for the agent?).");
    Release();
    last = report;
    return report;
  }
  query = dtAllocNavMeshQuery();
  // The second argument caps the nodes a path search may visit, so a very long search can end
  // early with a partial path.
  query->init(mesh, 4096);
  crowdAhead = 0;
  crowd = dtAllocCrowd();
  // The largest agent radius the crowd is laid out for: 2 m for agents up to 0.5 m, and 3.2 m for
  // a radius of 0.8.
  crowd->init(settings.maxAgents, std::max(2.0f, settings.agentRadius * 4), mesh);
  // One avoidance setting per band of priorities: important agents (low numbers) hold their line,
  // unimportant ones weigh collisions more and give way.
  for (int band = 0; band < DT_CROWD_MAX_OBSTAVOIDANCE_PARAMS; ++band) {
    dtObstacleAvoidanceParams p = *crowd->getObstacleAvoidanceParams(0);
    p.velBias = 0.5f;
    p.adaptiveDivs = 5;
    p.adaptiveRings = 2;
    p.adaptiveDepth = 2;
    // Both weights rise evenly from the first band to the last: weightToi from 0.5 to 3,
    // weightSide from 0.5 to 1.
    p.weightToi = 0.5f + 2.5f * float(band) / (DT_CROWD_MAX_OBSTAVOIDANCE_PARAMS - 1);
    p.weightSide = 0.5f + 0.5f * float(band) / (DT_CROWD_MAX_OBSTAVOIDANCE_PARAMS - 1);
    crowd->setObstacleAvoidanceParams(band, &p);
  }
  report.ok = true;
  // For a background bake this includes the wait until Pump noticed that the tiles were ready.
  report.seconds = std::chrono::duration<double>(Clock::now() - started).count();
  last = report;
  // Release cleared the agents' crowd indices, so each registered agent has to be placed again,
  // and this can happen only now that the crowd exists.
  for (NavMeshAgent* a : agents) Place(*a);
  return report;
}

NavBakeReport NavigationWorld::Bake(const NavMeshSettings& settings) {
  Impl& m = *impl;
  m.background.reset();  // this bake replaces one still under way
  auto started = Impl::Clock::now();
  NavBakeReport report;
  nav_detail::BakeInput in;
  switch (m.Prepare(settings, in, report)) {
    case Impl::Prepared::Failed: m.last = report; return report;
    case Impl::Prepared::Loaded: return m.Finish(report, started);
    case Impl::Prepared::Build: break;
  }
  // BuildTiles takes a flag by reference; here nothing raises it, since the caller waits for the
  // result.
  std::atomic<bool> never{false};
  int threads = nav_detail::BakeThreads(settings, in.tilesX * in.tilesZ);
  if (!m.Install(in, nav_detail::BuildTiles(in, threads, never), report)) {
    m.last = report;
    return report;
  }
  return m.Finish(report, started);
}

bool NavigationWorld::BakeInBackground(const NavMeshSettings& settings) {
  Impl& m = *impl;
  // Ends the earlier build before its start time and report are overwritten below; Pump would
  // otherwise pair the old tiles with the new report.
  m.background.reset();
  m.backgroundStarted = Impl::Clock::now();
  m.backgroundReport = {};
  // Shared, because the input must outlive this call while the build reads it.
  auto in = std::make_shared<nav_detail::BakeInput>();
  switch (m.Prepare(settings, *in, m.backgroundReport)) {
    case Impl::Prepared::Failed: m.last = m.backgroundReport; return false;
    // A cached mesh is in use before this returns, so no background build is started and IsBaking
    // stays false.
    case Impl::Prepared::Loaded: return m.Finish(m.backgroundReport, m.backgroundStarted).ok;
    case Impl::Prepared::Build: break;
  }
  int threads = nav_detail::BakeThreads(settings, in->tilesX * in->tilesZ);
  m.background = std::make_unique<nav_detail::BackgroundBake>(std::move(in), threads);
  return true;
}

// Stays true after the threads are done, until Pump takes the result.
bool NavigationWorld::IsBaking() const {
  return impl->background != nullptr;
}

void NavigationWorld::Pump() {
  Impl& m = *impl;
  if (!m.background || !m.background->Finished()) return;
  // Moving the build out first makes IsBaking false while the mesh is installed, and the local
  // pointer keeps the input alive for Install.
  std::unique_ptr<nav_detail::BackgroundBake> done = std::move(m.background);
  if (m.Install(done->Input(), done->Take(), m.backgroundReport))
    m.Finish(m.backgroundReport, m.backgroundStarted);
  else
    m.last = m.backgroundReport;
}

// Searches a box reaching `extents` to each side of the point. Returns 0, with onMesh untouched,
// when there is no query, the point is not finite or no polygon lies in the box.
dtPolyRef NavigationWorld::Impl::Nearest(const Vec3& point, const Vec3& extents,
                                         Vec3& onMesh) const {
  if (!query || !IsFinite(point)) return 0;
  dtPolyRef ref = 0;
  float nearest[3];
  if (!dtStatusSucceed(query->findNearestPoly(&point.x, &extents.x, &filter, &ref, nearest)))
    return 0;
  // Detour reports success even when it found no polygon, so the reference decides whether the
  // point was filled in.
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
    WarnOnce("no-mesh",
             "[Navigation] There is no navigation mesh yet (bake one, or wait for the one being "
             "built).");
    return std::nullopt;
  }
  Vec3 onMesh;
  if (!impl->Nearest(point, Vec3(maxDistance), onMesh)) return std::nullopt;
  float d = Distance(point, onMesh);
  // The search box reaches further than maxDistance at its corners: for 2 m a corner is about 3.46
  // m away. This cuts the result back to a sphere.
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
    WarnOnce("no-mesh",
             "[Navigation] There is no navigation mesh yet (bake one, or wait for the one being "
             "built).");
    return std::nullopt;
  }
  World& world = impl->world ? *impl->world : World::Current();
  // Uniform points of the disc, kept where the mesh lies right under (or over) them.
  float vertical = std::max(radius, impl->settings.agentHeight * 2);
  // Each try draws again from the world's random numbers, so a miss moves that sequence on. After
  // 32 misses the answer is none, which can also happen where the mesh covers just a sliver of the
  // circle.
  for (int attempt = 0; attempt < 32; ++attempt) {
    Vec2 offset = world.random.InsideUnitCircle() * radius;
    Vec3 probe = center + Vec3(offset.x, 0, offset.y);
    Vec3 onMesh;
    // The box is narrow sideways, two cells or 0.6 m by default. A wide one would pull misses to
    // the mesh's edge and crowd the results there.
    if (!impl->Nearest(probe,
                       Vec3(impl->settings.cellSize * 2, vertical, impl->settings.cellSize * 2),
                       onMesh))
      continue;
    Vec3 d = onMesh - center;
    // Snapping can shift a point sideways out of the circle, so the horizontal distance is tested
    // again.
    if (d.x * d.x + d.z * d.z <= radius * radius) return onMesh;
  }
  return std::nullopt;
}

NavPath NavigationWorld::CalculatePath(const Vec3& from, const Vec3& to) const {
  NavPath path;
  if (!impl->query) {
    WarnOnce("no-mesh",
             "[Navigation] There is no navigation mesh yet (bake one, or wait for the one being "
             "built).");
    return path;
  }
  Vec3 extents(2, 4, 2);
  Vec3 start, end;
  dtPolyRef startRef = impl->Nearest(from, extents, start);
  dtPolyRef endRef = impl->Nearest(to, extents, end);
  // Either end without mesh nearby leaves the path empty with its default status, Invalid.
  if (!startRef || !endRef) return path;
  constexpr int kMax = 2048;
  // Scratch buffers in the Impl, kept to avoid allocating for each path. Although the method is
  // const, two calls at once would overwrite each other's data.
  std::vector<dtPolyRef>& polys = impl->pathPolys;
  polys.resize(kMax);
  int count = 0;
  impl->query->findPath(startRef, endRef, &start.x, &end.x, &impl->filter, polys.data(), &count,
                        kMax);
  if (count == 0) return path;
  // When the goal cannot be reached, findPath gives the polygons leading as near to it as the
  // search got, so the last one differs from endRef.
  bool complete = polys[count - 1] == endRef;
  // Pulls the end onto the last polygon reached; the corners then stop there instead of aiming at
  // a goal outside the corridor.
  if (!complete) impl->query->closestPointOnPoly(polys[count - 1], &to.x, &end.x, nullptr);
  std::vector<float>& straight = impl->pathCorners;
  // Three floats per corner.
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
  // Lists the same fields that ToSettings copies; a new bake field needs a line in both.
  type.Field("AgentRadius", &NavMeshSurface::AgentRadius)
      .Field("AgentHeight", &NavMeshSurface::AgentHeight)
      .Field("AgentClimb", &NavMeshSurface::AgentClimb)
      .Field("AgentMaxSlope", &NavMeshSurface::AgentMaxSlope)
      .Field("CellSize", &NavMeshSurface::CellSize)
      .Field("CellHeight", &NavMeshSurface::CellHeight)
      .Field("TileSize", &NavMeshSurface::TileSize)
      .Field("UseCache", &NavMeshSurface::UseCache);
}

// The cache directory, thread count and maxAgents have no field here and keep their defaults.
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
  World& world = GetWorld();
  // A server times out a client that goes silent for seconds, far less than a fresh bake of a
  // large level may take; nobody waits on an offline world, which bakes at once so the same seed
  // plays the same.
  const NetworkClient* client = world.FindLocal<NetworkClient>();
  bool online = client && !client->OfflineMode() && client->IsConnected();
  if (online)
    NavigationWorld::Of(world).BakeInBackground(ToSettings());
  else
    NavigationWorld::Of(world).Bake(ToSettings());
}

}  // namespace kelto
