#include "characters/text3d.h"

#include "platform/engine/game_object.h"
#include "platform/engine/math.h"
#include "platform/render/camera.h"

namespace kelto {

void Text3D::Describe(TypeBuilder<Text3D>& type) {
  type.Field("text", &Text3D::text).Field("Distance", &Text3D::Distance);
}

void Text3D::OnCreate() {
  if (!text) text = gameObject().GetComponent<TextMesh>();
}

void Text3D::SetText(const std::string& texts) {
  if (TextMesh* mesh = text.Get()) mesh->SetText(texts);
}

void Text3D::OnFrame() {
  Camera* camera = Camera::Main();
  if (!camera) return;
  GameObject& self = gameObject();
  Vec3 fromCamera = self.Position() - camera->gameObject().Position();
  if (Magnitude(fromCamera) > Distance) {
    self.SetLocalScale(Vector3::Zero);
    return;
  }
  self.SetLocalScale(Vector3::One);
  // The text reads from behind its object, so the label looks the way the camera looks.
  self.SetRotation(LookRotation(Normalized(fromCamera)));
}

}  // namespace kelto
