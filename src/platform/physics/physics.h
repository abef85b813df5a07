#pragma once
// The physics of one world: colliders, rigid bodies, queries and contact events.
//
// Units: metres, seconds, kilograms, newtons; angles in degrees; y up (math.h conventions).
//
// Ownership: PhysicsWorld is a world-local service (PhysicsWorld::Of(world), or the Physics::
// functions for the current world), created on first use. Components own their simulation
// objects (collider.h, rigid_body.h, character_controller.h, wheel_collider.h) and register with
// the service while they are enabled on an active object; disabling removes them at once.
//
// Where positions come from:
//  - static colliders (no rigid body on the object or an ancestor), triggers, kinematic bodies
//    and character controllers follow their GameObject: its pose is read before every step;
//  - dynamic bodies own their pose: after every step it is written to the body's GameObject.
//    A body whose GameObject was moved by game code since that write is teleported there.
//
// The physics step (WorldService::StepPhysics, once per fixed step, after every OnFixedStep):
//   1. bring transforms, layers and shapes of registered colliders up to date;
//   2. wheels, drag and queued forces act on the bodies;
//   3. simulate one step of Time::fixedDeltaTime;
//   4. write the poses of dynamic bodies to their GameObjects;
//   5. deliver contact and trigger events (PhysicsListener).
// Contact events go to every enabled component that implements PhysicsListener on the
// collider's object and, when the collider belongs to a rigid body on another object, on the
// body's object too; both sides of a pair are told. Enter comes on the first step of a contact,
// Stay on every later step it lasts, Exit on the first step without it (also when the other side
// was disabled or destroyed meanwhile). Triggers report overlaps with any collider that is not
// static (bodies, controllers); two static colliders never meet. Callbacks may create, destroy,
// move, enable and disable anything; the changes apply from the next step.
//
// Layers: GameObject::layer (0..31). content/physics.json lists the layer pairs that do not
// collide ("ignore": [["Item", "Character"], ...], names from project.json or numbers); queries
// take a bit mask of the layers they see (LayerBit, kDefaultRaycastLayers).
//
// Query results point at colliders and objects that stay valid until the end of the frame (the
// world destroys objects at the end of a frame); hold a Handle to keep one longer.
//
// Bad input (NaN or infinite vectors and forces, zero-length directions, degenerate shapes) is
// logged once per world and kind of problem and skipped; it never reaches the simulation.
#include <array>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/math.h"
#include "platform/engine/world.h"

namespace kelto {

class Collider;
class RigidBody;
class CharacterController;
class WheelCollider;
class ContentLibrary;

constexpr uint32_t LayerBit(int layer) {
  return layer >= 0 && layer < 32 ? 1u << layer : 0u;
}
inline constexpr uint32_t kAllLayers = 0xffffffffu;
// Every layer except "Ignore Raycast" (layer 2).
inline constexpr uint32_t kDefaultRaycastLayers = ~LayerBit(2);
// Rays longer than this are cut to it (100 km: far beyond any level).
inline constexpr float kMaxRayDistance = 100000.0f;
inline constexpr float kInfinity = std::numeric_limits<float>::infinity();

// Whether a query sees trigger colliders. UseGlobal follows PhysicsWorld::queriesHitTriggers.
enum class QueryTriggers { UseGlobal, Ignore, Collide };

struct RaycastHit {
  Vec3 point{0};
  Vec3 normal{0};
  float distance = 0;
  Collider* collider = nullptr;
  GameObject* gameObject = nullptr;  // the collider's object
  GameObject* root = nullptr;        // the topmost ancestor of that object
  RigidBody* rigidbody = nullptr;    // the body the collider belongs to, if any
};

struct ContactPoint {
  Vec3 point{0};
  Vec3 normal{0};  // points from the other collider towards this one
  float separation = 0;
};

// One side's view of a contact: `collider` and `gameObject` are the other side.
struct Collision {
  Collider* thisCollider = nullptr;
  Collider* collider = nullptr;
  GameObject* gameObject = nullptr;
  RigidBody* rigidbody = nullptr;
  Vec3 relativeVelocity{0};  // velocity of the other side relative to this one, at first contact
  Vec3 impulse{0};           // total impulse the solver applied this step, on this side
  std::vector<ContactPoint> contacts;
};

// A contact met by CharacterController::Move, reported while the move runs.
struct ControllerColliderHit {
  CharacterController* controller = nullptr;
  Collider* collider = nullptr;
  GameObject* gameObject = nullptr;  // the collider's object
  Vec3 point{0};
  Vec3 normal{0};
  Vec3 moveDirection{0};  // normalised direction of the Move call
  float moveLength = 0;   // length of the Move call
};

// Mixed into components that want contact events (see the banner for when they run).
class PhysicsListener {
 public:
  virtual ~PhysicsListener() = default;
  virtual void OnCollisionEnter(const Collision& /*collision*/) {}
  virtual void OnCollisionStay(const Collision& /*collision*/) {}
  virtual void OnCollisionExit(const Collision& /*collision*/) {}
  virtual void OnTriggerEnter(Collider& /*other*/) {}
  virtual void OnTriggerStay(Collider& /*other*/) {}
  virtual void OnTriggerExit(Collider& /*other*/) {}
  // Only on the controller's own object, during its Move.
  virtual void OnControllerColliderHit(const ControllerColliderHit& /*hit*/) {}
};

class PhysicsWorld : public WorldService {
 public:
  static constexpr ServicePhase kPhase = ServicePhase::Physics;
  PhysicsWorld();
  ~PhysicsWorld() override;
  PhysicsWorld(const PhysicsWorld&) = delete;
  PhysicsWorld& operator=(const PhysicsWorld&) = delete;

