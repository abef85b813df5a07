// World services run in the order of their declared phases, never in the order they happened to
// be created.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/engine/world.h"

namespace kelto {
namespace {

using ::testing::ElementsAre;

struct ServiceJournal {
  std::vector<std::string> lines;
};

// A service of phase P that notes each hook it runs, and may run an extra action in ReadInput.
template <ServicePhase P>
struct Probe : WorldService {
  static constexpr ServicePhase kPhase = P;
  static std::string Name() { return std::to_string(int(P)); }
  void Note(const char* hook) {
    World::Current().Local<ServiceJournal>().lines.push_back(Name() + "." + hook);
  }
  void Pump() override { Note("Pump"); }
  void ReadInput() override {
    Note("ReadInput");
    if (duringReadInput) duringReadInput();
  }
  void StepPhysics(float) override { Note("StepPhysics"); }
  void Render() override { Note("Render"); }
  void (*duringReadInput)() = nullptr;
};

using Early = Probe<ServicePhase::Network>;  // "0"
using Middle = Probe<ServicePhase::Input>;   // "2"
using Late = Probe<ServicePhase::Physics>;   // "4"
using Last = Probe<ServicePhase::Audio>;     // "7"

std::vector<std::string> Lines(World& world, const char* hook) {
  std::vector<std::string> out;
  for (const std::string& line : world.Local<ServiceJournal>().lines)
    if (line.ends_with(std::string(".") + hook)) out.push_back(line.substr(0, line.find('.')));
  return out;
}

TEST(WorldServices, RunInPhaseOrderInEveryHookWhicheverWasCreatedFirst) {
  World world;
  world.time.fixedDeltaTime = 0.02f;
  // Created the wrong way round, as a module that asks for its service first would.
  world.Local<Last>();
  world.Local<Late>();
  world.Local<Middle>();
  world.Local<Early>();
  world.Frame(0.02f);
  for (const char* hook : {"Pump", "ReadInput", "StepPhysics", "Render"})
    EXPECT_THAT(Lines(world, hook), ElementsAre("0", "2", "4", "7")) << hook;
}

TEST(WorldServices, AServiceCreatedDuringAPassJoinsItOnlyWhenItsPhaseIsAhead) {
  World world;
  world.time.fixedDeltaTime = 0;
  Middle& middle = world.Local<Middle>();
  world.Local<Last>();
  middle.duringReadInput = [] {
    World::Current().Local<Late>();   // ahead of the running service: runs in this pass
    World::Current().Local<Early>();  // already passed: runs from the next pass
  };
  world.Frame(0.02f);
  EXPECT_THAT(Lines(world, "ReadInput"), ElementsAre("2", "4", "7"));
  middle.duringReadInput = nullptr;
  world.Local<ServiceJournal>().lines.clear();
  world.Frame(0.02f);
  EXPECT_THAT(Lines(world, "ReadInput"), ElementsAre("0", "2", "4", "7"));
  EXPECT_THAT(Lines(world, "Pump"), ElementsAre("0", "2", "4", "7"));
}

}  // namespace
}  // namespace kelto
