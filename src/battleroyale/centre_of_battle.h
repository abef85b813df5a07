#pragma once
// The level's marker for the middle of the fight: the battle royale's first safe circle is
// centred on the object named "CentreOfBattle", which carries this component.
#include "platform/engine/component.h"

namespace kelto {

class CentreOfBattle : public Component {
  KELTO_COMPONENT(CentreOfBattle, Component)
};

}  // namespace kelto
