// libFuzzer target for the transform batch decoder. Whatever it accepts must encode again and
// decode to the same ids, each position within a centimetre of what was read.
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "characters/transform_batch.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kelto::ByteArray bytes(data, data + size);
  auto samples = kelto::DecodeTransforms(bytes);
  if (!samples) return 0;
  auto again = kelto::EncodeTransforms(*samples);
  if (!again) std::abort();  // read, but refused by the writer
  auto back = kelto::DecodeTransforms(*again);
  if (!back || back->size() != samples->size()) std::abort();
  for (std::size_t i = 0; i < back->size(); ++i) {
    const auto& a = (*samples)[i];
    const auto& b = (*back)[i];
    if (a.netId != b.netId) std::abort();
    for (int axis = 0; axis < 3; ++axis)
      if (std::abs(a.position[axis] - b.position[axis]) > 0.011f) std::abort();
  }
  return 0;
}
