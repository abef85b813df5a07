#pragma once
// A world on a simulated 50 Hz clock with helpers that build physics objects in code.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/engine/content.h"
#include "platform/engine/world.h"
#include "platform/physics/character_controller.h"
#include "platform/physics/collider.h"
#include "platform/physics/physics.h"
#include "platform/physics/rigid_body.h"
#include "platform/physics/wheel_collider.h"

namespace kelto::testing {

// Records every physics event its object receives, as "Kind:OtherName".
class EventLog : public Component, public PhysicsListener {
  KELTO_COMPONENT(EventLog, Component)
 public:
  std::vector<std::string> events;
  std::vector<Collision> collisions;
  std::vector<ControllerColliderHit> controllerHits;

  void OnCollisionEnter(const Collision& c) override { Note("CollisionEnter", c); }
  void OnCollisionStay(const Collision& c) override { Note("CollisionStay", c); }
  void OnCollisionExit(const Collision& c) override { Note("CollisionExit", c); }
  void OnTriggerEnter(Collider& other) override { Add("TriggerEnter", other.gameObject().name); }
  void OnTriggerStay(Collider& other) override { Add("TriggerStay", other.gameObject().name); }
  void OnTriggerExit(Collider& other) override { Add("TriggerExit", other.gameObject().name); }
  void OnControllerColliderHit(const ControllerColliderHit& hit) override {
    controllerHits.push_back(hit);
  }

  int Count(const std::string& entry) const {
    int n = 0;
    for (auto& e : events) n += e == entry;
    return n;
  }

 private:
  void Note(const char* kind, const Collision& c) {
    Add(kind, c.gameObject ? c.gameObject->name : "?");
    collisions.push_back(c);
  }
  void Add(const char* kind, const std::string& other) {
    events.push_back(std::string(kind) + ":" + other);
  }
};

class PhysicsTest : public ::testing::Test {
 protected:
  PhysicsTest() : library(std::make_shared<ContentLibrary>()), world(library), scope(world) {}

  PhysicsWorld& Physics() { return PhysicsWorld::Of(world); }

  // Steps whole fixed steps (the world's fixed step is 0.02 s).
  void Step(int steps = 1) {
    for (int i = 0; i < steps; ++i) world.Frame(world.time.fixedDeltaTime);
  }

  GameObject* Box(const std::string& name, const Vec3& position, const Vec3& size,
                  GameObject* parent = nullptr) {
    GameObject* o = world.CreateObject(name, parent);
    o->SetPosition(position);
    o->AddComponent<BoxCollider>()->Size = size;
    Refresh(*o);
    return o;
  }

  GameObject* Ground(float size = 100) { return Box("Ground", {0, -0.5f, 0}, {size, 1, size}); }

  // Fields set after AddComponent reach the simulation at the next step; tests that query
  // before stepping apply them at once.
  void Refresh(GameObject& o) {
    for (auto* c : o.GetComponents<Collider>()) {
      c->SetEnabled(false);
      c->SetEnabled(true);
    }
  }

  std::shared_ptr<ContentLibrary> library;
  World world;
  World::Scope scope;
};

}  // namespace kelto::testing
