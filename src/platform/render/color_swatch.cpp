/*
 * Paints mesh renderers below an object with colours picked by one index, when the component is
 * created and whenever SetChoice is called.
 */
#include "platform/render/color_swatch.h"

#include "platform/engine/game_object.h"
#include "platform/engine/log.h"
#include "platform/render/mesh_renderer.h"

namespace kelto {

void SwatchPart::Describe(RecordBuilder<SwatchPart>& r) {
  r.Field("Paths", &SwatchPart::Paths).Field("Colors", &SwatchPart::Colors);
}

void ColorSwatch::Describe(TypeBuilder<ColorSwatch>& type) {
  type.Field("Parts", &ColorSwatch::Parts).Field("Choice", &ColorSwatch::Choice);
}

void ColorSwatch::SetChoice(int choice) {
  Choice = choice;
  for (const SwatchPart& part : Parts) {
    // Skipped because the modulo below would divide by zero.
    if (part.Colors.empty()) continue;
    int n = int(part.Colors.size());
    // In C++ the remainder of a negative number is negative, hence the second step: of 3 colours,
    // -1 picks index 2 and 4 picks index 1.
    const Color& color = part.Colors[std::size_t(((choice % n) + n) % n)];
    for (const std::string& path : part.Paths) {
      GameObject* o = gameObject().Find(path);
      MeshRenderer* renderer = o ? o->GetComponent<MeshRenderer>() : nullptr;
      if (!renderer) {
        Log::Warning(
            Cat("[Render] ColorSwatch on \"", gameObject().name, "\": no mesh at \"", path, "\"."));
        continue;
      }
      renderer->Color = color;
    }
  }
}

void ColorSwatch::OnCreate() {
  SetChoice(Choice);
}

}  // namespace kelto
