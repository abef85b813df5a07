#pragma once
// A walking course built from level data on a simulated 50 Hz clock (one physics step per
// frame): flat ground, a low step, a wall, a steep ramp and a ladder against a high wall, and
// a "Walker" template with a capsule controller and a motor.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "characters/character_motor.h"
#include "platform/engine/content.h"
#include "platform/engine/game_object.h"
#include "platform/engine/scene_manager.h"
#include "platform/engine/world.h"
#include "platform/physics/physics.h"
#include "platform/physics/register.h"
#include "support/level_json.h"

namespace kelto::testing {

// Collects the motor's notifications in the order they arrive.
class MotionLog : public Component {
  KELTO_COMPONENT(MotionLog, Component)
 public:
  static void Describe(TypeBuilder<MotionLog>& type) {
    type.Message("OnJump", &MotionLog::OnJump)
        .Message("OnFall", &MotionLog::OnFall)
        .Message("OnLand", &MotionLog::OnLand)
        .Message("OnExternalVelocity", &MotionLog::OnExternalVelocity);
  }
  void OnJump() { events.push_back("OnJump"); }
  void OnFall() { events.push_back("OnFall"); }
  void OnLand() { events.push_back("OnLand"); }
  void OnExternalVelocity() { events.push_back("OnExternalVelocity"); }
  int Count(const std::string& name) const {
    int n = 0;
    for (auto& e : events) n += e == name;
    return n;
  }
  std::vector<std::string> events;
};

inline void AddMotorCourse(ContentLibrary& library) {
  RegisterPhysicsTypes();
  (void)MotionLog::StaticType();
  (void)CharacterMotor::StaticType();
  library.AddTemplate("Walker", Json(R"({"name": "Walker", "layer": 8, "components": [
      {"type": "CharacterController", "fields": {"Radius": 0.3, "Height": 1.8,
        "Center": [0, 0.9, 0], "StepOffset": 0.3, "SlopeLimit": 45}},
      {"type": "CharacterMotor"},
      {"type": "MotionLog"}],
    "children": [
      {"name": "Feet", "layer": 8, "position": [0, 0.1, 0],
       "components": [{"type": "BoxCollider", "fields": {"Size": [0.3, 0.2, 0.3],
                                                         "IsTrigger": false}}]}]})"));
  // Lanes along +x: z = 0 a 0.25 m step at x 3..5, z = 10 a wall at x 3, z = -20 a 60° ramp,
  // z = 30 a ladder in front of a 4 m wall at x 5. Everything solid is on layer 12 except the
  // ground, which is on the walker's own layer 8 (the remote probe's default).
  library.AddScene("course", Json(R"({"objects": [
      {"name": "Ground", "layer": 8, "position": [0, -0.5, 0],
       "components": [{"type": "BoxCollider", "fields": {"Size": [400, 1, 400]}}]},
      {"name": "Step", "layer": 12, "position": [4, 0.125, 0],
       "components": [{"type": "BoxCollider", "fields": {"Size": [2, 0.25, 4]}}]},
      {"name": "Wall", "layer": 12, "position": [3.5, 1.5, 10],
       "components": [{"type": "BoxCollider", "fields": {"Size": [1, 3, 6]}}]},
      {"name": "Ramp", "layer": 12, "position": [0, 5, -20], "rotation": [0, 0, 60],
       "components": [{"type": "BoxCollider", "fields": {"Size": [16, 1, 6]}}]},
      {"name": "HighWall", "layer": 12, "position": [5.5, 2, 30],
       "components": [{"type": "BoxCollider", "fields": {"Size": [1, 4, 6]}}]}]})"));
}

class MotorCourse : public ::testing::Test {
 protected:
  MotorCourse() : library(std::make_shared<ContentLibrary>()), world(library), scope(world) {
    AddMotorCourse(*library);
    EXPECT_TRUE(world.Scenes().LoadSceneNow("course"));
  }

  // A walker standing at `position`, facing +x, settled on whatever is under it.
  CharacterMotor& Walker(Vec3 position, int settleSteps = 10) {
    GameObject* o = world.Instantiate("Walker", position, Euler(0, 90, 0));
    EXPECT_NE(o, nullptr);
    Step(settleSteps);
    return *o->GetComponent<CharacterMotor>();
  }
  static MotionLog& Log(CharacterMotor& m) { return *m.gameObject().GetComponent<MotionLog>(); }
  static Vec3 Position(CharacterMotor& m) { return m.gameObject().Position(); }

  void Step(int steps = 1) {
    for (int i = 0; i < steps; ++i) world.Frame(world.time.fixedDeltaTime);
  }
  void StepSeconds(float seconds) { Step(int(seconds / world.time.fixedDeltaTime + 0.5f)); }

  std::shared_ptr<ContentLibrary> library;
  World world;
  World::Scope scope;
};

}  // namespace kelto::testing
