/*
 * Registers the navigation component types by calling StaticType() on each and discarding the
 * result.
 */
#include "platform/nav/register.h"

#include "platform/nav/nav_agent.h"
#include "platform/nav/navigation.h"

namespace kelto {

void RegisterNavTypes() {
  (void)NavMeshAgent::StaticType();
  (void)NavMeshSurface::StaticType();
}

}  // namespace kelto
