#include "match/register.h"

#include "match/network_gameplay_manager.h"

namespace kelto {

void RegisterMatchTypes() {
  (void)NetworkGameplayManager::StaticType();
}

}  // namespace kelto
