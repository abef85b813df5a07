#pragma once
// The log of a test fixture: lines are collected instead of printed, so that expected errors are
// checked rather than shown, and all of them are printed when the test fails, so that a failure
// still tells what the worlds said.
#include <gtest/gtest.h>

#include <cstdio>

#include "platform/engine/log.h"

namespace kelto::testing {

class CapturedLog : public LogCapture {
 public:
  CapturedLog() = default;
  ~CapturedLog() {
    // The fixture (and with it this member) is destroyed while its test is still the current one.
    if (!::testing::Test::HasFailure()) return;
    for (auto& m : Messages()) std::fprintf(stderr, "  log: %s\n", m.text.c_str());
  }
};

}  // namespace kelto::testing
