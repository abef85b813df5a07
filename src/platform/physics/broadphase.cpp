// Terrains beside Bullet's broadphase trees (see internal/broadphase.h).
#include "platform/physics/internal/broadphase.h"

#include <BulletCollision/BroadphaseCollision/btOverlappingPairCache.h>

#include <algorithm>
#include <cstdlib>

namespace kelto::physics_detail {

namespace {

// Offers every leaf it meets to the pair cache as a pair with the terrain.
struct TerrainPairs : btDbvt::ICollide {
  TerrainPairs(btOverlappingPairCache& cache, btDbvtProxy* terrain)
      : cache(cache), terrain(terrain) {}
  void Process(const btDbvtNode* leaf) override {
    cache.addOverlappingPair(terrain, static_cast<btDbvtProxy*>(leaf->data));
  }
  btOverlappingPairCache& cache;
  btDbvtProxy* terrain;
};

bool Overlap(const btVector3& minA, const btVector3& maxA, const btVector3& minB,
             const btVector3& maxB) {
  return minA.x() <= maxB.x() && maxA.x() >= minB.x() && minA.y() <= maxB.y() &&
         maxA.y() >= minB.y() && minA.z() <= maxB.z() && maxA.z() >= minB.z();
}

}  // namespace

Broadphase::Broadphase() {
  m_fupdates = 0;  // see the banner
}

Broadphase::~Broadphase() {
  // The world removes its objects first; whatever is left is freed here.
  for (btDbvtProxy* proxy : terrains) {
    delete proxy->leaf;
    btAlignedFree(proxy);
  }
}

bool Broadphase::IsTerrain(const btBroadphaseProxy* proxy) const {
  return std::find(terrains.begin(), terrains.end(), proxy) != terrains.end();
}

btBroadphaseProxy* Broadphase::createProxy(const btVector3& aabbMin, const btVector3& aabbMax,
                                           int shapeType, void* userPtr, int collisionFilterGroup,
                                           int collisionFilterMask, btDispatcher* dispatcher) {
  if (shapeType != TERRAIN_SHAPE_PROXYTYPE)
    return btDbvtBroadphase::createProxy(aabbMin, aabbMax, shapeType, userPtr, collisionFilterGroup,
                                         collisionFilterMask, dispatcher);
  auto* proxy = new (btAlignedAlloc(sizeof(btDbvtProxy), 16))
      btDbvtProxy(aabbMin, aabbMax, userPtr, collisionFilterGroup, collisionFilterMask);
  proxy->stage = STAGECOUNT;  // never in a stage list
  proxy->m_uniqueId = ++m_gid;
  proxy->leaf = new btDbvtNode();
  proxy->leaf->volume = btDbvtVolume::FromMM(aabbMin, aabbMax);
  proxy->leaf->data = proxy;
  terrains.push_back(proxy);
  rescan = true;
  return proxy;
}

void Broadphase::destroyProxy(btBroadphaseProxy* absproxy, btDispatcher* dispatcher) {
  auto* proxy = static_cast<btDbvtProxy*>(absproxy);
  if (!IsTerrain(proxy)) {
    btDbvtBroadphase::destroyProxy(absproxy, dispatcher);
    return;
  }
  std::erase(terrains, proxy);
  m_paircache->removeOverlappingPairsContainingProxy(proxy, dispatcher);
  delete proxy->leaf;
  btAlignedFree(proxy);
  m_needcleanup = true;
}

void Broadphase::setAabb(btBroadphaseProxy* absproxy, const btVector3& aabbMin,
                         const btVector3& aabbMax, btDispatcher* dispatcher) {
  auto* proxy = static_cast<btDbvtProxy*>(absproxy);
  if (!IsTerrain(proxy)) {
    btDbvtBroadphase::setAabb(absproxy, aabbMin, aabbMax, dispatcher);
    return;
  }
  if (proxy->m_aabbMin == aabbMin && proxy->m_aabbMax == aabbMax) return;
  proxy->m_aabbMin = aabbMin;
  proxy->m_aabbMax = aabbMax;
  proxy->leaf->volume = btDbvtVolume::FromMM(aabbMin, aabbMax);
  m_needcleanup = true;  // pairs with what the terrain left behind go
  rescan = true;
}

void Broadphase::rayTest(const btVector3& rayFrom, const btVector3& rayTo,
                         btBroadphaseRayCallback& rayCallback, const btVector3& aabbMin,
                         const btVector3& aabbMax) {
  btDbvtBroadphase::rayTest(rayFrom, rayTo, rayCallback, aabbMin, aabbMax);
  if (terrains.empty()) return;
  // The box the ray (grown by the swept shape's box) passes through: a terrain's own test
  // answers exactly, this only spares it the rays that are nowhere near.
  btVector3 lo = rayFrom, hi = rayFrom;
  lo.setMin(rayTo);
  hi.setMax(rayTo);
  lo += aabbMin;
  hi += aabbMax;
  for (btDbvtProxy* proxy : terrains)
    if (Overlap(lo, hi, proxy->m_aabbMin, proxy->m_aabbMax)) rayCallback.process(proxy);
}

void Broadphase::aabbTest(const btVector3& aabbMin, const btVector3& aabbMax,
                          btBroadphaseAabbCallback& callback) {
  btDbvtBroadphase::aabbTest(aabbMin, aabbMax, callback);
  for (btDbvtProxy* proxy : terrains)
    if (Overlap(aabbMin, aabbMax, proxy->m_aabbMin, proxy->m_aabbMax)) callback.process(proxy);
}

void Broadphase::Pair(btDbvtProxy* terrain, const btDbvt& set) {
  if (!set.m_root) return;
  TerrainPairs pairs(*m_paircache, terrain);
  set.collideTV(set.m_root, terrain->leaf->volume, pairs);
}

void Broadphase::calculateOverlappingPairs(btDispatcher* dispatcher) {
  // The trees first: their step moves the objects that have rested long enough into the resting
  // set, and an object only rests there with the pairs it already had.
  btDbvtBroadphase::calculateOverlappingPairs(dispatcher);
  btDbvt& resting = m_sets[FIXED_SET];
  if (resting.m_leaves >= 64 &&
      std::abs(resting.m_leaves - restingAtRebuild) * 8 > restingAtRebuild) {
    resting.optimizeTopDown();  // keeps the leaves, which the proxies point to
    restingAtRebuild = resting.m_leaves;
  }
  for (btDbvtProxy* terrain : terrains) {
    Pair(terrain, m_sets[DYNAMIC_SET]);
    if (rescan) Pair(terrain, m_sets[FIXED_SET]);
  }
  rescan = false;
}

}  // namespace kelto::physics_detail
