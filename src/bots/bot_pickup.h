#pragma once
// Bots take what they pass: world items (tag "Item") of the kinds a brain lists, within a
// radius, asked for through the character's interaction request as a player's key press asks
// (the master checks the reach and hands the item over to every peer's copy). An item the
// inventory has no room for is left lying.
#include <vector>

#include "platform/engine/refs.h"

namespace kelto {

class CharacterSystem;

namespace bots {

// Asks for the nearest wanted item within `radius` of `character`; true when it asked.
bool PickUpNear(CharacterSystem& character, const std::vector<TemplateRef>& wanted, float radius);

}  // namespace bots
}  // namespace kelto
