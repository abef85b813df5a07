/*
 * Looks the registry up in the current world's local storage, so each world has its own.
 */
#include "core/kelto.h"

#include "platform/engine/world.h"

namespace kelto {

Kelto& Kelto::Current() {
  return World::Current().Local<Kelto>();
}

}  // namespace kelto
