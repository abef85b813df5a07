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
// (transform_batch.h gives the batch's bytes.)
#include <vector>

#include "characters/transform_batch.h"
#include "platform/net/network_view.h"

namespace kelto {

class CharacterSystem;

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
