#pragma once
// The characters' transforms as they travel from the master client to the other peers: one
// remote call ("RpcCharacterTransforms") per frame that carries every character whose transform
// the master published in that frame, instead of one call per character and value.
//
// Each peer holds one CharacterTransforms object with the fixed scene id kViewId, made when
// its first character is created (so it exists before any batch about a character arrives).
// Only the master sends; a receiver takes a batch from the master only, and drops each entry
// whose network id is not a character here or whose position lies outside the level.
//
// Wire format of the batch (a byte array): entries in ascending network id, each
//   the id as a LEB128 difference from the previous entry's id (the first from 0),
//   x, y, z as signed 24-bit little-endian centimetres (a level fits well within +-83 km),
//   the yaw as an unsigned 16-bit fraction of a turn.
// A change to it bumps the protocol version (platform/net/codec.h).
#include <cstdint>
#include <optional>
#include <vector>

#include "platform/engine/math.h"
#include "platform/net/network_view.h"

namespace kelto {

class CharacterSystem;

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

class CharacterTransforms : public NetworkCallbacks {
  KELTO_COMPONENT(CharacterTransforms, NetworkCallbacks)
 public:
  static void Describe(TypeBuilder<CharacterTransforms>& type);
  static constexpr int kViewId = 998;  // 999 is the room network manager's

  // The world's batcher, made on first use.
  static CharacterTransforms& Of(World& world);

  // Master client: sends the character's current sync values with this frame's batch.
  void Publish(CharacterSystem& character);

  void OnLateFrame() override;
  // A player who enters gets every character's latest values with the next batch.
  void OnPlayerEnteredRoom(const NetPlayer& player) override;

  void RpcCharacterTransforms(ByteArray batch);

 private:
  std::vector<TransformSample> pending;
};

}  // namespace kelto
