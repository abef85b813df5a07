#pragma once
// The creation data of a player's character (NetworkView::InstantiationData). Its look travels
// with the creation itself: every peer builds the character in its clothes from its first
// frame, a player who joins later receives the same data from the server's cache of creations,
// and only the character's creator, its owner (the server stamps who that is), ever chose it.
//
//   slot 0  byte  the palette: the choice of clothing colours its template's ColorSwatch wears
#include <optional>
#include <vector>

#include "platform/net/net_value.h"

namespace kelto {

class NetworkView;

// A palette below 0 travels as 0, one above 255 as 255.
std::vector<NetValue> CharacterCreationData(int palette);

// The palette `view`'s object was created with. None when its creation carried none (a bot, a
// character made without a choice), or, with a warning naming the creator, when it carried
// something else in that slot.
std::optional<int> CreationPalette(const NetworkView& view);

}  // namespace kelto
