/*
 * Makes content validation load the input description purely for its errors; the parsed
 * configuration is discarded.
 */
#include "platform/input/register.h"

#include "platform/engine/content.h"
#include "platform/input/input_config.h"

namespace kelto {

void RegisterInputTypes() {
  AddContentCheck("input", [](const ContentLibrary& library, std::vector<std::string>& errors) {
    LoadInputConfig(library.Directory(), errors);
  });
}

}  // namespace kelto
