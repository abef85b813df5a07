#pragma once
// Small screens that follow the connection: indicators while joining the lobby or a room, the
// error dialog for connection and room errors, and the "connecting" panel with its time-out.
// The loading indicators also count down a matchmaking wait. The first two are one live
// instance each: a later duplicate destroys itself, the first stays alive across scene loads.
#include <string>
#include <vector>

#include "platform/engine/component.h"
#include "platform/engine/game_object.h"

namespace kelto {

class Text;
class UIMessageDialog;

class UINetworkLoading : public Component {
  KELTO_COMPONENT(UINetworkLoading, Component)
 public:
  static void Describe(TypeBuilder<UINetworkLoading>& type);
  Handle<GameObject> joiningLobbyObject;
  Handle<GameObject> joiningRoomObject;
  // The matchmaking count-down ("Waiting for 1 more player: the match starts alone in 42 s"),
  // shown while matchmaking waits with a time limit and hidden otherwise. Keep it on an object
  // of its own: hiding it deactivates that object.
  Handle<Text> matchMakingText;

  void OnCreate() override;
  void OnFrame() override;
  void OnDestroy() override;

 private:
  std::vector<int> tokens;
  bool isInstance = false;
};

class UINetworkClientError : public Component {
  KELTO_COMPONENT(UINetworkClientError, Component)
 public:
  static void Describe(TypeBuilder<UINetworkClientError>& type);
  Handle<UIMessageDialog> messageDialog;

  void OnCreate() override;
  void OnDestroy() override;

 private:
  int connectionToken = 0, roomToken = 0;
  bool isInstance = false;
};

class ConnectingEvent : public Component {
  KELTO_COMPONENT(ConnectingEvent, Component)
 public:
  static void Describe(TypeBuilder<ConnectingEvent>& type);
  Handle<Text> TextInfo;
  float Timeout = 10;  // seconds of game time
  Handle<GameObject> Preloading;

  void OnEnable() override;
  void OnFrame() override;

 private:
  double enabledAt = 0;
};

}  // namespace kelto
