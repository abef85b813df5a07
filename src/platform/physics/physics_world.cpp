/*
 * Keeps a Bullet world in step with the game's colliders, rigid bodies and wheels. Box, sphere and
 * capsule colliders that are not triggers join the compound shape of the nearest registered body
 * above them; the others get a collision object of their own, static or kinematic. A step copies
 * changed game state into Bullet, runs the wheels, advances the simulation, writes the moved
 * bodies back to their game objects and then gathers events. Layer masks held here feed the pair
 * filter, which decides what may meet at all. Bullet keeps raw pointers to shapes, mesh data and
 * bodies, so things must leave the world before their memory is released.
 */
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <tuple>

#include "platform/engine/content.h"
#include "platform/engine/log.h"
#include "platform/engine/strings.h"
#include "platform/engine/value.h"
#include "platform/physics/character_controller.h"
#include "platform/physics/collider.h"
#include "platform/physics/internal/backend.h"
#include "platform/physics/rigid_body.h"
#include "platform/physics/wheel_collider.h"

namespace kelto {

using namespace physics_detail;

namespace {

// Pairs the layer matrix lets meet, minus the ones nothing needs: two static colliders, a
// controller and solid static geometry (the controller sweeps against that itself), two
// controllers, and a body's triggers with their own body.
class PairFilter : public btOverlapFilterCallback {
 public:
  // Both directions of the layer test must pass. The rest reads what Insert and RebuildBody stored
  // on the objects: the first user index is the kind, the second is the owning body's id, where 0
  // means no owner and so never counts as a match.
  bool needBroadphaseCollision(btBroadphaseProxy* p0, btBroadphaseProxy* p1) const override {
    if (!(p0->m_collisionFilterGroup & p1->m_collisionFilterMask) ||
        !(p1->m_collisionFilterGroup & p0->m_collisionFilterMask))
      return false;
    auto* a = static_cast<const btCollisionObject*>(p0->m_clientObject);
    auto* b = static_cast<const btCollisionObject*>(p1->m_clientObject);
    bool staticA = a->isStaticObject(), staticB = b->isStaticObject();
    if (staticA && staticB) return false;
    bool solidA = a->hasContactResponse(), solidB = b->hasContactResponse();
    int kindA = a->getUserIndex(), kindB = b->getUserIndex();
    if (kindA == kKindController && (kindB == kKindController || (staticB && solidB))) return false;
    if (kindB == kKindController && staticA && solidA) return false;
    int ownerA = a->getUserIndex2(), ownerB = b->getUserIndex2();
    if (ownerA != 0 && ownerA == ownerB) return false;
    return true;
  }
};

// The tolerance grows with the distance from the origin, as float precision shrinks there. Within
// one unit of the origin it is about 0.00001 units; at 1000 units it is 1e-10 * 1e6 = 1e-4
// squared, so 0.01 units.
bool NearlySame(const Vec3& a, const Vec3& b) {
  return SqrMagnitude(a - b) <= 1e-10f * std::max(1.0f, SqrMagnitude(a));
}
// The absolute value is needed because q and -q are the same rotation, and a trip through Bullet
// may flip the sign. The limit lets through turns of up to roughly a twentieth of a degree.
bool NearlySame(const Quat& a, const Quat& b) {
  return std::abs(glm::dot(a, b)) >= 1 - 1e-7f;
}

// Only used to weigh colliders against each other for the centre of mass. A capsule is one full
// sphere plus a cylinder of length l: radius 0.5 and length 1 give about 0.52 + 0.79 = 1.31.
float Volume(const Collider& c) {
  switch (c.Kind()) {
    case ShapeKind::Box: {
      Vec3 h = static_cast<const BoxCollider&>(c).ScaledHalfExtents();
      return 8 * h.x * h.y * h.z;
    }
    case ShapeKind::Sphere: {
      float r = static_cast<const SphereCollider&>(c).ScaledRadius();
      return 4.18879f * r * r * r;
    }
    case ShapeKind::Capsule: {
      float r, l;
      static_cast<const CapsuleCollider&>(c).ScaledDimensions(r, l);
      return 4.18879f * r * r * r + 3.14159f * r * r * l;
    }
    default: return 0;
  }
}

// Decides between the two ways into the world. What passes here can be a child of a body's
// compound; triggers, meshes, terrains and controllers need their own collision object.
bool Compoundable(const Collider& c) {
  return !c.IsTrigger && (c.Kind() == ShapeKind::Box || c.Kind() == ShapeKind::Sphere ||
                          c.Kind() == ShapeKind::Capsule);
}

}  // namespace

// --- the service ---

PhysicsWorld::Impl::Impl() : filter(std::make_unique<PairFilter>()) {
  // The pair cache stores only the raw pointer, so the filter has to live as long as the world
  // uses it.
  world.getPairCache()->setOverlapFilterCallback(filter.get());
  // Bullet now refreshes the bounding boxes of active objects only. Whatever moves a sleeping or
  // static object must update its box itself, as SyncCollider does.
  world.setForceUpdateAllAabbs(false);
  // Moved static colliders (hit boxes following an animation) find their new pairs once per
  // step in the broadphase pass, instead of one tree query per move.
  broadphase.m_deferedcollide = true;
  world.setGravity(btVector3(0, -9.81f, 0));
  layerMasks.fill(kAllLayers);
}

PhysicsWorld::Impl::~Impl() {
  // Components normally leave before the service; whatever is still here goes first.
  for (Collider* c : colliders) {
    // Clearing the registered flag makes a later RemoveCollider return at once, and clearing the
    // body pointer keeps Extract from touching a body that is gone.
    auto& be = c->Backend();
    if (be.object) RemoveObject(*be.object);
    be.object.reset();
    be.registered = false;
    be.built = false;
    be.body = nullptr;
  }
  for (RigidBody* b : bodies) {
    if (auto* bb = b->Backend(); bb && bb->body) {
      // The world holds a plain pointer to the body, so it must be taken out before the body is
      // destroyed.
      world.removeRigidBody(bb->body.get());
      bb->body.reset();
      bb->registered = false;
    }
  }
}

PhysicsWorld::PhysicsWorld() : impl(std::make_unique<Impl>()) {
  impl->owner = this;
}
PhysicsWorld::~PhysicsWorld() = default;

PhysicsWorld& PhysicsWorld::Of(World& world) {
  // The service is created on first use and configured exactly then, so physics.json is read once
  // for a world and not on later lookups.
  if (auto* existing = world.FindLocal<PhysicsWorld>()) return *existing;
  PhysicsWorld& physics = world.Local<PhysicsWorld>();
  physics.Configure(world.Content());
  return physics;
}

PhysicsWorld& Physics::World() {
  return PhysicsWorld::Of(kelto::World::Current());
}

Vec3 PhysicsWorld::Gravity() const {
  return FromBt(impl->world.getGravity());
}

void PhysicsWorld::SetGravity(const Vec3& gravity) {
  if (!IsFinite(gravity)) {
    WarnOnce("gravity", "[Physics] Gravity must be finite; it is left unchanged.");
    return;
  }
  impl->world.setGravity(ToBt(gravity));
  // Bullet's own setGravity reaches only bodies that are awake. The loop hands the new value to
  // sleepers too and wakes them, or a resting body would ignore the change until something touched
  // it.
  for (RigidBody* b : impl->bodies) {
    auto* bb = b->Backend();
    if (bb->body && bb->useGravity) bb->body->setGravity(ToBt(gravity));
    if (bb->body) bb->body->activate();
  }
}

bool PhysicsWorld::LayersCollide(int a, int b) const {
  // Layers outside 0..31 meet nothing, which also keeps the array index and the bit shift in
  // range.
  if (a < 0 || a > 31 || b < 0 || b > 31) return false;
  return (impl->layerMasks[a] & LayerBit(b)) != 0;
}

uint32_t PhysicsWorld::CollisionMaskOf(int layer) const {
  return layer >= 0 && layer < 32 ? impl->layerMasks[layer] : 0;
}

void PhysicsWorld::SetLayersCollide(int a, int b, bool collide) {
  if (a < 0 || a > 31 || b < 0 || b > 31) {
    WarnOnce("layer-range", Cat("[Physics] Layers are 0..31; ", a, " and ", b, " ignored."));
    return;
  }
  // The matrix is kept symmetric because the pair filter asks both sides. Switching off 3 and 5
  // clears bit 5 in the mask of layer 3 and bit 3 in the mask of layer 5; for a equal to b the
  // second call changes nothing.
  auto set = [&](int x, int y) {
    if (collide)
      impl->layerMasks[x] |= LayerBit(y);
    else
      impl->layerMasks[x] &= ~LayerBit(y);
  };
  set(a, b);
  set(b, a);
  // Re-filter everything in the world: existing pairs of layers that no longer meet go away.
  for (Collider* c : impl->colliders)
    if (c->Backend().object) impl->ApplyFilter(*c->Backend().object, c->Backend().layer);
  // A compound's children have no proxy of their own, so they are filtered by the layer of the
  // object that carries the body.
  for (RigidBody* r : impl->bodies)
    if (r->Backend()->body) impl->ApplyFilter(*r->Backend()->body, r->gameObject().layer);
}

// A missing directory or file leaves the defaults in place. Each setting is checked by itself, so
// a bad gravity entry is logged and the ignore list is still applied.
void PhysicsWorld::Configure(const ContentLibrary& library) {
  namespace fs = std::filesystem;
  if (library.Directory().empty()) return;
  fs::path file = library.Directory() / "physics.json";
  std::error_code ec;
  if (!fs::exists(file, ec)) return;
  std::ifstream in(file, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  Value root;
  std::string error;
  if (!ParseJson(text.str(), root, error) || !root.IsObject()) {
    // An empty error text means the JSON parsed but its root was not an object.
    Log::Error(Cat("[Physics] physics.json: ", error.empty() ? "expected an object" : error));
    return;
  }
  if (const Value* g = root.Find("gravity")) {
    if (g->IsArray() && g->Items().size() == 3 && g->Items()[0].IsNumber() &&
        g->Items()[1].IsNumber() && g->Items()[2].IsNumber())
      SetGravity(
          Vec3(g->Items()[0].AsNumber(), g->Items()[1].AsNumber(), g->Items()[2].AsNumber()));
    else
      Log::Error("[Physics] physics.json:/gravity: expected three numbers");
  }
  if (const Value* q = root.Find("queriesHitTriggers"); q && q->IsBool())
    queriesHitTriggers = q->AsBool();
  if (const Value* ignore = root.Find("ignore"); ignore && ignore->IsArray()) {
    // Accepts a layer number or a project layer name. Numbers lose their fraction, so 2.7 means
    // layer 2; other value types give -1, which the range check below rejects.
    auto layerOf = [&](const Value& v) {
      if (v.IsNumber()) return int(v.AsNumber());
      if (v.IsString()) return library.Project().LayerByName(v.AsString());
      return -1;
    };
    for (std::size_t i = 0; i < ignore->Items().size(); ++i) {
      const Value& pair = ignore->Items()[i];
      // An entry that is not an array of exactly two items becomes -1 on both sides, so wrong form
      // and unknown layers share one error message and only that entry is skipped.
      int a = pair.IsArray() && pair.Items().size() == 2 ? layerOf(pair.Items()[0]) : -1;
      int b = pair.IsArray() && pair.Items().size() == 2 ? layerOf(pair.Items()[1]) : -1;
      if (a < 0 || a > 31 || b < 0 || b > 31) {
        Log::Error(Cat("[Physics] physics.json:/ignore/", i, ": expected two known layers"));
        continue;
      }
      SetLayersCollide(a, b, false);
    }
  }
}

void PhysicsWorld::WarnOnce(std::string_view key, std::string_view text) {
  // The key alone decides, not the text: the first message under a key is logged and later ones
  // are dropped, even if they name another object.
  if (impl->warned.insert(std::string(key)).second) Log::Warning(text);
}

// --- registration ---

RigidBody* PhysicsWorld::Impl::FindBodyFor(const Collider& collider) const {
  // The search starts at the collider's own object and stops at the first RigidBody it meets. If
  // that one is not registered the result is null; a registered body further up is not considered.
  for (const GameObject* o = &collider.gameObject(); o; o = o->Parent()) {
    if (auto* body = o->GetComponent<RigidBody>())
      return body->Backend() && body->Backend()->registered ? body : nullptr;
  }
  return nullptr;
}

// Changes the layer bits on the live proxy, so the object need not leave and re-enter the world.
// Cleaning its pairs drops the collision data cached under the old bits. An object without a proxy
// is not in the broadphase and is left alone.
void PhysicsWorld::Impl::ApplyFilter(btCollisionObject& object, int layer) {
  btBroadphaseProxy* proxy = object.getBroadphaseHandle();
  if (!proxy) return;
  proxy->m_collisionFilterGroup = int(LayerBit(layer));
  proxy->m_collisionFilterMask = int(layer >= 0 && layer < 32 ? layerMasks[layer] : 0);
  world.getBroadphase()->getOverlappingPairCache()->cleanProxyFromPairs(proxy, &dispatcher);
  broadphase.RescanTerrains();
}

// A level holds thousands of static colliders, and the world walks its object list several times
// a step (bounding boxes, kinematic states, simulation islands) for the few objects that move.
// A static object needs none of that: pairs and queries reach it through the broadphase, its box
// is set where it is placed (SyncCollider), and it joins no island (its island tag stays -1, as
// the world would set it). So static objects get their broadphase proxy here and stay out of
// the list.
void PhysicsWorld::Impl::AddObject(btCollisionObject& object, int group, int mask) {
  if (!object.isStaticObject()) {
    world.addCollisionObject(&object, group, mask);
    return;
  }
  // Nothing recomputes this box during the step, so it has to be right for the transform the
  // object holds now; the caller sets shape and transform first.
  btVector3 lo, hi;
  object.getCollisionShape()->getAabb(object.getWorldTransform(), lo, hi);
  object.setBroadphaseHandle(broadphase.createProxy(
      lo, hi, object.getCollisionShape()->getShapeType(), &object, group, mask, &dispatcher));
}

void PhysicsWorld::Impl::RemoveObject(btCollisionObject& object) {
  // Objects in the world's list have an index of 0 or more; static ones added straight to the
  // broadphase keep -1 and are undone by hand below.
  if (object.getWorldArrayIndex() >= 0) {
    world.removeCollisionObject(&object);
    return;
  }
  if (btBroadphaseProxy* proxy = object.getBroadphaseHandle()) {
    // The cached pair data has to go while the proxy still exists. Clearing the handle afterwards
    // makes a second removal do nothing.
    broadphase.getOverlappingPairCache()->cleanProxyFromPairs(proxy, &dispatcher);
    broadphase.destroyProxy(proxy, &dispatcher);
    object.setBroadphaseHandle(nullptr);
  }
}

void PhysicsWorld::Impl::AddCollider(Collider& collider) {
  auto& be = collider.Backend();
  if (be.registered) return;
  be.registered = true;
  // The collider remembers its slot so that removal needs no search.
  be.listIndex = colliders.size();
  colliders.push_back(&collider);
  Insert(collider);
}

void PhysicsWorld::Impl::RemoveCollider(Collider& collider) {
  auto& be = collider.Backend();
  if (!be.registered) return;
  Extract(collider);
  be.registered = false;
  std::size_t i = be.listIndex;
  // The last entry fills the gap and learns its new slot. Removing A from [A, B, C] leaves [C, B]
  // with C at index 0. Order is not kept, and removing the last entry just assigns it to itself
  // before the pop.
  colliders[i] = colliders.back();
  colliders[i]->Backend().listIndex = i;
  colliders.pop_back();
}

void PhysicsWorld::Impl::Insert(Collider& collider) {
  auto& be = collider.Backend();
  // These values are recorded even if the build below fails. The collider then stays registered
  // without an object, and SyncCollider tries again once its hash or scale differs from what was
  // stored.
  be.shapeHash = collider.ShapeHash();
  be.trigger = collider.IsTrigger;
  be.scale = collider.gameObject().LossyScale();
  be.built = BuildShape(collider);
  if (!be.built) return;
  GameObject& go = collider.gameObject();
  be.layer = go.layer;
  RigidBody* attached = FindBodyFor(collider);
  // The body absorbs the collider: its pose is baked into the compound by the rebuild, and no
  // separate object is made.
  if (attached && Compoundable(collider)) {
    be.body = attached;
    attached->Backend()->children.push_back(&collider);
    RebuildBody(*attached);
    return;
  }
  if (attached && !collider.IsTrigger && collider.Kind() != ShapeKind::Controller)
    owner->WarnOnce(Cat("static-under-body:", collider.Type().name),
                    Cat("[Physics] A ", collider.Type().name, " on \"", go.name,
                        "\" cannot move with a rigid body; it stays static."));
  bool isController = collider.Kind() == ShapeKind::Controller;
  auto object = std::make_unique<btCollisionObject>();
  object->setCollisionShape(be.shape.get());
  object->setUserPointer(&collider);
  object->setUserIndex(isController ? kKindController : kKindCollider);
  // Controllers and triggers under a body follow game objects, so they are kinematic. The body's
  // id goes along, which lets the pair filter drop a trigger's overlap with its own body.
  bool moving = isController || (attached && collider.IsTrigger);
  object->setUserIndex2(moving && attached ? attached->Backend()->id : 0);
  int flags = moving ? btCollisionObject::CF_KINEMATIC_OBJECT : btCollisionObject::CF_STATIC_OBJECT;
  if (collider.IsTrigger) flags |= btCollisionObject::CF_NO_CONTACT_RESPONSE;
  object->setCollisionFlags(flags);
  // A moving object must never fall asleep, since Bullet refreshes the boxes of active objects
  // only. Static ones start asleep and keep no island awake.
  object->forceActivationState(moving ? DISABLE_DEACTIVATION : ISLAND_SLEEPING);
  be.position = go.Position();
  // Controllers stay upright whatever the object's rotation is; SyncCollider applies the same
  // rule, or it would see a difference on each look.
  be.rotation = isController ? QuatIdentity : go.Rotation();
  object->setWorldTransform(ToBt(be.position, be.rotation) * be.offset);
  AddObject(*object, int(LayerBit(be.layer)), int(layerMasks[be.layer & 31]));
  be.object = std::move(object);
  if (collider.Kind() == ShapeKind::Terrain)
    terrains.push_back(static_cast<TerrainCollider*>(&collider));
}

// Undoes Insert but leaves the collider registered and its shape alive. A body that is still
// registered is rebuilt at once, because its old compound points at this shape, which the next
// BuildShape frees.
void PhysicsWorld::Impl::Extract(Collider& collider) {
  auto& be = collider.Backend();
  if (be.body) {
    RigidBody* body = be.body;
    be.body = nullptr;
    auto& children = body->Backend()->children;
    std::erase(children, &collider);
    if (body->Backend()->registered) RebuildBody(*body);
  } else if (be.object) {
    RemoveObject(*be.object);
    be.object.reset();
    if (collider.Kind() == ShapeKind::Terrain) std::erase(terrains, &collider);
  }
  be.childIndex = -1;
  be.built = false;
}

void PhysicsWorld::Impl::AddBody(RigidBody& body) {
  auto* bb = body.Backend();
  if (bb->registered) return;
  // Set before the search below because FindBodyFor returns registered bodies only. The id must
  // also exist by now, as Insert stamps it on the body's triggers.
  bb->registered = true;
  bb->id = nextBodyId++;
  bb->listIndex = bodies.size();
  bodies.push_back(&body);
  // Colliders already in the world that now belong to this body move into it.
  std::vector<Collider*> adopt;
  for (Collider* c : body.gameObject().GetComponentsInChildren<Collider>(false))
    if (c->Backend().registered && FindBodyFor(*c) == &body) adopt.push_back(c);
  bb->registered = false;  // extracting must not rebuild a body that does not exist yet
  // A collider may come from a body higher in the hierarchy. That body is still registered, so
  // Extract rebuilds it without the collider.
  for (Collider* c : adopt) Extract(*c);
  bb->registered = true;
  for (Collider* c : adopt) {
    auto& be = c->Backend();
    be.shapeHash = c->ShapeHash();
    be.trigger = c->IsTrigger;
    be.scale = c->gameObject().LossyScale();
    be.built = BuildShape(*c);
    if (!be.built) continue;
    be.layer = c->gameObject().layer;
    // Children are added directly instead of through Insert, which would rebuild the body for each
    // one. Ten colliders cost the single rebuild at the end.
    if (Compoundable(*c)) {
      be.body = &body;
      bb->children.push_back(c);
    } else {
      Insert(*c);
    }
  }
  RebuildBody(body);
}

void PhysicsWorld::Impl::RemoveBody(RigidBody& body) {
  auto* bb = body.Backend();
  if (!bb->registered) return;
  // The members must be gathered while the body is still registered, since FindBodyFor would
  // otherwise not return it. They are its compound children and the separate objects, such as
  // triggers, that belong to it.
  std::vector<Collider*> members;
  for (Collider* c : body.gameObject().GetComponentsInChildren<Collider>(true))
    if (c->Backend().registered &&
        (c->Backend().body == &body || (c->Backend().object && FindBodyFor(*c) == &body)))
      members.push_back(c);
  // With the flag off, Extract skips the rebuild, and the later Insert calls can no longer attach
  // anything to this body.
  bb->registered = false;
  for (Collider* c : members) Extract(*c);
  bb->children.clear();
  if (bb->body) {
    // The order matters: the world lets go of the body, then the body is freed, and only then the
    // compound it pointed to.
    world.removeRigidBody(bb->body.get());
    bb->body.reset();
  }
  bb->compound.reset();
  std::size_t i = bb->listIndex;
  bodies[i] = bodies.back();
  bodies[i]->Backend()->listIndex = i;
  bodies.pop_back();
  // Each member finds its new place: in a compound if another registered body is found for it,
  // otherwise as an object of its own.
  for (Collider* c : members) Insert(*c);
}

void PhysicsWorld::Impl::AddWheel(WheelCollider& wheel) {
  if (std::find(wheels.begin(), wheels.end(), &wheel) == wheels.end()) wheels.push_back(&wheel);
}

void PhysicsWorld::Impl::RemoveWheel(WheelCollider& wheel) {
  std::erase(wheels, &wheel);
}

bool PhysicsWorld::Impl::BuildShape(Collider& collider) {
  auto& be = collider.Backend();
  // The shape goes before the mesh interface because a mesh shape holds a pointer to it. By now no
  // compound or collision object may still use the old shape.
  be.shape.reset();
  be.meshInterface.reset();
  be.offset = btTransform::getIdentity();
  if (!collider.Valid(*owner)) return false;
  GameObject& go = collider.gameObject();
  Vec3 scale = go.LossyScale();
  be.scale = scale;
  // The offset is in the object's own axes and gets rotated with it later. A Center of (0, 1, 0)
  // at scale 2 puts the shape 2 units along the object's up axis.
  be.offset.setOrigin(ToBt(collider.Center * scale));
  switch (collider.Kind()) {
    case ShapeKind::Box: {
      Vec3 h = static_cast<BoxCollider&>(collider).ScaledHalfExtents();
      auto box = std::make_unique<btBoxShape>(ToBt(h));
      float smallest = std::min({h.x, h.y, h.z});
      // Bullet's default margin of 0.04 is too thick for thin boxes, so it shrinks to a fifth of
      // the smallest half extent. At 0.2 that is just 0.04, at 0.05 it is 0.01, and it never drops
      // below 0.001.
      if (smallest < 0.2f) box->setMargin(std::max(0.001f, smallest * 0.2f));
      be.shape = std::move(box);
      break;
    }
    case ShapeKind::Sphere:
      be.shape =
          std::make_unique<btSphereShape>(static_cast<SphereCollider&>(collider).ScaledRadius());
      break;
    case ShapeKind::Capsule: {
      auto& capsule = static_cast<CapsuleCollider&>(collider);
      float r, l;
      capsule.ScaledDimensions(r, l);
      // Zero lies along X, 2 along Z, and any other value stands along Y. The length l leaves out
      // the round caps, as Bullet expects.
      if (capsule.Direction == 0)
        be.shape = std::make_unique<btCapsuleShapeX>(r, l);
      else if (capsule.Direction == 2)
        be.shape = std::make_unique<btCapsuleShapeZ>(r, l);
      else
        be.shape = std::make_unique<btCapsuleShape>(r, l);
      break;
    }
    case ShapeKind::Controller: {
      auto& controller = static_cast<CharacterController&>(collider);
      float r = controller.EffectiveRadius();
      // Bullet wants the distance between the two cap centres: a height of 2 with radius 0.5 gives
      // 1. The offset is then set again with the unscaled Center, and SyncCollider likewise
      // ignores scale for controllers.
      be.shape = std::make_unique<btCapsuleShape>(r, controller.EffectiveHeight() - 2 * r);
      be.offset.setOrigin(ToBt(controller.Center));
      break;
    }
    case ShapeKind::Mesh: {
      auto& mesh = static_cast<MeshCollider&>(collider);
      be.meshVertices.clear();
      for (const Vec3& v : mesh.Vertices) {
        // Scale is baked into the copied vertices, so a change of scale calls for a new shape.
        // Bullet reads these arrays in place, which is why they live in the backend and not on the
        // stack.
        Vec3 s = v * scale;
        be.meshVertices.insert(be.meshVertices.end(), {s.x, s.y, s.z});
      }
      be.meshIndices = mesh.Triangles;
      btIndexedMesh part;
      part.m_numTriangles = int(be.meshIndices.size() / 3);
      part.m_triangleIndexBase = reinterpret_cast<const unsigned char*>(be.meshIndices.data());
      part.m_triangleIndexStride = 3 * sizeof(int);
      part.m_numVertices = int(mesh.Vertices.size());
      part.m_vertexBase = reinterpret_cast<const unsigned char*>(be.meshVertices.data());
      part.m_vertexStride = 3 * sizeof(btScalar);
      be.meshInterface = std::make_unique<btTriangleIndexVertexArray>();
      be.meshInterface->addIndexedMesh(part, PHY_INTEGER);
      be.shape = std::make_unique<btBvhTriangleMeshShape>(be.meshInterface.get(), true);
      break;
    }
    case ShapeKind::Terrain: {
      auto& terrain = static_cast<TerrainCollider&>(collider);
      int n = terrain.Resolution;
      be.heights.resize(std::size_t(n) * n);
      float lo = kInfinity, hi = -kInfinity;
      for (int r = 0; r < n; ++r)
        for (int c = 0; c < n; ++c) {
          float h = terrain.Sample(c, r) * terrain.Size.y;
          // Heights are stored row by row, already multiplied by the vertical size: with n = 33,
          // column 2 of row 1 lands at index 35. The field reads this buffer in place.
          be.heights[std::size_t(r) * n + c] = h;
          lo = std::min(lo, h);
          hi = std::max(hi, h);
        }
      auto field =
          std::make_unique<btHeightfieldTerrainShape>(n, n, be.heights.data(), lo, hi, 1, false);
      // n samples span n - 1 gaps, so 65 samples over 128 units lie 2 units apart. The vertical
      // scale stays 1 because the heights are final.
      field->setLocalScaling(
          btVector3(terrain.Size.x / float(n - 1), 1, terrain.Size.z / float(n - 1)));
      if (n > 32) field->buildAccelerator();
      be.shape = std::move(field);
      // Bullet centres the field on its bounds; the terrain's corner is the object's position.
      be.offset.setOrigin(
          ToBt(terrain.Center + Vec3(terrain.Size.x / 2, (lo + hi) / 2, terrain.Size.z / 2)));
      break;
    }
  }
  return be.shape != nullptr;
}

// Builds the compound, mass and flags anew from the current children and settings, and reuses an
// existing btRigidBody so its velocity carries over. It ends with the body in the world, whether
// or not it was there before.
void PhysicsWorld::Impl::RebuildBody(RigidBody& body) {
  auto* bb = body.Backend();
  GameObject& go = body.gameObject();
  Vec3 position = go.Position();
  Quat rotation = go.Rotation();
  btTransform objectPose = ToBt(position, rotation);
  btTransform inverseObject = objectPose.inverse();

  // Centre of mass: given, or the volume-weighted centre of the colliders.
  Vec3 com = body.CenterOfMass();
  if (!body.explicitCenterOfMass) {
    float total = 0;
    Vec3 sum{0, 0, 0};
    for (Collider* c : bb->children) {
      auto& be = c->Backend();
      btTransform local =
          inverseObject * ToBt(c->gameObject().Position(), c->gameObject().Rotation()) * be.offset;
      // The tiny floor keeps the total above zero once there is a child, so the division is
      // defined. Boxes of volume 3 at x = 0 and volume 1 at x = 4 give a centre at x = 1.
      float v = std::max(Volume(*c), 1e-6f);
      sum += FromBt(local.getOrigin()) * v;
      total += v;
    }
    com = total > 0 ? sum / total : Vec3(0, 0, 0);
    body.centerOfMass = com;
  }
  bb->com = com;
  btTransform bodyPose = objectPose;
  // Bullet takes a body's origin as its centre of mass, so the body sits at that point and not at
  // the object's position. SyncBody adds this shift and WriteBack removes it.
  bodyPose.setOrigin(objectPose * ToBt(com));
  btTransform inverseBody = bodyPose.inverse();

  auto compound = std::make_unique<btCompoundShape>(true, int(bb->children.size()));
  for (std::size_t i = 0; i < bb->children.size(); ++i) {
    Collider* c = bb->children[i];
    auto& be = c->Backend();
    btTransform local =
        inverseBody * ToBt(c->gameObject().Position(), c->gameObject().Rotation()) * be.offset;
    compound->addChildShape(local, be.shape.get());
    // The child index equals the position in the compound, so both lists must be filled in the
    // same order.
    be.childIndex = int(i);
  }

  btVector3 linear(0, 0, 0), angular(0, 0, 0);
  if (bb->body) {
    linear = bb->body->getLinearVelocity();
    angular = bb->body->getAngularVelocity();
    // The body leaves the world before its shape, mass and flags change, and addRigidBody below
    // files it again by its new state.
    world.removeRigidBody(bb->body.get());
  }
  bb->kinematic = body.IsKinematic;
  float mass = std::isfinite(body.Mass) && body.Mass > 0 ? body.Mass : 1.0f;
  bb->mass = mass;
  btVector3 inertia(0, 0, 0);
  if (!bb->kinematic) {
    if (compound->getNumChildShapes() > 0)
      compound->calculateLocalInertia(mass, inertia);
    else
      inertia = btVector3(1, 1, 1) * (0.4f * mass);
  }
  bb->motion.pose = bodyPose;
  if (!bb->body) {
    btRigidBody::btRigidBodyConstructionInfo info(bb->kinematic ? 0 : mass, &bb->motion,
                                                  compound.get(), inertia);
    info.m_friction = 0.6f;
    info.m_restitution = 0;
    bb->body = std::make_unique<btRigidBody>(info);
  } else {
    bb->body->setCollisionShape(compound.get());
    bb->body->setMassProps(bb->kinematic ? 0 : mass, inertia);
  }
  // The old compound is released only here, once the body already points at the new one.
  bb->compound = std::move(compound);
  btRigidBody& rb = *bb->body;
  rb.setWorldTransform(bodyPose);
  rb.setInterpolationWorldTransform(bodyPose);
  rb.updateInertiaTensor();
  rb.setUserPointer(&body);
  rb.setUserIndex(kKindBody);
  rb.setUserIndex2(bb->id);
  // Bullet marks a body of mass 0 as static by itself. That bit has to go for a kinematic body, or
  // the pair filter would treat it as static geometry and drop its contacts with other static
  // objects such as triggers.
  int flags = rb.getCollisionFlags() &
              ~(btCollisionObject::CF_KINEMATIC_OBJECT | btCollisionObject::CF_STATIC_OBJECT);
  if (bb->kinematic) flags |= btCollisionObject::CF_KINEMATIC_OBJECT;
  rb.setCollisionFlags(flags);
  rb.forceActivationState(bb->kinematic ? DISABLE_DEACTIVATION : ACTIVE_TAG);
  rb.setDeactivationTime(0);
  if (!bb->kinematic) {
    rb.setLinearVelocity(linear);
    rb.setAngularVelocity(angular);
  }
  bb->useGravity = body.UseGravity;
  bb->drag = body.Drag;
  bb->angularDrag = body.AngularDrag;
  // Bullet multiplies velocity by (1 - damping) to the power of dt, so this form yields exp(-drag
  // * dt) for any step size. Drag 1 gives a damping of 0.632, and half a second leaves about 61%
  // of the speed.
  rb.setDamping(btScalar(1 - std::exp(-std::max(0.0f, body.Drag))),
                btScalar(1 - std::exp(-std::max(0.0f, body.AngularDrag))));
  int layer = go.layer;
  world.addRigidBody(&rb, int(LayerBit(layer)), int(layerMasks[layer & 31]));
  // addRigidBody sets the world's gravity; a body without gravity gets none.
  if (!bb->useGravity) {
    rb.setFlags(rb.getFlags() | BT_DISABLE_WORLD_GRAVITY);
    rb.setGravity(btVector3(0, 0, 0));
  } else {
    rb.setFlags(rb.getFlags() & ~BT_DISABLE_WORLD_GRAVITY);
    rb.setGravity(world.getGravity());
  }
  // Remembering the pose keeps the next SyncBody from taking it for a move made by game code.
  bb->writtenPosition = position;
  bb->writtenRotation = rotation;
}

// --- the step ---

namespace {
// World position, rotation and scale of an object in one walk up its hierarchy.
void WorldPose(const GameObject& object, Vec3& position, Quat& rotation, Vec3& scale) {
  position = object.LocalPosition();
  rotation = object.LocalRotation();
  scale = object.LocalScale();
  for (const GameObject* o = object.Parent(); o; o = o->Parent()) {
    // Scale comes first, then rotation, then the parent's position. A child at (1, 0, 0) under an
    // unrotated parent at (5, 0, 0) with scale 2 ends at (7, 0, 0).
    position = o->LocalRotation() * (o->LocalScale() * position) + o->LocalPosition();
    rotation = o->LocalRotation() * rotation;
    scale = o->LocalScale() * scale;
  }
}
}  // namespace

void PhysicsWorld::Impl::SyncCollider(Collider& collider) {
  auto& be = collider.Backend();
  GameObject& go = collider.gameObject();
  // Most colliders of a level never move: their pose is worked out again only when the object
  // or an ancestor took a new transform since the last look. Their shape can still change.
  const bool moved = !be.poseKnown || go.WorldTransformStamp() > be.poseClock;
  if (!moved) {
    if (collider.ShapeHash() != be.shapeHash) {
      Extract(collider);
      Insert(collider);
      be.poseKnown = false;
      return;
    }
  } else {
    // The clock is read before the pose, so a transform that changes afterwards gets a later stamp
    // and is not missed on the next look.
    const uint64_t clock = GameObject::TransformClock();
    Vec3 position, scale;
    Quat rotation;
    WorldPose(go, position, rotation, scale);
    bool isController = collider.Kind() == ShapeKind::Controller;
    if (collider.ShapeHash() != be.shapeHash || (!isController && scale != be.scale)) {
      Extract(collider);
      Insert(collider);
      // The new object has been placed by Insert; forgetting the pose makes the next step compare
      // it in full once more.
      be.poseKnown = false;
      return;
    }
    // Compound children and failed builds have no object to place.
    if (!be.built || !be.object) return;
    if (isController) rotation = QuatIdentity;
    if (position != be.position || rotation != be.rotation) {
      be.position = position;
      be.rotation = rotation;
      be.object->setWorldTransform(ToBt(position, rotation) * be.offset);
      // Static objects are not in the world's list, so no later pass would refresh this box.
      world.updateSingleAabb(be.object.get());
    }
    be.poseClock = clock;
    be.poseKnown = true;
  }
  if (!be.built || !be.object) return;
  // A layer change need not come with a new transform, so it is checked for objects that did not
  // move as well.
  if (go.layer != be.layer) {
    be.layer = go.layer;
    ApplyFilter(*be.object, be.layer);
  }
}

void PhysicsWorld::Impl::SyncMass(RigidBody& body) {
  auto* bb = body.Backend();
  // A kinematic body has mass 0 in Bullet, so its Mass is only picked up by the rebuild when it
  // turns dynamic. NaN equals nothing and therefore reaches the check below.
  if (!bb->body || bb->kinematic || body.Mass == bb->mass) return;
  if (!std::isfinite(body.Mass) || body.Mass <= 0) {
    owner->WarnOnce("mass", Cat("[Physics] Mass of \"", body.gameObject().name,
                                "\" must be positive and finite; the old mass stays."));
    return;
  }
  bb->mass = body.Mass;
  btVector3 inertia(1, 1, 1);
  if (bb->compound->getNumChildShapes() > 0)
    bb->compound->calculateLocalInertia(bb->mass, inertia);
  else
    inertia *= 0.4f * bb->mass;
  bb->body->setMassProps(bb->mass, inertia);
  // setMassProps changes only the inertia in the body's own axes; the tensor in world axes has to
  // be derived again.
  bb->body->updateInertiaTensor();
}

void PhysicsWorld::Impl::SyncBody(RigidBody& body, float /*dt*/) {
  auto* bb = body.Backend();
  if (!bb->body) return;
  btRigidBody& rb = *bb->body;
  GameObject& go = body.gameObject();
  if (body.IsKinematic != bb->kinematic) {
    // The rebuild reads all settings and the pose afresh, so nothing is left to compare.
    RebuildBody(body);
    return;
  }
  SyncMass(body);
  if (body.UseGravity != bb->useGravity) {
    bb->useGravity = body.UseGravity;
    if (bb->useGravity) {
      rb.setFlags(rb.getFlags() & ~BT_DISABLE_WORLD_GRAVITY);
      rb.setGravity(world.getGravity());
    } else {
      rb.setFlags(rb.getFlags() | BT_DISABLE_WORLD_GRAVITY);
      rb.setGravity(btVector3(0, 0, 0));
    }
    // A sleeping body would otherwise hang in place after gravity is switched on.
    rb.activate();
  }
  if (body.Drag != bb->drag || body.AngularDrag != bb->angularDrag) {
    bb->drag = body.Drag;
    bb->angularDrag = body.AngularDrag;
    float d = std::isfinite(body.Drag) ? std::max(0.0f, body.Drag) : 0.0f;
    float a = std::isfinite(body.AngularDrag) ? std::max(0.0f, body.AngularDrag) : 0.0f;
    rb.setDamping(btScalar(1 - std::exp(-d)), btScalar(1 - std::exp(-a)));
  }
  Vec3 position = go.Position();
  Quat rotation = go.Rotation();
  btTransform pose = ToBt(position, rotation);
  pose.setOrigin(pose * ToBt(bb->com));
  if (bb->kinematic) {
    // Bullet fetches a kinematic body's pose from its motion state during the step and works out
    // its velocity from the change, so the body is not moved directly here.
    bb->motion.pose = pose;
  } else if (!NearlySame(position, bb->writtenPosition) ||
             !NearlySame(rotation, bb->writtenRotation)) {
    // The pose differs from the one last written, so game code moved the object. The body jumps
    // there and keeps its velocity; setting the interpolation transform too leaves no trace of the
    // old place.
    rb.setWorldTransform(pose);
    rb.setInterpolationWorldTransform(pose);
    bb->motion.pose = pose;
    rb.activate();
    bb->writtenPosition = position;
    bb->writtenRotation = rotation;
  }
}

void PhysicsWorld::Impl::WriteBack(RigidBody& body) {
  auto* bb = body.Backend();
  // Sleeping bodies have not moved, and kinematic ones are led by their game object, so neither is
  // written.
  if (!bb->body || bb->kinematic || !bb->body->isActive()) return;
  btTransform pose = bb->body->getWorldTransform();
  // Steps back from the centre of mass to the object's origin: with com (0, 1, 0) and an unrotated
  // body at (0, 3, 0), the object goes to (0, 2, 0).
  pose.setOrigin(pose * ToBt(-bb->com));
  Vec3 position = FromBt(pose.getOrigin());
  Quat rotation = FromBt(pose.getRotation());
  body.gameObject().SetPositionAndRotation(position, rotation);
  bb->writtenPosition = position;
  bb->writtenRotation = rotation;
}

void PhysicsWorld::StepPhysics(float dt) {
  // The negated comparison also turns away NaN, along with zero and negative steps.
  if (!(dt > 0) || !std::isfinite(dt)) return;
  Impl& m = *impl;
  // Nearly all of a level's colliders only get a look (moved? reshaped?), and the look costs the
  // reads of the collider, its backend and its object, scattered over the heap. Those of the
  // colliders a few places ahead are started early, so the reads overlap instead of queueing.
  constexpr std::size_t kAhead = 4;
  const std::size_t count = m.colliders.size();
  for (std::size_t i = 0; i < count; ++i) {
    // Three distances because each read needs the one before it: at i = 0 collider 12 is fetched,
    // then the backend and object of collider 8, then the parent of collider 4.
    if (i + 3 * kAhead < count) __builtin_prefetch(m.colliders[i + 3 * kAhead]);
    if (i + 2 * kAhead < count) {
      Collider* ahead = m.colliders[i + 2 * kAhead];
      // The backend's fields read each step, which may straddle two lines.
      __builtin_prefetch(&ahead->Backend().poseClock);
      __builtin_prefetch(&ahead->Backend().trigger);
      // The object's layer and, a line on, its transform and parent.
      const char* layer = reinterpret_cast<const char*>(&ahead->gameObject().layer);
      __builtin_prefetch(layer);
      __builtin_prefetch(layer + 64);
      __builtin_prefetch(reinterpret_cast<const char*>(ahead) + 64);  // the shape's fields
    }
    if (i + kAhead < count)
      if (const GameObject* parent = m.colliders[i + kAhead]->gameObject().Parent())
        __builtin_prefetch(parent);
    m.SyncCollider(*m.colliders[i]);
  }
  // Bodies follow the colliders, whose changes may just have rebuilt them.
  for (std::size_t i = 0; i < m.bodies.size(); ++i) m.SyncBody(*m.bodies[i], dt);

  // Wheels: find the ground first, so each wheel knows how many share its body's weight.
  std::vector<std::pair<WheelCollider*, RigidBody*>> active;
  std::map<RigidBody*, int> grounded;
  for (WheelCollider* w : m.wheels) {
    RigidBody* body = w->AttachedRigidbody();
    if (!body || !body->Backend()->body) continue;
    bool touching = w->Probe(*body);
    active.push_back({w, body});
    if (touching) ++grounded[body];
  }
  // A car with three of its four wheels on the ground passes 3 to all four. If none touches, the
  // lookup creates the entry as 0.
  for (auto& [wheel, body] : active) wheel->Simulate(*body, dt, grounded[body]);

  // Taken after the wheels have run and before the solver changes the velocities, which cannot be
  // recovered once the step is done.
  for (RigidBody* b : m.bodies)
    if (auto* rb = b->Backend()->body.get())
      b->Backend()->velocityBefore = FromBt(rb->getLinearVelocity());
  // With zero substeps Bullet takes one step of exactly dt, with no leftover time and no
  // interpolation, so WriteBack reads the true end state.
  m.world.stepSimulation(dt, 0, dt);
  for (std::size_t i = 0; i < m.bodies.size(); ++i) m.WriteBack(*m.bodies[i]);
  // Runs last, when the game objects already stand at this step's poses.
  m.CollectEvents();
}

}  // namespace kelto