  // The service of a world (created, with the world's content settings, on first use).
  static PhysicsWorld& Of(World& world);

  Vec3 Gravity() const;
  void SetGravity(const Vec3& gravity);
  bool queriesHitTriggers = true;

  // Layer collision matrix (symmetric). Changing it re-filters existing pairs.
  bool LayersCollide(int a, int b) const;
  void SetLayersCollide(int a, int b, bool collide);
  uint32_t CollisionMaskOf(int layer) const;
  // Reads content/physics.json of `library` (gravity, queriesHitTriggers, ignored layer pairs);
  // errors are logged and leave the defaults.
  void Configure(const ContentLibrary& library);

  // --- queries ---
  std::optional<RaycastHit> Raycast(const Vec3& origin, const Vec3& direction,
                                    float maxDistance = kInfinity,
                                    uint32_t layerMask = kDefaultRaycastLayers,
                                    QueryTriggers triggers = QueryTriggers::UseGlobal);
  // Every collider along the ray once (its nearest hit), sorted nearest first.
  std::vector<RaycastHit> RaycastAll(const Vec3& origin, const Vec3& direction,
                                     float maxDistance = kInfinity,
                                     uint32_t layerMask = kDefaultRaycastLayers,
                                     QueryTriggers triggers = QueryTriggers::UseGlobal);
  // Colliders touching or inside the sphere, each once, in no particular order.
  std::vector<Collider*> OverlapSphere(const Vec3& center, float radius,
                                       uint32_t layerMask = kAllLayers,
                                       QueryTriggers triggers = QueryTriggers::UseGlobal);

  void StepPhysics(float fixedDeltaTime) override;

  // Logs `text` as a warning the first time `key` is reported in this world.
  void WarnOnce(std::string_view key, std::string_view text);

  // Module-internal: the simulation behind this service.
  struct Impl;
  Impl& Internal() { return *impl; }

 private:
  std::unique_ptr<Impl> impl;
};

// The current world's physics, as game code calls it.
namespace Physics {
PhysicsWorld& World();
inline std::optional<RaycastHit> Raycast(const Vec3& origin, const Vec3& direction,
                                         float maxDistance = kInfinity,
                                         uint32_t layerMask = kDefaultRaycastLayers,
                                         QueryTriggers triggers = QueryTriggers::UseGlobal) {
  return World().Raycast(origin, direction, maxDistance, layerMask, triggers);
}
inline std::vector<RaycastHit> RaycastAll(const Vec3& origin, const Vec3& direction,
                                          float maxDistance = kInfinity,
                                          uint32_t layerMask = kDefaultRaycastLayers,
                                          QueryTriggers triggers = QueryTriggers::UseGlobal) {
  return World().RaycastAll(origin, direction, maxDistance, layerMask, triggers);
}
inline std::vector<Collider*> OverlapSphere(const Vec3& center, float radius,
                                            uint32_t layerMask = kAllLayers,
                                            QueryTriggers triggers = QueryTriggers::UseGlobal) {
  return World().OverlapSphere(center, radius, layerMask, triggers);
}
}  // namespace Physics

}  // namespace kelto
