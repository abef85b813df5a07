#include "characters/ladder.h"

#include "characters/fps_controller.h"
#include "platform/engine/game_object.h"
#include "platform/physics/collider.h"

namespace kelto {

void Ladder::OnTriggerStay(Collider& other) {
  // The collider may be a part of the character (a hit box), so look up to its root.
  FPSController* controls = other.gameObject().GetComponentInParent<FPSController>();
  if (controls && controls->IsActiveAndEnabled()) controls->Climb(controls->inputDirection.z);
}

}  // namespace kelto
