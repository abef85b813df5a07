#pragma once
// Private to platform/physics: the Bullet objects behind the components and the service. Game
// code never includes this file.
#include <BulletCollision/CollisionShapes/btHeightfieldTerrainShape.h>
#include <BulletCollision/CollisionShapes/btTriangleShape.h>
#include <BulletCollision/NarrowPhaseCollision/btGjkConvexCast.h>
#include <BulletCollision/NarrowPhaseCollision/btRaycastCallback.h>
#include <BulletCollision/NarrowPhaseCollision/btVoronoiSimplexSolver.h>
#include <btBulletDynamicsCommon.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/engine/math.h"
#include "platform/engine/object.h"
#include "platform/physics/internal/broadphase.h"
#include "platform/physics/physics.h"

namespace kelto::physics_detail {

inline btVector3 ToBt(const Vec3& v) {
  return {v.x, v.y, v.z};
}
inline Vec3 FromBt(const btVector3& v) {
  return {float(v.x()), float(v.y()), float(v.z())};
}
inline btQuaternion ToBt(const Quat& q) {
  return {q.x, q.y, q.z, q.w};
}
inline Quat FromBt(const btQuaternion& q) {
  return Quat(float(q.w()), float(q.x()), float(q.y()), float(q.z()));
}
inline btTransform ToBt(const Vec3& p, const Quat& q) {
  return btTransform(ToBt(q), ToBt(p));
}

// What a Bullet collision object stands for (its user index).
enum ObjectKind : int { kKindCollider = 1, kKindBody = 2, kKindController = 3 };

struct ColliderBackend {
  std::unique_ptr<btCollisionShape> shape;  // declared before `object`, so it outlives it
  // What the step reads of every collider, moved or not, each step: kept together at the front
  // so the look at a resting collider costs one cache line of its backend, not three.
  // The transform clock when position and rotation were last taken from the object: while the
  // object's world stamp is not above it, the object has not moved (GameObject::TransformStamp).
  uint64_t poseClock = 0;
  uint64_t shapeHash = 0;
  std::unique_ptr<btCollisionObject> object;
  int layer = -1;
  bool poseKnown = false;
  bool built = false;       // has a valid shape in the simulation
  bool registered = false;  // known to the service (enabled on an active object)
  bool trigger = false;

  std::unique_ptr<btTriangleIndexVertexArray> meshInterface;
  std::vector<btScalar> meshVertices;
  std::vector<int> meshIndices;
  std::vector<float> heights;  // the terrain's samples in metres (Bullet reads them in place)
  // Standalone colliders (static, triggers, controllers) have their own `object` (above);
  // colliders of a body are children of its compound shape instead.
  RigidBody* body = nullptr;
  int childIndex = -1;
  btTransform offset = btTransform::getIdentity();  // shape relative to the object's pose

  std::size_t listIndex = 0;
  Vec3 scale{1, 1, 1};
  Vec3 position{0, 0, 0};
  Quat rotation{1, 0, 0, 0};
};

class MotionState : public btMotionState {
 public:
  void getWorldTransform(btTransform& out) const override { out = pose; }
  void setWorldTransform(const btTransform& in) override { pose = in; }
  btTransform pose = btTransform::getIdentity();
};

struct BodyBackend {
  std::unique_ptr<btCompoundShape> compound;
  std::unique_ptr<btRigidBody> body;
  MotionState motion;
  std::vector<Collider*> children;  // in compound order
  std::size_t listIndex = 0;
  int id = 0;  // non-zero; shared with the body's triggers so they ignore their own body
  bool registered = false;
  bool kinematic = false;
  float mass = 1;
  float drag = -1, angularDrag = -1;
  bool useGravity = true;
  Vec3 com{0, 0, 0};              // local centre of mass in use
  Vec3 writtenPosition{0, 0, 0};  // the pose last written to the object
  Quat writtenRotation{1, 0, 0, 0};
  Vec3 velocityBefore{0, 0, 0};  // linear velocity before the last step
};

struct PairKey {
  ObjectId a, b;
  bool operator<(const PairKey& o) const {
    auto t = [](const PairKey& k) {
      return std::tuple(k.a.index, k.a.generation, k.b.index, k.b.generation);
    };
    return t(*this) < t(o);
  }
};

struct PairState {
  Handle<Collider> a, b;
  bool trigger = false;
  Collision onA, onB;  // views for each side (collisions only)
};

}  // namespace kelto::physics_detail

namespace kelto {

class TerrainCollider;

struct PhysicsWorld::Impl {
  Impl();
  ~Impl();

  btDefaultCollisionConfiguration configuration;
  btCollisionDispatcher dispatcher{&configuration};
  physics_detail::Broadphase broadphase;
  btSequentialImpulseConstraintSolver solver;
  btDiscreteDynamicsWorld world{&dispatcher, &broadphase, &solver, &configuration};
  std::unique_ptr<btOverlapFilterCallback> filter;

  std::array<uint32_t, 32> layerMasks;
  std::vector<Collider*> colliders;
  std::vector<RigidBody*> bodies;
  std::vector<WheelCollider*> wheels;
  std::vector<TerrainCollider*> terrains;  // built terrains, which controllers sweep directly
  std::map<physics_detail::PairKey, physics_detail::PairState> pairs;
  std::set<std::string, std::less<>> warned;
  int nextBodyId = 1;
  PhysicsWorld* owner = nullptr;

  // Registration (components call these from their enable and disable hooks).
  void AddCollider(Collider& collider);
  void RemoveCollider(Collider& collider);
  void AddBody(RigidBody& body);
  void RemoveBody(RigidBody& body);
  void AddWheel(WheelCollider& wheel);
  void RemoveWheel(WheelCollider& wheel);

  // Builds the collider's shape from its fields; false when they are invalid.
  bool BuildShape(Collider& collider);
  // Puts a registered collider into the simulation: as a child of its body or on its own.
  void Insert(Collider& collider);
  void Extract(Collider& collider);
  void RebuildBody(RigidBody& body);
  RigidBody* FindBodyFor(const Collider& collider) const;
  void ApplyFilter(btCollisionObject& object, int layer);
  // Into and out of the simulation. Static objects are held by the broadphase alone, outside
  // the world's object list (see AddObject).
  void AddObject(btCollisionObject& object, int group, int mask);
  void RemoveObject(btCollisionObject& object);
  void SyncCollider(Collider& collider);
  void SyncBody(RigidBody& body, float dt);
  void SyncMass(RigidBody& body);
  void WriteBack(RigidBody& body);
  void CollectEvents();

  Collider* ColliderOf(const btCollisionObject* object, int childIndex) const;
  bool Accepts(const Collider& collider, uint32_t layerMask, bool hitTriggers) const;
  bool HitTriggers(QueryTriggers triggers) const;
};

}  // namespace kelto
