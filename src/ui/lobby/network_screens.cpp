/*
 * Shows the state of the network connection in the lobby. UINetworkLoading and
 * UINetworkClientError subscribe to the room network events in OnCreate(), but only if
 * BecomeInstance() accepts them, and unsubscribe in OnDestroy(). The first switches the joining
 * indicators and shows the matchmaking countdown, the second puts errors into a message dialog.
 * ConnectingEvent listens to no events and works from the clock alone.
 */
#include "ui/lobby/network_screens.h"

#include "network/room_network_events.h"
#include "network/simple_room_network_manager.h"
#include "platform/engine/world.h"
#include "platform/ui/graphic.h"
#include "ui/lobby/ui_message_dialog.h"
#include "ui/widgets/screen_instance.h"

namespace kelto {

namespace {

void SetVisible(const Handle<GameObject>& object, bool visible) {
  if (GameObject* o = object.Get()) o->SetActive(visible);
}

}  // namespace

void UINetworkLoading::Describe(TypeBuilder<UINetworkLoading>& type) {
  type.Field("joiningLobbyObject", &UINetworkLoading::joiningLobbyObject)
      .Field("joiningRoomObject", &UINetworkLoading::joiningRoomObject)
      .Field("matchMakingText", &UINetworkLoading::matchMakingText);
}

void UINetworkLoading::OnFrame() {
  Text* text = matchMakingText.Get();
  if (!text) return;
  const SimpleRoomNetworkManager* manager = SimpleRoomNetworkManager::Singleton();
  // No manager counts as no countdown, so the text is hidden in that case as well.
  std::string countdown = manager ? manager->MatchMakingCountdownText() : std::string();
  if (!countdown.empty()) text->Content = countdown;
  // If the text sits on this screen's own object, that object stays active, since switching it off
  // would take the whole screen with it.
  if (&text->gameObject() != &gameObject()) text->gameObject().SetActive(!countdown.empty());
}

void UINetworkLoading::OnCreate() {
  isInstance = BecomeInstance(*this);
  if (!isInstance) return;
  RoomNetworkEvents& events = RoomNetworkEvents::Current();
  Handle<UINetworkLoading> self(this);
  // Builds a handler that shows or hides one member object. It captures a handle and a member
  // pointer, not the object, so a destroyed screen is skipped and the member is read when the
  // event fires.
  auto show = [self](Handle<GameObject> UINetworkLoading::*which, bool visible) {
    return [self, which, visible] {
      if (UINetworkLoading* screen = self.Get()) SetVisible(screen->*which, visible);
    };
  };
  // The order matters: OnDestroy() unsubscribes by index, with the two error tokens following at 4
  // and 5. A new subscription needs its matching line there.
  tokens = {events.onJoiningLobby.Subscribe(show(&UINetworkLoading::joiningLobbyObject, true)),
            events.onJoinedLobby.Subscribe(show(&UINetworkLoading::joiningLobbyObject, false)),
            events.onJoiningRoom.Subscribe(show(&UINetworkLoading::joiningRoomObject, true)),
            events.onJoinedRoom.Subscribe(show(&UINetworkLoading::joiningRoomObject, false))};
  // An error can arrive in either joining phase, with no joined event to follow, so both
  // indicators are cleared.
  auto hideBoth = [self] {
    if (UINetworkLoading* screen = self.Get()) {
      SetVisible(screen->joiningLobbyObject, false);
      SetVisible(screen->joiningRoomObject, false);
    }
  };
  tokens.push_back(events.onConnectionError.Subscribe([hideBoth](DisconnectCause) { hideBoth(); }));
  tokens.push_back(
      events.onRoomConnectError.Subscribe([hideBoth](int16_t, const std::string&) { hideBoth(); }));
}

void UINetworkLoading::OnDestroy() {
  // A screen that is not the instance never subscribed; its tokens are empty and must not be
  // indexed.
  if (!isInstance) return;
  RoomNetworkEvents& events = RoomNetworkEvents::Current();
  events.onJoiningLobby.Unsubscribe(tokens[0]);
  events.onJoinedLobby.Unsubscribe(tokens[1]);
  events.onJoiningRoom.Unsubscribe(tokens[2]);
  events.onJoinedRoom.Unsubscribe(tokens[3]);
  events.onConnectionError.Unsubscribe(tokens[4]);
  events.onRoomConnectError.Unsubscribe(tokens[5]);
}

void UINetworkClientError::Describe(TypeBuilder<UINetworkClientError>& type) {
  type.Field("messageDialog", &UINetworkClientError::messageDialog);
}

void UINetworkClientError::OnCreate() {
  isInstance = BecomeInstance(*this);
  if (!isInstance) return;
  RoomNetworkEvents& events = RoomNetworkEvents::Current();
  Handle<UINetworkClientError> self(this);
  connectionToken = events.onConnectionError.Subscribe([self](DisconnectCause cause) {
    UINetworkClientError* screen = self.Get();
    // Either the screen or its dialog may be gone by the time the event fires; both cases end in a
    // null dialog and the error is not shown.
    if (UIMessageDialog* dialog = screen ? screen->messageDialog.Get() : nullptr)
      dialog->Show(std::string(DisconnectCauseName(cause)));
  });
  roomToken = events.onRoomConnectError.Subscribe([self](int16_t code, const std::string& message) {
    UINetworkClientError* screen = self.Get();
    // The code goes on the first line and the message in brackets on the second.
    if (UIMessageDialog* dialog = screen ? screen->messageDialog.Get() : nullptr)
      dialog->Show(Cat(code, "\n(", message, ")"));
  });
}

void UINetworkClientError::OnDestroy() {
  if (!isInstance) return;
  RoomNetworkEvents& events = RoomNetworkEvents::Current();
  events.onConnectionError.Unsubscribe(connectionToken);
  events.onRoomConnectError.Unsubscribe(roomToken);
}

void ConnectingEvent::Describe(TypeBuilder<ConnectingEvent>& type) {
  type.Field("TextInfo", &ConnectingEvent::TextInfo)
      .Field("Timeout", &ConnectingEvent::Timeout)
      .Field("Preloading", &ConnectingEvent::Preloading);
}

// Enabling the object again restarts the wait and puts back the first text and the preloading
// object.
void ConnectingEvent::OnEnable() {
  SetVisible(Preloading, true);
  enabledAt = Clock().time;
  if (Text* text = TextInfo.Get()) text->Content = "Connecting to server";
}

void ConnectingEvent::OnFrame() {
  // Enabled at 5 with a Timeout of 10, this returns until the time reaches 15. From then on the
  // timeout text is written again every frame, so other text put there does not last.
  if (Clock().time < enabledAt + Timeout) return;
  if (Text* text = TextInfo.Get()) text->Content = "Connecting Time out";
  SetVisible(Preloading, false);
}

}  // namespace kelto
