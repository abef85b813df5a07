#pragma once
// Private to platform/nav: the Detour objects behind the service. Game code never includes this.
#include <DetourCrowd.h>
#include <DetourNavMesh.h>
#include <DetourNavMeshQuery.h>

#include <set>
#include <string>
#include <vector>

#include "platform/nav/nav_agent.h"
#include "platform/nav/navigation.h"

namespace kelto {

struct NavigationWorld::Impl {
  ~Impl();
  void Release();
  // Puts an enabled agent into the crowd, if a mesh exists and it is on it.
  void Place(NavMeshAgent& agent);
  void Unplace(NavMeshAgent& agent);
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
  mutable std::set<std::string, std::less<>> warned;
  World* world = nullptr;
  NavigationWorld* owner = nullptr;
};

}  // namespace kelto
