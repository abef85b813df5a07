#pragma once
// A world on a simulated clock with content built in memory, and a component that records its
// hooks, for the engine's own tests.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/engine/content.h"
#include "platform/engine/scene_manager.h"
#include "platform/engine/world.h"
#include "support/level_json.h"

namespace kelto::testing {

// Every hook call of every Recorder in the world, as "name.Hook".
struct HookJournal {
  std::vector<std::string> entries;
  std::vector<std::string> Take() { return std::exchange(entries, {}); }
};

class Recorder : public Component {
  KELTO_COMPONENT(Recorder, Component)
 public:
  static void Describe(TypeBuilder<Recorder>& type) {
    type.Field("label", &Recorder::label)
        .Field("peer", &Recorder::peer)
        .Message("Ping", &Recorder::Ping)
        .Message("Hit", &Recorder::Hit);
  }

  std::string label;
  Handle<GameObject> peer;
  int pings = 0;
  std::vector<int> hits;

  void Ping() { ++pings; }
  void Hit(int amount, std::string from) {
    hits.push_back(amount);
    lastHitFrom = from;
  }
  std::string lastHitFrom;

  void OnCreate() override { Note("OnCreate"); }
  void OnEnable() override { Note("OnEnable"); }
  void OnStart() override { Note("OnStart"); }
  void OnFrame() override { Note("OnFrame"); }
  void OnDisable() override { Note("OnDisable"); }
  void OnDestroy() override { Note("OnDestroy"); }

 private:
  void Note(const char* hook) {
    GetWorld().Local<HookJournal>().entries.push_back((label.empty() ? Name() : label) + "." +
                                                      hook);
  }
};

class WorldTest : public ::testing::Test {
 protected:
  WorldTest() : library(std::make_shared<ContentLibrary>()), world(library), scope(world) {
    (void)Recorder::StaticType();  // level data finds registered types only
  }

  void Step(int frames = 1, float dt = 1.0f / 60) {
    for (int i = 0; i < frames; ++i) world.Frame(dt);
  }
  std::vector<std::string> Journal() { return world.Local<HookJournal>().Take(); }

  std::shared_ptr<ContentLibrary> library;
  World world;
  World::Scope scope;
};

}  // namespace kelto::testing
