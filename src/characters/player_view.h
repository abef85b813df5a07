#pragma once
// The character's view: what the local player sees of their own character, and how other
// characters look to them.
//
// On the local player's own character: first person hides the body parts (PlayerObjects) and
// shows the camera rig (FPSCamera); third person shows the body (hidden again while aiming
// through a scope that hides it) with the rig on, which then puts the camera behind the
// shoulder; the free view shows the body, switches the rig off and the free camera on (an
// OrbitCamera made from the FreeCamera template, OrbitDistance away). The game's view policy
// (GameManager.GameViewType) then corrects the choice for the next update: FPS allows only first
// person, TPS only third person, Both any view. Every other character shows its body, its rig
// and free camera switched off.
//
// Every late frame: the view above, the rig told whether it is in third person, and the rig moved
// to the camera height of the character's stance (the motor's preset FPSCamOffset).
// "SwithView" toggles first and third person, "SwithViewSide" the shoulder (the controls send
// both by name).
#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/engine/component.h"
#include "platform/engine/object.h"
#include "platform/engine/refs.h"

namespace kelto {

class CharacterSystem;
class FPSCamera;
class OrbitCamera;

enum class PlayerViewType : int { FirstVeiw = 0, ThirdView = 1, FreeView = 2, None = 3 };
template <>
struct EnumNames<PlayerViewType> {
  static constexpr std::pair<std::string_view, PlayerViewType> values[] = {
      {"FirstVeiw", PlayerViewType::FirstVeiw},
      {"ThirdView", PlayerViewType::ThirdView},
      {"FreeView", PlayerViewType::FreeView},
      {"None", PlayerViewType::None}};
};

class PlayerView : public Component {
  KELTO_COMPONENT(PlayerView, Component)
 public:
  static void Describe(TypeBuilder<PlayerView>& type);

  Handle<kelto::FPSCamera> FPSCamera;  // found among the children on creation when not set
  TemplateRef FreeCamera;              // template of the free camera (an OrbitCamera)
  Handle<OrbitCamera> freeCamera;      // made from FreeCamera when the owner's peer authorises
  std::vector<Handle<GameObject>> PlayerObjects;  // the body parts hidden in first person
  float OrbitDistance = 10;
  PlayerViewType View = PlayerViewType::FirstVeiw;
  Handle<CharacterSystem> character;  // found on creation

  void SwithView();
  void SwithViewSide();
  // The owner's peer: makes the free camera (once), orbiting this character, then the view.
  void OnPlayerAuthorized();
  // Applies the view (see the banner).
  void ViewUpdate();

  void OnCreate() override;
  void OnLateFrame() override;

 private:
  void ShowBody(bool show);
  void SetRigActive(bool active);
  void SetFreeCameraActive(bool active);
};

}  // namespace kelto
