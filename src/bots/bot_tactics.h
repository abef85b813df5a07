#pragma once
// Two judgements a shooter bot makes beyond picking and shooting targets: whether a point lies
// in the match's safe circle (bots keep to it, walking in before it shrinks), and where the
// nearest spot out of a shooter's sight is when the bot is hit (it breaks off to cover there).
#include <optional>

#include "match/network_gameplay_manager.h"
#include "platform/engine/game_object.h"
#include "platform/engine/math.h"

namespace kelto::bots {

// True when `point` lies within `circle` on the ground plane (heights do not count).
bool InCircle(const NetworkGameplayManager::SafeCircle& circle, const Vec3& point);

// The nearest of a ring of spots round `self` (at `reach` and half of it, eight directions)
// that a shooter standing at `threat` cannot see at chest height because something other than
// the two of them stands in the way; each spot is dropped to the ground. None when every spot
// is in the open.
std::optional<Vec3> FindCover(const GameObject& self, const GameObject& threat, float reach);

}  // namespace kelto::bots
