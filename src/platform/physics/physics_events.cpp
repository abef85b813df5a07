// Contact and trigger events: which pairs touch after a step, and who is told.
#include <algorithm>
#include <cmath>
#include <map>
#include <tuple>
#include <vector>

#include "platform/engine/log.h"
#include "platform/engine/strings.h"
#include "platform/physics/collider.h"
#include "platform/physics/internal/backend.h"
#include "platform/physics/rigid_body.h"

namespace kelto {

using namespace physics_detail;

// --- events ---

Collider* PhysicsWorld::Impl::ColliderOf(const btCollisionObject* object, int childIndex) const {
  // Maps a Bullet object and child index back to the Collider behind it. A body's user pointer is
  // its RigidBody, so the index picks from `children`; an index outside that range, such as -1,
  // falls back to the first child, and a body without children gives null. For other kinds the
  // user pointer is the collider itself and the index is ignored.
  if (!object) return nullptr;
  if (object->getUserIndex() == kKindBody) {
    auto* body = static_cast<RigidBody*>(object->getUserPointer());
    auto& children = body->Backend()->children;
    if (children.empty()) return nullptr;
    if (childIndex >= 0 && childIndex < int(children.size())) return children[childIndex];
    return children.front();
  }
  return static_cast<Collider*>(object->getUserPointer());
}

namespace {

enum class EventKind {
  CollisionEnter,
  CollisionStay,
  CollisionExit,
  TriggerEnter,
  TriggerStay,
  TriggerExit
};

// One side's view of an event, queued until all pairs have been compared. The handles allow a
// callback to destroy a collider that later events in the queue still name.
struct PendingEvent {
  EventKind kind;
  Handle<Collider> self, other;
  Collision collision;
};

void DeliverTo(GameObject& object, const PendingEvent& e, Collider* other) {
  // Handles are gathered before the first callback, so a listener that adds or removes components
  // cannot disturb the walk over Components(). Each is resolved again just before its call, which
  // passes over one that an earlier listener disabled or destroyed.
  std::vector<Handle<Component>> listeners;
  for (auto& c : object.Components())
    if (dynamic_cast<PhysicsListener*>(c.get())) listeners.push_back(c.get());
  for (auto& handle : listeners) {
    Component* c = handle.Get();
    if (!c || !c->Enabled() || c->IsDestroying()) continue;
    auto* listener = dynamic_cast<PhysicsListener*>(c);
    switch (e.kind) {
      case EventKind::CollisionEnter: listener->OnCollisionEnter(e.collision); break;
      case EventKind::CollisionStay: listener->OnCollisionStay(e.collision); break;
      case EventKind::CollisionExit: listener->OnCollisionExit(e.collision); break;
      case EventKind::TriggerEnter:
        if (other) listener->OnTriggerEnter(*other);
        break;
      case EventKind::TriggerStay:
        if (other) listener->OnTriggerStay(*other);
        break;
      case EventKind::TriggerExit:
        if (other) listener->OnTriggerExit(*other);
        break;
    }
  }
}

void Deliver(const PendingEvent& e) {
  Collider* self = e.self.Get();
  if (!self) return;
  Collider* other = e.other.Get();
  // Trigger events need both sides alive; a collision exit is told even when the other is gone.
  bool trigger = e.kind == EventKind::TriggerEnter || e.kind == EventKind::TriggerStay ||
                 e.kind == EventKind::TriggerExit;
  if (trigger && !other) return;
  // Both target objects are held as handles before any callback runs, since the first DeliverTo
  // may destroy what the second would use.
  Handle<GameObject> own = &self->gameObject();
  RigidBody* body = self->AttachedRigidbody();
  Handle<GameObject> bodyObject = body ? &body->gameObject() : nullptr;
  // The pointers are filled in at delivery, from the handles, so an exit whose other side is gone
  // carries nulls instead of stale pointers.
  PendingEvent local = e;
  local.collision.collider = other;
  local.collision.gameObject = other ? &other->gameObject() : nullptr;
  local.collision.rigidbody = other ? other->AttachedRigidbody() : nullptr;
  local.collision.thisCollider = self;
  if (GameObject* o = own.Get()) DeliverTo(*o, local, other);
  // When the collider sits on the body's own object, this comparison keeps its listeners from
  // being told twice.
  if (GameObject* b = bodyObject.Get(); b && !(bodyObject == own)) DeliverTo(*b, local, other);
}

// Velocity of a body before this step's solver changed it (what the contact met).
Vec3 VelocityBefore(const btCollisionObject* object) {
  if (object->getUserIndex() != kKindBody) return {0, 0, 0};
  return static_cast<RigidBody*>(object->getUserPointer())->Backend()->velocityBefore;
}

}  // namespace

// Gathers the pairs touching now from Bullet's manifolds and compares them with `pairs`, the set
// of the previous step: a key in both is a stay, one only in `now` an enter, one only in `pairs`
// an exit. Two events are queued per pair, one for each side.
void PhysicsWorld::Impl::CollectEvents() {
  std::map<PairKey, PairState> now;
  int manifolds = dispatcher.getNumManifolds();
  for (int i = 0; i < manifolds; ++i) {
    btPersistentManifold* m = dispatcher.getManifoldByIndexInternal(i);
    int points = m->getNumContacts();
    if (points == 0) continue;
    const btCollisionObject* objA = m->getBody0();
    const btCollisionObject* objB = m->getBody1();
    bool trigger = !objA->hasContactResponse() || !objB->hasContactResponse();
    // Triggers need a real overlap; collisions count while points are kept (within a couple of
    // centimetres, which covers resting contact).
    int first = -1;
    // With distances 0.01 and -0.02, a trigger takes point 1, the first that really overlaps,
    // while a collision takes point 0. A trigger with only positive distances does not count as
    // touching.
    for (int p = 0; p < points && first < 0; ++p)
      if (!trigger || m->getContactPoint(p).getDistance() < 0) first = p;
    if (first < 0) continue;
    const btManifoldPoint& pt = m->getContactPoint(first);
    Collider* a = ColliderOf(objA, pt.m_index0);
    Collider* b = ColliderOf(objB, pt.m_index1);
    if (!a || !b || a == b) continue;
    // Bullet may list a pair in either order, so the lower id becomes `a` and the key stays the
    // same from step to step; otherwise a lasting contact could look like an exit plus an enter.
    // Ids with index 7 and 3 swap, making 3 side `a`.
    bool swap = std::tuple(a->Id().index, a->Id().generation) >
                std::tuple(b->Id().index, b->Id().generation);
    if (swap) {
      std::swap(a, b);
      std::swap(objA, objB);
    }
    PairKey key{a->Id(), b->Id()};
    auto [it, inserted] = now.try_emplace(key);
    PairState& state = it->second;
    // Several manifolds can belong to one collider pair; the later ones add their points and
    // impulses to the same state.
    if (inserted) {
      state.a = a;
      state.b = b;
      state.trigger = trigger;
    }
    if (trigger) continue;
    for (int p = 0; p < points; ++p) {
      const btManifoldPoint& cp = m->getContactPoint(p);
      // Bullet's normal points from body 1 to body 0.
      Vec3 normal = FromBt(cp.m_normalWorldOnB);
      Vec3 point = FromBt((cp.getPositionWorldOnA() + cp.getPositionWorldOnB()) * 0.5f);
      Vec3 impulse = normal * float(cp.getAppliedImpulse());
      // After a swap `a` is Bullet's body 1, so the normal must be turned to keep pointing from
      // `b` towards `a`.
      if (swap) {
        normal = -normal;
        impulse = -impulse;
      }
      state.onA.contacts.push_back({point, normal, float(cp.getDistance())});
      state.onB.contacts.push_back({point, -normal, float(cp.getDistance())});
      state.onA.impulse += impulse;
      state.onB.impulse -= impulse;
    }
    Vec3 relative = VelocityBefore(objB) - VelocityBefore(objA);
    state.onA.relativeVelocity = relative;
    state.onB.relativeVelocity = -relative;
  }

  std::vector<PendingEvent> events;
  for (auto& [key, state] : now) {
    auto before = pairs.find(key);
    bool stay = before != pairs.end();
    EventKind kind = state.trigger ? (stay ? EventKind::TriggerStay : EventKind::TriggerEnter)
                                   : (stay ? EventKind::CollisionStay : EventKind::CollisionEnter);
    if (stay && !state.trigger) {
      // Keep the velocity of the first contact, as the enter event reported it.
      state.onA.relativeVelocity = before->second.onA.relativeVelocity;
      state.onB.relativeVelocity = before->second.onB.relativeVelocity;
    }
    events.push_back({kind, state.a, state.b, state.onA});
    events.push_back({kind, state.b, state.a, state.onB});
  }
  for (auto& [key, state] : pairs) {
    if (now.count(key)) continue;
    EventKind kind = state.trigger ? EventKind::TriggerExit : EventKind::CollisionExit;
    // The contact points belong to the previous step, so the exit is sent from copies without
    // them.
    Collision onA = state.onA, onB = state.onB;
    onA.contacts.clear();
    onB.contacts.clear();
    events.push_back({kind, state.a, state.b, onA});
    events.push_back({kind, state.b, state.a, onB});
  }
  // The queue holds its own copies and handles, so delivery reads neither map and can wait until
  // the new set is stored.
  pairs = std::move(now);
  for (auto& e : events) Deliver(e);
}

}  // namespace kelto
