#pragma once
// The local player's view in the game window, until the player views (PlayerView, FPSCamera)
// take this over: a camera at the local character's look pivot, and a stand-in for the view
// switch that moves it behind the character for the third-person view.
#include "platform/engine/component.h"
#include "platform/engine/object.h"

namespace kelto {

class CharacterSystem;
class GameObject;
class World;

// Stands in for the player's view (PlayerView) until the player views exist: it sits on the
// local character, so the controls' by-name "SwithView" (V) reaches it, and moves the
// stand-in camera between the eyes and a place behind and above the character.
class PlayViewStandIn : public Component {
  KELTO_COMPONENT(PlayViewStandIn, Component)
 public:
  static void Describe(TypeBuilder<PlayViewStandIn>& type) {
    type.Message("SwithView", &PlayViewStandIn::SwithView);
  }
  Handle<GameObject> eye;
  bool thirdPerson = false;

  void SwithView() { SetThirdPerson(!thirdPerson); }
  void SetThirdPerson(bool third);
};

// The local player's view, until the player views (PlayerView, FPSCamera) take this over:
// once the local player's own character exists, the player manager is told about it and a
// camera is put at its look pivot (behind and above it with `thirdPerson`). Only the owner's
// character gets one, so the screen always follows the local player. Returns the character.
CharacterSystem* FollowLocalCharacter(World& world, bool thirdPerson);

}  // namespace kelto
