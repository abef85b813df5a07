#pragma once
// The frame cost per subsystem that `kelto match` reports: the sampled frame profile
// (platform/engine/frame_profile.h) split into physics, navigation and bots, characters,
// network and the rest, each a share of the run's mean frame cost.
#include <string>
#include <vector>

namespace kelto {

struct FrameProfile;

struct SubsystemCost {
  std::string name;
  double micros = 0;  // mean per frame
};

// In a fixed order (physics, navigation and bots, characters, network, the rest); all zero
// when the profile sampled no frame.
std::vector<SubsystemCost> CostBySubsystem(const FrameProfile& profile, double meanFrameMicros);

}  // namespace kelto
