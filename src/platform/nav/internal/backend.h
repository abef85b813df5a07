#pragma once
// Private to platform/nav: the Detour objects behind the service. Game code never includes this.
#include <DetourCrowd.h>
#include <DetourNavMesh.h>
#include <DetourNavMeshQuery.h>

#include <chrono>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/nav/nav_agent.h"
#include "platform/nav/navigation.h"

namespace kelto {

namespace nav_detail {
struct BakeInput;
struct BuiltTiles;
class BackgroundBake;
}  // namespace nav_detail

struct NavigationWorld::Impl {
  using Clock = std::chrono::steady_clock;
  ~Impl();
  void Release();

  // The steps of a bake on the main thread (navigation.cpp): Prepare copies the geometry out
  // and keys it, dropping the old mesh; a cached mesh is loaded there and then. Otherwise the
  // tiles are built (now, or in the background) and Install puts them into a new mesh. Finish
  // sets up queries and crowd on whatever mesh came and places the waiting agents.
  enum class Prepared { Failed, Loaded, Build };
  Prepared Prepare(const NavMeshSettings& settings, nav_detail::BakeInput& in,
                   NavBakeReport& report);
  bool LoadCache(const nav_detail::BakeInput& in, NavBakeReport& report);
  bool Install(const nav_detail::BakeInput& in, nav_detail::BuiltTiles built,
               NavBakeReport& report);
  NavBakeReport Finish(NavBakeReport report, Clock::time_point started);
  // Puts an enabled agent into the crowd, if a mesh exists and it is on it.
  void Place(NavMeshAgent& agent);
  void Unplace(NavMeshAgent& agent);
  // Moves a walking agent a short way along the mesh to `to`, keeping its path; false when it is
  // not on a path, the hop is long or something stands in between (the caller then puts the
  // agent down afresh, which plans its path again).
  bool Slide(NavMeshAgent& agent, const Vec3& to);
  void ApplyParams(NavMeshAgent& agent);
  const dtCrowdAgent* CrowdAgent(const NavMeshAgent& agent) const;
  dtPolyRef Nearest(const Vec3& point, const Vec3& extents, Vec3& onMesh) const;

  dtNavMesh* mesh = nullptr;
  dtNavMeshQuery* query = nullptr;
  dtCrowd* crowd = nullptr;
  dtQueryFilter filter;
  // Scratch space of path queries, kept between them: bots ask for paths every frame, and a
  // fresh zero-filled buffer per query cost more than the search.
  std::vector<dtPolyRef> pathPolys;
  std::vector<float> pathCorners;
  NavMeshSettings settings;
  NavBakeReport last;
  std::vector<NavMeshAgent*> agents;
  float crowdAhead = 0;  // crowd time already stepped past the physics' time
  mutable std::set<std::string, std::less<>> warned;
  World* world = nullptr;
  NavigationWorld* owner = nullptr;
  // A bake whose tiles are being built on other threads, installed by Pump once they are done.
  std::unique_ptr<nav_detail::BackgroundBake> background;
  Clock::time_point backgroundStarted;
  NavBakeReport backgroundReport;
};

}  // namespace kelto
