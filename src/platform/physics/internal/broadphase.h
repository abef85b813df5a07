#pragma once
// Private to platform/physics: Bullet's dynamic AABB tree broadphase with terrains kept out of its
// trees.
//
// A terrain's box spans the whole level. In the trees it widens every node above it to the level's
// size, so every pair search and every query walks far more of the tree than the objects near it
// need; the battle-royale step spent a third of its broadphase time there. Terrains are held
// beside the trees instead: each step their pairs are found against the moving set (the
// objects that moved lately; the resting ones keep the pairs they had), and against the resting
// set too when a terrain was added or moved or its filter changed. Ray, sweep and box queries
// visit them after the trees. Pairs, filters and removal of pairs whose boxes part are Bullet's,
// unchanged: a terrain's proxy has a leaf of its own, just not one in a tree.
//
// Bullet refines a hundredth of the resting set's tree every step, reinserting its leaves one by
// one: on a level of thousands of static objects that was a good part of the pair search, for a
// tree that hardly changes. Here the resting tree is rebuilt top-down instead whenever it has
// grown or shrunk by an eighth since the last rebuild (for the most part once, after the level
// loaded), and refined by one leaf a step in between.
#include <BulletCollision/BroadphaseCollision/btDbvtBroadphase.h>

#include <vector>

namespace kelto::physics_detail {

class Broadphase : public btDbvtBroadphase {
 public:
  Broadphase();
  ~Broadphase();
  Broadphase(const Broadphase&) = delete;
  Broadphase& operator=(const Broadphase&) = delete;

  btBroadphaseProxy* createProxy(const btVector3& aabbMin, const btVector3& aabbMax, int shapeType,
                                 void* userPtr, int collisionFilterGroup, int collisionFilterMask,
                                 btDispatcher* dispatcher) override;
  void destroyProxy(btBroadphaseProxy* proxy, btDispatcher* dispatcher) override;
  void setAabb(btBroadphaseProxy* proxy, const btVector3& aabbMin, const btVector3& aabbMax,
               btDispatcher* dispatcher) override;
  void rayTest(const btVector3& rayFrom, const btVector3& rayTo,
               btBroadphaseRayCallback& rayCallback, const btVector3& aabbMin = btVector3(0, 0, 0),
               const btVector3& aabbMax = btVector3(0, 0, 0)) override;
  void aabbTest(const btVector3& aabbMin, const btVector3& aabbMax,
                btBroadphaseAabbCallback& callback) override;
  void calculateOverlappingPairs(btDispatcher* dispatcher) override;

  // Pairs of every terrain are searched in both sets on the next step (after a filter change,
  // which may let a resting object meet a terrain it did not meet before).
  void RescanTerrains() { rescan = true; }
  int TerrainCount() const { return int(terrains.size()); }

 private:
  bool IsTerrain(const btBroadphaseProxy* proxy) const;
  void Pair(btDbvtProxy* terrain, const btDbvt& set);

  std::vector<btDbvtProxy*> terrains;
  bool rescan = false;
  int restingAtRebuild = 0;  // leaves of the resting set when its tree was last rebuilt
};

}  // namespace kelto::physics_detail
