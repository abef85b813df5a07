/*
 * Packs character transforms into a compact byte array and unpacks them again. The encoder sorts
 * by id, so the differences stay positive and small, then writes each id step, three axes and a
 * yaw. The decoder reads the same fields in the same order and gives up on the first malformed
 * entry, so a caller never gets part of a batch.
 */
#include "characters/transform_batch.h"

#include <algorithm>
#include <cmath>

namespace kelto {

namespace {
constexpr int32_t kInt24Max = (1 << 23) - 1;
constexpr std::size_t kAxisBytes = 3;
constexpr std::size_t kYawBytes = 2;

// Seven bits per byte, lowest first, with the top bit meaning that more follow: 300 becomes AC 02.
void PutVarU32(ByteArray& out, uint32_t v) {
  for (; v >= 0x80; v >>= 7) out.push_back(uint8_t(v | 0x80));
  out.push_back(uint8_t(v));
}

bool GetVarU32(const ByteArray& in, std::size_t& at, uint32_t& v) {
  v = 0;
  for (int shift = 0; shift < 35; shift += 7) {
    if (at == in.size()) return false;
    uint8_t b = in[at++];
    // The fifth byte has room for four bits (28 + 4 = 32). The mask also covers the continuation
    // bit, so a sixth byte is refused.
    if (shift == 28 && (b & 0xF0)) return false;  // more than 32 bits
    v |= uint32_t(b & 0x7F) << shift;
    if (!(b & 0x80)) return true;
  }
  return false;
}

void PutInt24(ByteArray& out, int32_t v) {
  auto u = uint32_t(v);
  for (std::size_t i = 0; i < kAxisBytes; ++i) out.push_back(uint8_t(u >> (8 * i)));
}

int32_t GetInt24(const uint8_t* p) {
  uint32_t u = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16;
  // Copies bit 23 upwards: FF FF FF reads as 0x00FFFFFF and becomes -1.
  if (u & 0x800000) u |= 0xFF000000u;  // sign-extend
  return int32_t(u);
}

// The yaw as a fraction of a turn: any finite angle wraps into [0, 65536).
uint16_t QuantiseYaw(float degrees) {
  float turns = degrees / 360.0f;
  turns -= std::floor(turns);
  // A turn just under 1 can round up to 65536, which the mask wraps to 0. For example, -90 degrees
  // is 0.75 of a turn and gives 49152.
  return uint16_t(long(std::lround(double(turns) * 65536)) & 0xFFFF);
}
}  // namespace

std::optional<ByteArray> EncodeTransforms(std::vector<TransformSample> samples) {
  std::sort(samples.begin(), samples.end(),
            [](const TransformSample& a, const TransformSample& b) { return a.netId < b.netId; });
  ByteArray out;
  out.reserve(samples.size() * 13);
  int32_t previous = 0;
  for (const TransformSample& s : samples) {
    // With previous starting at 0 and the ids sorted, this one comparison rejects zero, negative
    // and duplicate ids.
    if (s.netId <= previous || !std::isfinite(s.position.x) || !std::isfinite(s.position.y) ||
        !std::isfinite(s.position.z) || !std::isfinite(s.rotationY))
      return std::nullopt;
    int32_t cm[3];
    for (int axis = 0; axis < 3; ++axis) {
      double v = std::round(double(s.position[axis]) / double(kPositionQuantum));
      // Checked while still a double, because converting an out-of-range value to int32_t is
      // undefined.
      if (v > kInt24Max || v < -kInt24Max - 1) return std::nullopt;
      cm[axis] = int32_t(v);
    }
    // Ids 5, 9 and 300 are written as 5, 4 and 291.
    PutVarU32(out, uint32_t(s.netId - previous));
    for (int32_t v : cm) PutInt24(out, v);
    uint16_t yaw = QuantiseYaw(s.rotationY);
    out.push_back(uint8_t(yaw));
    out.push_back(uint8_t(yaw >> 8));
    previous = s.netId;
  }
  return out;
}

std::optional<std::vector<TransformSample>> DecodeTransforms(const ByteArray& bytes) {
  std::vector<TransformSample> samples;
  std::size_t at = 0;
  // 64 bits wide, so adding any 32-bit delta can't overflow before the range check.
  int64_t id = 0;
  while (at < bytes.size()) {
    uint32_t delta = 0;
    if (!GetVarU32(bytes, at, delta) || delta == 0) return std::nullopt;
    id += delta;
    // The 11 bytes of axes and yaw must be present before the unchecked reads below.
    if (id > INT32_MAX || bytes.size() - at < 3 * kAxisBytes + kYawBytes) return std::nullopt;
    TransformSample s;
    s.netId = int32_t(id);
    for (int axis = 0; axis < 3; ++axis, at += kAxisBytes)
      s.position[axis] = float(GetInt24(&bytes[at])) * kPositionQuantum;
    s.rotationY = float(uint32_t(bytes[at]) | uint32_t(bytes[at + 1]) << 8) * kYawQuantum;
    at += kYawBytes;
    samples.push_back(s);
  }
  return samples;
}

}  // namespace kelto
