#pragma once
// Clothing colours by choice: each part names the objects below this one (paths from it) whose
// MeshRenderers it paints, and the colours to choose from. Choice picks the colour of every
// part at once (a team's or a character preset's index; it wraps round each part's list), so a
// shirt's chest, sleeves and shoulders change together.
#include <string>
#include <vector>

#include "platform/engine/component.h"
#include "platform/engine/math.h"

namespace kelto {

struct SwatchPart {
  std::vector<std::string> Paths;
  std::vector<Color> Colors;
  static void Describe(RecordBuilder<SwatchPart>& r);
};

class ColorSwatch : public Component {
  KELTO_COMPONENT(ColorSwatch, Component)
 public:
  static void Describe(TypeBuilder<ColorSwatch>& type);

  std::vector<SwatchPart> Parts;
  int Choice = 0;

  // Paints the parts with choice `choice` (negative counts from the end).
  void SetChoice(int choice);

  void OnCreate() override;
};

}  // namespace kelto
