/*
 * Packs the palette into a character's creation data and reads it back. Both functions must agree
 * on the slot and on the byte type.
 */
#include "network/character_creation.h"

#include <algorithm>

#include "platform/engine/game_object.h"
#include "platform/engine/log.h"
#include "platform/engine/strings.h"
#include "platform/net/network_view.h"

namespace kelto {

namespace {
constexpr std::size_t kPaletteSlot = 0;
}

std::vector<NetValue> CharacterCreationData(int palette) {
  // Clamped before the cast, which would otherwise wrap: 300 would become 44 instead of 255.
  return {NetValue(uint8_t(std::clamp(palette, 0, 255)))};
}

std::optional<int> CreationPalette(const NetworkView& view) {
  const std::vector<NetValue>& data = view.InstantiationData();
  if (data.size() <= kPaletteSlot) return std::nullopt;
  // Only a byte is accepted, so the result lies within 0 to 255.
  if (const uint8_t* palette = data[kPaletteSlot].As<uint8_t>()) return int(*palette);
  Log::Warning(Cat("[Net] \"", view.gameObject().name, "\" from actor ", view.CreatorActor(),
                   " was created with a ", NetTypeName(data[kPaletteSlot].Type()),
                   " for its palette; it wears its template's colours."));
  return std::nullopt;
}

}  // namespace kelto
