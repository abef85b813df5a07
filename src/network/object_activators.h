#pragma once
// Switch scene objects by online state, every frame: OnlineObjectActivator follows the internet
// probe (online when our server answered), RoomOnlineObjectActivator the service's offline mode.
#include <vector>

#include "platform/engine/component.h"
#include "platform/engine/game_object.h"

namespace kelto {

class OnlineObjectActivator : public Component {
  KELTO_COMPONENT(OnlineObjectActivator, Component)
 public:
  static void Describe(TypeBuilder<OnlineObjectActivator>& type);
  std::vector<Handle<GameObject>> onlineObjects;
  std::vector<Handle<GameObject>> offlineObjects;
  void OnFrame() override;
};

class RoomOnlineObjectActivator : public Component {
  KELTO_COMPONENT(RoomOnlineObjectActivator, Component)
 public:
  static void Describe(TypeBuilder<RoomOnlineObjectActivator>& type);
  std::vector<Handle<GameObject>> onlineObjects;
  std::vector<Handle<GameObject>> offlineObjects;
  void OnFrame() override;
};

}  // namespace kelto
