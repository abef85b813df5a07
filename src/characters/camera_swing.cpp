#include "characters/camera_swing.h"

#include <cmath>

#include "platform/engine/game_object.h"
#include "platform/engine/world.h"

namespace kelto {

void CameraSwing::Describe(TypeBuilder<CameraSwing>& type) {
  type.Field("Speed", &CameraSwing::Speed);
}

void CameraSwing::OnFrame() {
  GameObject& self = gameObject();
  Vec3 degrees = Speed * float(std::sin(GetWorld().time.time));
  // About the object's own axes: the turn is applied after its current rotation.
  self.SetRotation(self.Rotation() * Euler(degrees));
}

}  // namespace kelto
