/*
 * Requests AIManager's static type for its registering effect and drops the result.
 */
#include "ai/register.h"

#include "ai/ai_manager.h"

namespace kelto {

void RegisterAITypes() {
  (void)AIManager::StaticType();
}

}  // namespace kelto
