#pragma once

namespace kelto {
// `kelto play [options]`: the windowed game. argv[0] is "play". Returns the process exit code.
int RunPlay(int argc, char** argv);
}  // namespace kelto
