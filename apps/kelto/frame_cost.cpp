#include "apps/kelto/frame_cost.h"

#include "apps/kelto/register_types.h"
#include "platform/engine/frame_profile.h"
#include "platform/engine/world.h"

namespace kelto {

namespace {

constexpr const char* kSubsystems[] = {"physics", "navigation and bots", "characters", "network",
                                       "the rest"};

// The subsystem a service's own work counts for, by the phase it runs in.
const char* SubsystemOfPhase(ServicePhase phase) {
  switch (phase) {
    case ServicePhase::Network: return "network";
    case ServicePhase::Physics: return "physics";
    case ServicePhase::Navigation: return "navigation and bots";
    default: return "the rest";
  }
}

}  // namespace

std::vector<SubsystemCost> CostBySubsystem(const FrameProfile& profile, double meanFrameMicros) {
  std::vector<SubsystemCost> out;
  for (const char* name : kSubsystems) out.push_back({name, 0});
  auto add = [&out](const std::string& name, double seconds) {
    for (auto& cost : out)
      if (cost.name == name) cost.micros += seconds;
  };
  for (int phase = 0; phase < FrameProfile::kPhases; ++phase)
    add(SubsystemOfPhase(ServicePhase(phase)), profile.services[std::size_t(phase)]);
  for (auto& [type, seconds] : profile.hooks) add(SubsystemOf(*type), seconds);
  add("the rest", profile.engine);
  // The sampled seconds become shares of the run's mean frame, so the parts add up to it.
  double total = profile.sampledSeconds;
  for (auto& cost : out) cost.micros = total > 0 ? cost.micros / total * meanFrameMicros : 0;
  return out;
}

}  // namespace kelto
