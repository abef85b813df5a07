#pragma once
// The local player's command layer: movement, look, fire, reload, stance, view and interaction
// commands from the keyboard and mouse (PlayerInputController) or the on-screen controls
// (MobileController), forwarded to the character, its motor, its first-person item, its view,
// its vehicle seat and its parachute. Each of those may be missing; a command whose receiver
// is missing does nothing.
//
// The view, the vehicle seat and the parachute are reached by message ("SwithView",
// "SwithViewSide", "Aim", "Drive", "OutVehicle", "ReleaseParachute"), so a character without
// them simply ignores the command. The first-person camera is the camera rig (FPSCamera) under
// this object, else the first object under it that carries a camera; without either the look
// turns this object alone.
//
// The look (every frame, while the pointer is locked or the controls are on-screen, and only
// for the local player's own character) smooths the yaw and pitch towards their targets at
// DampingSpeed a second, with the recoil kick on top; aiming down the sights scales the
// sensitivity by the zoomed over the normal field of view.
#include "platform/engine/component.h"
#include "platform/engine/math.h"
#include "platform/engine/object.h"

namespace kelto {

class Camera;
class CharacterMotor;
class CharacterSystem;
class FPSItemEquipment;
class GameObject;
class OrbitCamera;

class FPSController : public Component {
  KELTO_COMPONENT(FPSController, Component)
 public:
  static void Describe(TypeBuilder<FPSController>& type);

  Handle<CharacterSystem> character;  // found on start
  Handle<CharacterMotor> motor;       // found on start
  Vec3 inputDirection{0, 0, 0};       // last movement input (x sideways, z forward)
  Vec2 mouseDirection{0, 0};          // last look input
  Handle<Component> PlayerView;       // the character's view, found on start
  float sensitivityXMult = 1, sensitivityYMult = 1;
  float sensitivityX = 15, sensitivityY = 15;
  float DampingSpeed = 300;
  float minimumX = -360, maximumX = 360;
  float minimumY = -60, maximumY = 60;  // overwritten from the stance preset
  float rotationX = 0, rotationY = 0;
  float rotationXtemp = 0, rotationYtemp = 0;
  Quat originalRotation = QuatIdentity;  // local rotation on start
  // The first-person camera's own rest rotation: its pitch turns from there, so a character
  // spawned facing any way does not turn its camera twice by the spawn yaw.
  Quat cameraRest = QuatIdentity;
  Vec2 kickPower{0, 0};  // recoil (x yaw, y pitch), decays
  float fovTemp = 40;    // normal field of view (the camera's, on start)
  float fovTarget = 0;
  Vec3 aimPosition{0, 0, 0};  // weapon aim offset for the first-person camera while zooming
  bool zooming = false;
  Handle<Component> Driver;    // vehicle seat, found on start
  Handle<Component> SkyDrive;  // parachute, found on start

  void OnStart() override;
  void OnFrame() override;

  // --- commands ---
  void MoveCommand(Vec3 direction, bool jump);
  void Move(Vec3 directionVector);
  void Jump(bool jump);
  void Sprint(bool sprint);
  void Sit();
  void Aim(Vec2 direction);
  // Takes in hand the `number`-th (from 0) of the carried items that can be held.
  void HoldItem(int number);
  void Trigger1(bool fire);
  void Trigger2(bool fire);
  void Reload();
  void Interactive();
  void Checking();
  void Zoom(float zoom);
  void Zoom(float zoom, Vec3 offset);
  void Kick(Vec2 power) { kickPower = power; }
  void Stun(float val) { kickPower.y = val; }
  void Boost(float mult);
  void Climb(float speed);
  void HideGun(bool visible);
  void Drive(Vec2 axis, bool jump);
  void OutVehicle();
  void SwithView();
  void SwithSideView();
  void FixedRotation();
  FPSItemEquipment* FPSItem() const;

  // The look update of one frame (see the banner); the frame hook runs it when allowed.
  void LookUpdate(float frameTime);
  // The first-person camera rig or camera object under this one, or null.
  GameObject* FirstPersonCamera() const;
  // This character is the local player's own.
  bool IsLocalPlayer() const;

 private:
  Camera* FirstPersonCameraComponent() const;
  // The view's free camera while the view is the free one, else null.
  OrbitCamera* FreeViewCamera() const;
  // Where interaction and checks look from: the first-person camera, else this object.
  GameObject& Eye() const;
  bool InVehicle() const;

  // The rig FirstPersonCamera found last: every walk command asks for it, and searching the
  // whole body each time costs more than the walk.
  mutable Handle<GameObject> cameraRig;
};

}  // namespace kelto
