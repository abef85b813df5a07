#pragma once
// The floating name label above a character or object. It shows its text on the engine's 3D
// text mesh of the same object and turns to face the main camera every frame; beyond Distance
// from the camera it shrinks to nothing, so far labels neither draw nor clutter the view.
#include <string>

#include "platform/engine/component.h"
#include "platform/engine/object.h"
#include "platform/render/effects.h"

namespace kelto {

class Text3D : public Component {
  KELTO_COMPONENT(Text3D, Component)
 public:
  static void Describe(TypeBuilder<Text3D>& type);

  Handle<TextMesh> text;  // found on creation when level data leaves it empty
  float Distance = 3000;

  // Sets the mesh's text when there is a mesh.
  void SetText(const std::string& texts);

  void OnCreate() override;
  void OnFrame() override;
};

}  // namespace kelto
