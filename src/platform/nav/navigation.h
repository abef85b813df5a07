#pragma once
// Navigation of one world: a navigation mesh baked from the level's static geometry, queries on
// it, and the crowd that moves NavMeshAgents (nav_agent.h). Built on a mesh library hidden behind
// this module.
//
// Units: metres, seconds, degrees. Positions are on the mesh surface (an agent's feet).
//
// Ownership: NavigationWorld is a world-local service (NavigationWorld::Of(world)), created on
// first use. It owns the mesh and the crowd; agents register while enabled.
//
// Baking (Bake, or a NavMeshSurface in the scene): every enabled, non-trigger collider without a
// rigid body is geometry. Colliders marked Walkable give surfaces agents may walk on (where the
// slope allows); all others are obstacles. Closed shapes (boxes, spheres, capsules) are solid;
// meshes and terrains are surfaces. The mesh is built in tiles, on several threads, and cached on
// disk under a key hashed from the geometry and the settings: a later bake of the same level with
// the same settings loads the file instead, and any change of either builds (and caches) anew. The
// cache lives in NavMeshSettings::cacheDirectory, else <profile>/navmesh where the profile is
// $KELTO_HOME, else $XDG_CACHE_HOME/kelto, else ~/.cache/kelto. A cache file that cannot be read
// is rebuilt (with a warning); one that cannot be written only costs the next load a bake.
//
// Bake does all of it before it returns. BakeInBackground copies the geometry out on the main
// thread (and loads a cached mesh there and then), builds the tiles on threads of their own and
// installs the mesh at the start of a later frame (Pump); until then the world has no mesh, so
// queries find nothing and agents wait, as before any bake. A NavMeshSurface bakes in the
// background on a peer connected to a server, which must keep serving its connection meanwhile,
// and at once everywhere else, so an offline world's runs stay the same for the same seed.
//
// Crowd: agents move in WorldService::StepPhysics, after the physics step, 25 times a second
// (every other fixed step at the usual 50), and then write their position (and rotation) to
// their GameObject. Agents avoid each other;
// AvoidancePriority 0 (most important) .. 99 (least) decides who gives way.
//
// Bad input (NaN points, agents placed off the mesh, queries before a mesh exists) is logged once
// per world and kind and answered with "nothing found".
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/component.h"
#include "platform/engine/math.h"
#include "platform/engine/world.h"

namespace kelto {

class NavMeshAgent;

struct NavMeshSettings {
  float agentRadius = 0.5f;
  float agentHeight = 2.0f;
  float agentClimb = 0.4f;   // highest step an agent walks up
  float agentMaxSlope = 45;  // degrees
  float cellSize = 0.3f;     // horizontal voxel size; finer is slower and more exact
  float cellHeight = 0.2f;
  int tileSize = 128;  // cells per tile side
  bool useCache = true;
  std::filesystem::path cacheDirectory;  // empty: the profile's cache (see above)
  int threads = 0;                       // 0: one per core, at most 8
  int maxAgents = 256;
};

enum class NavPathStatus { Complete, Partial, Invalid };

struct NavPath {
  NavPathStatus status = NavPathStatus::Invalid;
  std::vector<Vec3> corners;  // from the start to the end (or as near as the mesh goes)
  float Length() const;
};

struct NavMeshHit {
  Vec3 position{0, 0, 0};
  float distance = 0;
};

struct NavBakeReport {
  bool ok = false;
  bool fromCache = false;
  int tiles = 0;
  int polygons = 0;
  double seconds = 0;  // from the start of the bake until the mesh was in use
  uint64_t key = 0;
  std::filesystem::path cacheFile;
};

class NavigationWorld : public WorldService {
 public:
  static constexpr ServicePhase kPhase = ServicePhase::Navigation;  // after the physics step
  NavigationWorld();
  ~NavigationWorld() override;
  NavigationWorld(const NavigationWorld&) = delete;
  NavigationWorld& operator=(const NavigationWorld&) = delete;

  static NavigationWorld& Of(World& world);
  // The profile's navigation cache directory (see the banner).
  static std::filesystem::path DefaultCacheDirectory();

  // Builds (or loads from the cache) the mesh of the world's current static geometry; agents
  // already enabled are placed on it. False when nothing walkable was found.
  NavBakeReport Bake(const NavMeshSettings& settings = {});
  // The same bake with the tiles built off the main thread (see the banner); LastBake tells how
  // it went once the mesh is in. False when nothing can be baked (bad settings, nothing
  // walkable); true when a cached mesh was loaded or the build is under way. Another bake, or
  // the world's end, stops a build still under way.
  bool BakeInBackground(const NavMeshSettings& settings = {});
  bool IsBaking() const;
  bool HasMesh() const;
  const NavBakeReport& LastBake() const;
  const NavMeshSettings& Settings() const;

  // Nearest point of the mesh within maxDistance of `point`.
  std::optional<NavMeshHit> SamplePosition(const Vec3& point, float maxDistance) const;
  // A random point of the mesh within `radius` of `center` (horizontally), drawn from the
  // world's random numbers; none when the mesh does not reach into the circle.
  std::optional<Vec3> RandomPointInRadius(const Vec3& center, float radius);
  NavPath CalculatePath(const Vec3& from, const Vec3& to) const;

  void Pump() override;  // installs a mesh built in the background
  void StepPhysics(float fixedDeltaTime) override;

  // Logs `text` as a warning the first time `key` is reported in this world.
  void WarnOnce(std::string_view key, std::string_view text) const;

  // Module-internal.
  struct Impl;
  Impl& Internal() { return *impl; }

 private:
  std::unique_ptr<Impl> impl;
};

// Bakes the navigation mesh when the scene starts, with the settings of its fields.
class NavMeshSurface : public Component {
  KELTO_COMPONENT(NavMeshSurface, Component)
 public:
  static void Describe(TypeBuilder<NavMeshSurface>& type);
  float AgentRadius = 0.5f;
  float AgentHeight = 2.0f;
  float AgentClimb = 0.4f;
  float AgentMaxSlope = 45;
  float CellSize = 0.3f;
  float CellHeight = 0.2f;
  int TileSize = 128;
  bool UseCache = true;

  NavMeshSettings ToSettings() const;
  void OnStart() override;
};

}  // namespace kelto
