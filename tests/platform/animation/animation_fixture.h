#pragma once
// A world on a simulated clock whose animation library is filled in memory, a small rig of
// child objects to animate, and a component that records the messages animation sends.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/animation/animation_library.h"
#include "platform/animation/animator.h"
#include "platform/engine/content.h"
#include "platform/engine/world.h"
#include "support/level_json.h"

namespace kelto::testing {

class EventRecorder : public Component {
  KELTO_COMPONENT(EventRecorder, Component)
 public:
  static void Describe(TypeBuilder<EventRecorder>& type) {
    type.Message("OnAction", &EventRecorder::OnAction)
        .Message("ReloadComplete", &EventRecorder::ReloadComplete)
        .Message("Step", &EventRecorder::Step)
        .Message("OnAnimatorIK", &EventRecorder::OnAnimatorIK);
  }
  int actions = 0;
  int reloads = 0;
  std::vector<int> steps;
  std::vector<int> ikLayers;
  std::vector<double> actionTimes;  // world time of each OnAction
  void OnAction() {
    ++actions;
    actionTimes.push_back(GetWorld().time.time);
  }
  void ReloadComplete() { ++reloads; }
  void Step(int n) { steps.push_back(n); }
  void OnAnimatorIK(int layer) { ikLayers.push_back(layer); }
};

// Angle in degrees between a rotation and Euler(degrees).
inline float DegreesFrom(const Quat& q, const Vec3& degrees) {
  return Angle(q, Euler(degrees));
}

class AnimationTest : public ::testing::Test {
 protected:
  AnimationTest() : library(std::make_shared<ContentLibrary>()), world(library), scope(world) {
    (void)EventRecorder::StaticType();
    (void)Animator::StaticType();
  }

  void AddClip(const std::string& name, std::string_view json) {
    std::vector<std::string> errors;
    EXPECT_TRUE(WorldAnimations(world).AddClip(name, Json(json), "clips/" + name, errors));
    for (auto& e : errors) ADD_FAILURE() << e;
  }
  void AddController(const std::string& name, std::string_view json) {
    std::vector<std::string> errors;
    EXPECT_TRUE(
        WorldAnimations(world).AddController(name, Json(json), "controllers/" + name, errors));
    for (auto& e : errors) ADD_FAILURE() << e;
  }

  // Rig/Body/Arm and Rig/Body/Leg, with an animator and an event recorder on Rig.
  Animator* MakeRig(const std::string& controller) {
    rig = world.CreateObject("Rig");
    body = world.CreateObject("Body", rig);
    arm = world.CreateObject("Arm", body);
    leg = world.CreateObject("Leg", body);
    recorder = rig->AddComponent<EventRecorder>();
    auto* animator = rig->AddComponent<Animator>();
    EXPECT_TRUE(animator->SetController(controller));
    return animator;
  }

  void Step(int frames = 1, float dt = 1.0f / 60) {
    for (int i = 0; i < frames; ++i) world.Frame(dt);
  }

  std::shared_ptr<ContentLibrary> library;
  World world;
  World::Scope scope;
  GameObject* rig = nullptr;
  GameObject* body = nullptr;
  GameObject* arm = nullptr;
  GameObject* leg = nullptr;
  EventRecorder* recorder = nullptr;
};

}  // namespace kelto::testing
