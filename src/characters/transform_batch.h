#pragma once
// The bytes of one batch of character transforms (CharacterTransforms sends them).
//
// Wire format of the batch (a byte array): entries in ascending network id, each
//   the id as a LEB128 difference from the previous entry's id (the first from 0),
//   x, y, z as signed 24-bit little-endian centimetres (a level fits well within +-83 km),
//   the yaw as an unsigned 16-bit fraction of a turn.
// A change to it bumps the protocol version (platform/net/codec.h).
#include <cstdint>
#include <optional>
#include <vector>

#include "platform/net/net_value.h"

namespace kelto {

struct TransformSample {
  int32_t netId = 0;
  Vec3 position{0, 0, 0};
  float rotationY = 0;  // degrees
};

// Positions travel in whole centimetres, yaws in 1/65536 of a turn: what a receiver gets back
// differs from the sent value by at most half of that step.
inline constexpr float kPositionQuantum = 0.01f;
inline constexpr float kYawQuantum = 360.0f / 65536;

// Encodes the samples (any order; ids must be positive and distinct); nullopt when a position
// does not fit the 24-bit range or is not finite.
std::optional<ByteArray> EncodeTransforms(std::vector<TransformSample> samples);
// Decodes a batch; nullopt when it is truncated, has trailing bytes, or its ids do not ascend.
std::optional<std::vector<TransformSample>> DecodeTransforms(const ByteArray& bytes);

}  // namespace kelto
