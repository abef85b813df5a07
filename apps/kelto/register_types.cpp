#include "apps/kelto/register_types.h"

#include "ai/register.h"
#include "core/register.h"

namespace kelto {

void RegisterAllTypes() {
  // Every module with level-data types adds its Register…Types() call here.
  RegisterCoreTypes();
  RegisterAITypes();
}

}  // namespace kelto
