/*
 * Gives a test its own World, made current for the test's lifetime, and bake settings that point
 * at an emptied cache directory. Tests place boxes, call Nav().Bake(settings) and advance time
 * with Step.
 */
#pragma once
// A world with static geometry built in code and a private navigation cache directory.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "platform/engine/content.h"
#include "platform/engine/world.h"
#include "platform/nav/nav_agent.h"
#include "platform/nav/navigation.h"
#include "platform/physics/collider.h"
#include "platform/physics/physics.h"

namespace kelto::testing {

class NavTest : public ::testing::Test {
 protected:
  NavTest() : library(std::make_shared<ContentLibrary>()), world(library), scope(world) {
    cache = std::filesystem::temp_directory_path() /
            ("kelto-nav-" +
             std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    // A run that ended before its destructor may have left files here, and they could turn a bake
    // expected to build into a cache hit.
    std::filesystem::remove_all(cache);
    settings.cacheDirectory = cache;
    settings.threads = 2;
  }
  ~NavTest() override { std::filesystem::remove_all(cache); }

  NavigationWorld& Nav() { return NavigationWorld::Of(world); }

  GameObject* Box(const std::string& name, const Vec3& position, const Vec3& size, bool walkable) {
    GameObject* o = world.CreateObject(name);
    o->SetPosition(position);
    auto* box = o->AddComponent<BoxCollider>();
    box->Size = size;
    box->Walkable = walkable;
    return o;
  }
  // A 40 m square of walkable ground whose top is at y = 0.
  GameObject* Ground() { return Box("Ground", {0, -0.5f, 0}, {40, 1, 40}, true); }

  void Step(int steps = 1) {
    for (int i = 0; i < steps; ++i) world.Frame(world.time.fixedDeltaTime);
  }

  // The order matters: world is built from library and scope from world, and destruction runs in
  // reverse, so the scope ends before its world.
  std::shared_ptr<ContentLibrary> library;
  World world;
  World::Scope scope;
  std::filesystem::path cache;
  NavMeshSettings settings;
};

}  // namespace kelto::testing
