#pragma once
// A match with a battle royale's zone as the test sets it: the safe circle, the damage boundary
// and the time to the next shrink, for the parts that read them (the maps, the bots).
#include <optional>

#include "match/network_gameplay_manager.h"

namespace kelto::testing {

class ZoneMatch : public NetworkGameplayManager {
  KELTO_COMPONENT(ZoneMatch, NetworkGameplayManager)
 public:
  std::optional<SafeCircle> safe, boundary;
  float timeLeft = 0;
  std::optional<SafeCircle> SafeArea() const override { return safe; }
  std::optional<SafeCircle> DamageBoundary() const override { return boundary; }
  float TimeToNextArea() const override { return timeLeft; }
};

}  // namespace kelto::testing
