#pragma once
// The running match: a room-owned object that the master creates once the match scene is ready
// (one per level, by its template). Its creation registers it as Kelto::NetworkGameplay and
// marks the local player as playing on every peer.
#include "platform/engine/component.h"

namespace kelto {

class NetworkGameplayManager : public Component {
  KELTO_COMPONENT(NetworkGameplayManager, Component)
 public:
  void OnCreate() override;
};

}  // namespace kelto
