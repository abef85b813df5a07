#pragma once
// A surface or socket that accepts placed items: the ground, a foundation, a wall's door frame.
// A placeable item offers its keys (FPSItemPlacing.KeyPair) and the area takes it when the two
// lists share a key; the default list on both sides is one empty key, so a plain item fits any
// plain area. With Snap set, whatever is placed here takes this object's own position and
// rotation, wherever the aim met it.
#include <string>
#include <vector>

#include "platform/engine/component.h"

namespace kelto {

class PlacingArea : public Component {
  KELTO_COMPONENT(PlacingArea, Component)
 public:
  static void Describe(TypeBuilder<PlacingArea>& type);

  bool Snap = false;
  std::vector<std::string> KeyPair{""};

  // True when both lists are empty, or when any of the area's keys equals any of `keys`
  // (exactly, case and all).
  bool KeyPairChecker(const std::vector<std::string>& keys) const;

  void OnStart() override;
};

}  // namespace kelto
