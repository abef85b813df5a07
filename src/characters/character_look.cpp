/*
 * Copies a clothing choice onto ColorSwatch components, either from the palette in a character's
 * creation data or from a living character to its body. Missing components or an absent palette
 * leave the colours untouched.
 */
#include "characters/character_look.h"

#include <algorithm>

#include "network/character_creation.h"
#include "platform/engine/game_object.h"
#include "platform/engine/log.h"
#include "platform/engine/strings.h"
#include "platform/net/network_view.h"
#include "platform/render/color_swatch.h"

namespace kelto {

namespace {

// The number of choices: the longest colour list of any part (shorter lists wrap round).
int ChoiceCount(const ColorSwatch& swatch) {
  // A swatch with no parts, or with empty colour lists alone, gives 0, which the caller takes as
  // nothing to choose from.
  std::size_t count = 0;
  for (const SwatchPart& part : swatch.Parts) count = std::max(count, part.Colors.size());
  return int(count);
}

}  // namespace

void WearCreationLook(GameObject& character) {
  const NetworkView* view = character.GetComponent<NetworkView>();
  ColorSwatch* swatch = character.GetComponent<ColorSwatch>();
  if (!view || !swatch) return;
  std::optional<int> palette = CreationPalette(*view);
  int count = ChoiceCount(*swatch);
  if (!palette || count == 0) return;
  // Choices run from 0 to count - 1, so with 4 of them palette 4 is logged and becomes 3.
  if (*palette >= count)
    Log::Warning(Cat("[Character] \"", character.name, "\" from actor ", view->CreatorActor(),
                     " asks for palette ", *palette, " of ", count, "; it wears the last."));
  swatch->SetChoice(std::min(*palette, count - 1));
}

void WearSameLook(const GameObject& character, GameObject& body) {
  const ColorSwatch* worn = character.GetComponent<ColorSwatch>();
  if (!worn) return;
  for (ColorSwatch* swatch : body.GetComponentsInChildren<ColorSwatch>(true))
    swatch->SetChoice(worn->Choice);
}

}  // namespace kelto
