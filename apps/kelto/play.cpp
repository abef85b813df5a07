#include "apps/kelto/play.h"

#include <cstdio>

namespace kelto {

int RunPlay(int, char**) {
  std::fprintf(stderr,
               "kelto play: the windowed client has not landed yet. Run a headless match with "
               "`kelto match --headless` instead.\n");
  return 2;
}

}  // namespace kelto
