/*
 * Tests derive from the fixture, build objects in its world and advance them with Step, sharing
 * its camera setup and vector comparison.
 */
#pragma once
// A headless world with an 800x600 screen, for the renderer's plain-data parts.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/engine/content.h"
#include "platform/engine/game_object.h"
#include "platform/engine/screen.h"
#include "platform/engine/world.h"
#include "platform/render/camera.h"

namespace kelto::testing {

class RenderTest : public ::testing::Test {
 protected:
  RenderTest() : world(std::make_shared<ContentLibrary>()), scope(world) {
    Screen::Current() = {800, 600};
  }
  Camera* MakeCamera(Vec3 position = {0, 0, 0}, Vec3 euler = {0, 0, 0},
                     const char* name = "Camera") {
    GameObject* o = world.CreateObject(name);
    o->SetPosition(position);
    o->SetEulerAngles(euler);
    return o->AddComponent<Camera>();
  }
  // Time moves only in fixed steps of dt, so by default Step(6) advances 0.1 s.
  void Step(int frames = 1, float dt = 1.0f / 60) {
    for (int i = 0; i < frames; ++i) world.Frame(dt);
  }
  // Must stay declared before scope: members are destroyed in reverse, so the scope ends while its
  // world still exists.
  World world;
  World::Scope scope;
};

// The tolerance applies per axis, not to the distance between the points.
inline void ExpectNear(const Vec3& a, const Vec3& b, float tolerance = 1e-3f) {
  EXPECT_NEAR(a.x, b.x, tolerance);
  EXPECT_NEAR(a.y, b.y, tolerance);
  EXPECT_NEAR(a.z, b.z, tolerance);
}

}  // namespace kelto::testing
