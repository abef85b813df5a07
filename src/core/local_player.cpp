/*
 * Cross-casts the registry's untyped player manager to this interface; an empty entry stays null.
 */
#include "core/local_player.h"

#include "core/kelto.h"

namespace kelto {

LocalPlayer* LocalPlayer::Current() {
  return dynamic_cast<LocalPlayer*>(Kelto::Current().playerManager.Untyped());
}

}  // namespace kelto
