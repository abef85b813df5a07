#pragma once
// The game's own content with every type of the game registered, for the tests of the shipped
// templates and levels: each problem loading it fails the test that asked.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "apps/kelto/register_types.h"
#include "platform/engine/content.h"

namespace kelto::testing {

inline std::shared_ptr<ContentLibrary> LoadGameContent() {
  RegisterAllTypes();
  std::vector<std::string> errors;
  auto content = ContentLibrary::Load(ContentLibrary::DefaultDirectory(), errors);
  for (const std::string& e : errors) ADD_FAILURE() << e;
  return content;
}

}  // namespace kelto::testing
