#include "apps/kelto/register_types.h"

namespace kelto {

void RegisterAllTypes() {
  // Each module that lands adds its Register…Types() call here.
}

}  // namespace kelto
