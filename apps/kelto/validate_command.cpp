/*
 * Checks one content directory and reports through two streams: problems go to standard output,
 * the summary and usage errors to standard error, so the list can be piped on its own. Exits with
 * 0 when valid, 1 when problems were found and 2 for bad arguments.
 */
#include <cstdio>

#include "apps/kelto/command_line.h"
#include "apps/kelto/register_types.h"
#include "platform/engine/content.h"

namespace kelto {

// `kelto validate [DIR]`: every level-data problem, one per line, with file and JSON path.
int RunValidate(int argc, char** argv) {
  CommandLine line(argc, argv, 1);
  auto positionals = line.Positionals();
  if (!line.Finish("validate")) return 2;
  if (positionals.size() > 1) {
    std::fprintf(stderr, "kelto validate: give at most one content directory\n");
    return 2;
  }
  std::filesystem::path directory = positionals.empty() ? ContentLibrary::DefaultDirectory()
                                                        : std::filesystem::path(positionals[0]);
  // Has to come before validation, which checks the level data against the registered types.
  RegisterAllTypes();
  auto errors = ValidateContent(directory);
  for (auto& error : errors) std::printf("%s\n", error.c_str());
  if (!errors.empty()) {
    std::fprintf(stderr, "kelto validate: %zu problem%s in %s\n", errors.size(),
                 errors.size() == 1 ? "" : "s", directory.string().c_str());
    return 1;
  }
  std::fprintf(stderr, "kelto validate: %s is valid\n", directory.string().c_str());
  return 0;
}

}  // namespace kelto
