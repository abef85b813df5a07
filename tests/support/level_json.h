#pragma once
// Level data written inline in tests: Json(R"({...})") parses it and fails the test on a
// syntax error.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "platform/engine/value.h"

namespace kelto::testing {

inline Value Json(std::string_view text) {
  Value v;
  std::string error;
  EXPECT_TRUE(ParseJson(text, v, error)) << error;
  return v;
}

}  // namespace kelto::testing
