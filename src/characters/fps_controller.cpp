/*
 * Turns player commands into calls on the character's parts and turns the body and camera with the
 * look. OnStart finds the parts and records the rotations and field of view that later frames
 * count from. Most commands act at once, while Aim, Zoom, Kick and Boost leave values behind that
 * LookUpdate works off frame by frame. OnFrame runs LookUpdate only for the local player's
 * character, and movement takes its heading from the camera that the look last turned.
 */
#include "characters/fps_controller.h"

#include "characters/character_motor.h"
#include "characters/character_system.h"
#include "characters/fps_camera.h"
#include "characters/mouse_lock.h"
#include "characters/mouse_looking.h"
#include "characters/orbit_camera.h"
#include "characters/player_view.h"
#include "items/character_inventory.h"
#include "items/fps_item_equipment.h"
#include "items/item_data.h"
#include "items/item_manager.h"
#include "platform/engine/game_object.h"
#include "platform/engine/time.h"
#include "platform/engine/world.h"
#include "platform/render/camera.h"

namespace kelto {

namespace {

// The view's call by name to `target`'s object; nothing when it is absent.
template <class... Args>
void Forward(const Handle<Component>& target, std::string_view message, Args&&... args) {
  if (Component* c = target.Get())
    c->gameObject().SendMessage(message, std::forward<Args>(args)...);
}

// Drops the pitch, so that looking down does not shorten the step: at 60 degrees down, only half
// of a forward step would stay level.
Quat YawOnly(const Quat& rotation) {
  return Euler(0, EulerAngles(rotation).y, 0);
}

}  // namespace

void FPSController::Describe(TypeBuilder<FPSController>& type) {
  type.Field("inputDirection", &FPSController::inputDirection)
      .Field("mouseDirection", &FPSController::mouseDirection)
      .Field("sensitivityXMult", &FPSController::sensitivityXMult)
      .Field("sensitivityYMult", &FPSController::sensitivityYMult)
      .Field("sensitivityX", &FPSController::sensitivityX)
      .Field("sensitivityY", &FPSController::sensitivityY)
      .Field("DampingSpeed", &FPSController::DampingSpeed)
      .Field("minimumX", &FPSController::minimumX)
      .Field("maximumX", &FPSController::maximumX)
      .Field("minimumY", &FPSController::minimumY)
      .Field("maximumY", &FPSController::maximumY)
      .Field("rotationX", &FPSController::rotationX)
      .Field("rotationY", &FPSController::rotationY)
      .Field("kickPower", &FPSController::kickPower)
      .Field("fovTemp", &FPSController::fovTemp)
      .Field("fovTarget", &FPSController::fovTarget)
      .Field("aimPosition", &FPSController::aimPosition)
      .Field("zooming", &FPSController::zooming)
      .Message("Kick", &FPSController::Kick)
      .Message("Stun", &FPSController::Stun)
      .Message("Boost", &FPSController::Boost)
      .Message("HideGun", &FPSController::HideGun)
      .Message("FixedRotation", &FPSController::FixedRotation);
}

void FPSController::OnStart() {
  GameObject& self = gameObject();
  if (!character) character = self.GetComponent<CharacterSystem>();
  if (!motor) motor = self.GetComponent<CharacterMotor>();
  if (!PlayerView) PlayerView = self.GetComponentByTypeName("PlayerView");
  if (!Driver) Driver = self.GetComponentByTypeName("CharacterDriver");
  if (!SkyDrive) SkyDrive = self.GetComponentByTypeName("CharacterSkyDriving");
  // Every later look rotation is built on this one, so rotationX counts degrees from the starting
  // heading, not from the world's.
  originalRotation = self.LocalRotation();
  if (GameObject* eye = FirstPersonCamera()) cameraRest = eye->LocalRotation();
  if (Camera* camera = FirstPersonCameraComponent()) fovTemp = camera->FieldOfView;
  // Equal at the start, so the first frames have no zoom to ease. Without a camera, fovTemp keeps
  // its default.
  fovTarget = fovTemp;
}

void FPSController::OnFrame() {
  if (!IsLocalPlayer()) return;
  // While the pointer is free, the whole look stands still, including the recoil decay, the zoom
  // easing and the fading of the boost.
  if (!MouseLock::MouseLocked() && !MouseLock::IsMobileControl()) return;
  LookUpdate(Clock().deltaTime);
}

bool FPSController::IsLocalPlayer() const {
  CharacterSystem* c = character.Get();
  return c && c->IsMine();
}

GameObject* FPSController::FirstPersonCamera() const {
  // A camera rig is what the look pitches; the camera below it follows in every view.
  if (GameObject* rig = cameraRig.Get();
      rig && rig->IsChildOf(gameObject()) && rig->GetComponent<FPSCamera>())
    return rig;
  for (FPSCamera* rig : gameObject().GetComponentsInChildren<FPSCamera>(true)) {
    cameraRig = &rig->gameObject();
    return &rig->gameObject();
  }
  Camera* camera = FirstPersonCameraComponent();
  return camera ? &camera->gameObject() : nullptr;
}

Camera* FPSController::FirstPersonCameraComponent() const {
  // Inactive too: the rig of a character seen from outside is switched off.
  for (Camera* camera : gameObject().GetComponentsInChildren<Camera>(true))
    if (&camera->gameObject() != &gameObject()) return camera;
  return nullptr;
}

GameObject& FPSController::Eye() const {
  GameObject* eye = FirstPersonCamera();
  return eye ? *eye : gameObject();
}

bool FPSController::InVehicle() const {
  // A seated character is parented to its seat (the driver component puts it there).
  return Driver && gameObject().Parent() != nullptr;
}

// --- commands ---

void FPSController::MoveCommand(Vec3 direction, bool jump) {
  // A seated character returns here, so neither the motor's jump input nor inputDirection changes
  // while driving.
  if (InVehicle()) {  // steering sideways, throttle forwards, the jump key brakes
    Drive({direction.x, direction.z}, jump);
    return;
  }
  Move(direction);
  // Written on release too, so the motor's jump input is cleared; the character's own Jump is
  // called only while jump is true.
  if (CharacterMotor* m = motor.Get()) m->inputJump = jump;
  if (jump)
    if (CharacterSystem* c = character.Get()) c->Jump();
}

void FPSController::Move(Vec3 directionVector) {
  inputDirection = directionVector;
  Vec3 direction = directionVector;
  float length = Magnitude(direction);
  // Guards the division below. A zero direction still goes on to MoveTo, which is how the
  // character learns that the input stopped.
  if (length > 0) {
    // Squared: half a stick is a quarter of the speed, fine control near the centre.
    float scaled = std::min(1.0f, length);
    // The cap keeps diagonals from being faster: (1, 0, 1) has length 1.41 and becomes about
    // (0.71, 0, 0.71).
    direction = direction / length * (scaled * scaled);
    // In the free view the character walks where the free camera looks: it turns to the
    // camera's yaw first, and the look carries on from there.
    if (OrbitCamera* orbit = FreeViewCamera()) {
      float yaw = DeltaAngle(
          0, EulerAngles(glm::inverse(originalRotation) * orbit->gameObject().Rotation()).y);
      // Both the current and the target yaw are set; otherwise the look would smooth back to the
      // old heading.
      rotationX = rotationXtemp = yaw;
      // Turned now, because the heading below is read from the camera under this body and would
      // otherwise still be the old one.
      gameObject().SetLocalRotation(originalRotation * AngleAxis(yaw, Vector3::Up));
    }
  }
  GameObject* eye = FirstPersonCamera();
  Quat heading = YawOnly(eye ? eye->Rotation() : gameObject().Rotation());
  if (CharacterSystem* c = character.Get()) c->MoveTo(heading * direction);
}

void FPSController::Jump(bool jump) {
  if (CharacterMotor* m = motor.Get()) m->inputJump = jump;
  if (jump)
    if (CharacterSystem* c = character.Get()) c->Jump();
}

void FPSController::Sprint(bool sprint) {
  if (CharacterSystem* c = character.Get()) c->Sprint = sprint;
}

void FPSController::Sit() {
  if (CharacterSystem* c = character.Get()) c->Sit();
}

void FPSController::Aim(Vec2 direction) {
  // In the free view the aim turns the free camera round this character instead of the look.
  auto* view = dynamic_cast<kelto::PlayerView*>(PlayerView.Get());
  // The free view returns even when its camera is missing, so look input never reaches
  // mouseDirection there.
  if (view && view->View == PlayerViewType::FreeView) {
    if (OrbitCamera* orbit = FreeViewCamera()) {
      orbit->Aim(direction);
      orbit->Target = &gameObject();
    }
    return;
  }
  // Stored, not added up: LookUpdate applies it again each frame until the next call, so the
  // caller must send zero to stop the turn.
  mouseDirection = direction;
}

OrbitCamera* FPSController::FreeViewCamera() const {
  // The kelto:: is needed because the member PlayerView hides the class of the same name here. The
  // cast gives null for a missing view.
  auto* view = dynamic_cast<kelto::PlayerView*>(PlayerView.Get());
  return view && view->View == PlayerViewType::FreeView ? view->freeCamera.Get() : nullptr;
}

FPSItemEquipment* FPSController::FPSItem() const {
  CharacterSystem* c = character.Get();
  CharacterInventory* inventory = c ? c->inventory.Get() : nullptr;
  return inventory ? inventory->FPSEquipment.Get() : nullptr;
}

void FPSController::HoldItem(int number) {
  CharacterSystem* c = character.Get();
  CharacterInventory* inventory = c ? c->inventory.Get() : nullptr;
  ItemManager* catalogue = ItemManager::Current();
  if (!inventory || !catalogue || number < 0) return;
  // Counted over the slots that have something to hold (a weapon, a grenade, food, a wall),
  // in inventory order; ammunition and materials are skipped.
  for (const CollectorRef& slot : inventory->Items) {
    ItemData* entry = slot && slot->Num > 0 ? catalogue->GetItem(slot->ItemIndex) : nullptr;
    if (!entry || !entry->ItemFPS.IsSet()) continue;
    // For slots of ammunition, rifle, empty, grenade, number 1 skips the ammunition, counts down
    // to 0 at the rifle, skips the empty slot and picks the grenade. A number past the last such
    // item does nothing.
    if (number-- == 0) {
      inventory->ToggleUseEquipped(slot);
      return;
    }
  }
}

void FPSController::Trigger1(bool fire) {
  // Looked up on each call, so a release goes to the item held now, even if another one received
  // the press.
  FPSItemEquipment* item = FPSItem();
  if (!item) return;
  if (fire)
    item->Trigger();
  else
    item->OnTriggerRelease();
}

void FPSController::Trigger2(bool fire) {
  FPSItemEquipment* item = FPSItem();
  if (!item) return;
  if (fire)
    item->Trigger2();
  else
    item->OnTrigger2Release();
}

void FPSController::Reload() {
  if (CharacterSystem* c = character.Get()) c->Reload();
}

void FPSController::Interactive() {
  GameObject& eye = Eye();
  if (CharacterSystem* c = character.Get()) c->Interactive(eye.Position(), eye.Forward());
}

void FPSController::Checking() {
  GameObject& eye = Eye();
  if (CharacterSystem* c = character.Get()) c->Checking(eye.Position(), eye.Forward());
}

void FPSController::Zoom(float zoom) {
  fovTarget = zoom;
  // Each call flips the state. With a normal view of 40, Zoom(20) narrows to 20; a second Zoom(20)
  // ends the zoom, and LookUpdate puts the target back to 40.
  zooming = !zooming;
}

void FPSController::Zoom(float zoom, Vec3 offset) {
  Zoom(zoom);
  // Tests zooming after the call above has flipped it, so the offset is set on the way in and
  // cleared on the way out.
  aimPosition = zooming ? offset : Vector3::Zero;
}

void FPSController::Boost(float mult) {
  // Not permanent: LookUpdate draws the multiplier back towards 1.
  if (CharacterMotor* m = motor.Get()) m->boostMults = mult;
}

void FPSController::Climb(float speed) {
  if (CharacterMotor* m = motor.Get()) m->Climb(speed);
}

void FPSController::HideGun(bool visible) {
  // The argument is the wanted visibility: false switches the camera component off and leaves its
  // object active.
  if (Camera* camera = FirstPersonCameraComponent()) camera->SetEnabled(visible);
}

void FPSController::Drive(Vec2 axis, bool jump) {
  Forward(Driver, "Drive", axis, jump);
}

void FPSController::OutVehicle() {
  // One command serves both cases, so both messages go out without asking whether the character is
  // in a seat or under a parachute.
  Forward(SkyDrive, "ReleaseParachute");
  Forward(Driver, "OutVehicle");
}

void FPSController::SwithView() {
  Forward(PlayerView, "SwithView");
}

void FPSController::SwithSideView() {
  Forward(PlayerView, "SwithViewSide");
}

void FPSController::FixedRotation() {
  mouseDirection = {0, 0};
  // Current and target angles are cleared together, so the next look update faces the starting
  // heading without a glide.
  rotationX = rotationY = rotationXtemp = rotationYtemp = 0;
}

// --- look ---

void FPSController::LookUpdate(float frameTime) {
  Camera* camera = FirstPersonCameraComponent();
  GameObject* eye = FirstPersonCamera();

  // Aiming down the sights: a narrower view turns slower by the same ratio.
  if (zooming && fovTemp > 0) {
    // A view of 20 against a normal 40 gives 0.5, half the turn for the same input. The test above
    // keeps a zero fovTemp out of the division.
    sensitivityXMult = sensitivityYMult = fovTarget / fovTemp;
  } else {
    fovTarget = fovTemp;
    sensitivityXMult = sensitivityYMult = 1;
  }
  // Halves the gap per frame, whatever the frame time: from 40 to 20 it goes 30, 25, 22.5.
  if (camera) camera->FieldOfView += (fovTarget - camera->FieldOfView) * 0.5f;
  // Sent every frame, zero included, so the rig also learns when the aim offset is gone.
  if (eye) eye->SendMessage("Aim", aimPosition);
  if (FPSCamera* rig = eye ? eye->GetComponent<FPSCamera>() : nullptr) rig->zooming = zooming;

  if (CharacterMotor* m = motor.Get()) m->boostMults += (1 - m->boostMults) * frameTime;

  // Not scaled by the frame time: the input counts as this frame's turn, so 0.1 at sensitivity 15
  // turns 1.5 degrees.
  rotationXtemp += mouseDirection.x * sensitivityX * sensitivityXMult;
  rotationYtemp += mouseDirection.y * sensitivityY * sensitivityYMult;
  // Loses a twentieth per frame: a kick of 2 becomes 1.9, then 1.805.
  kickPower += (Vec2(0, 0) - kickPower) / 20.0f;

  rotationX = LerpF(rotationX, rotationXtemp, DampingSpeed * frameTime);
  rotationY = LerpF(rotationY, rotationYtemp, DampingSpeed * frameTime);
  // A full turn is the same heading as 0. Both values restart together; resetting only rotationX
  // would make it chase the target through a whole turn.
  if (rotationX >= 360 || rotationX <= -360) {
    rotationX = 0;
    rotationXtemp = 0;
  }

  // Copied every frame, so a change of stance limits the pitch at once; without a preset the last
  // limits stay.
  if (CharacterSystem* c = character.Get())
    if (const BodyStatePreset* preset = c->CurrentPreset()) {
      minimumY = preset->FPSCameraMinY;
      maximumY = preset->FPSCameraMaxY;
    }
  rotationX = ClampAngle(rotationX, minimumX, maximumX);
  rotationY = ClampAngle(rotationY, minimumY, maximumY);
  // The target is held to the limits too, or input pushed past them would pile up and have to be
  // undone before the view moved back.
  rotationYtemp = ClampAngle(rotationYtemp, minimumY, maximumY);

  // The kick is added only here, not to the stored angles, so the view returns to the player's aim
  // as it decays, and it may pass the pitch limits.
  Quat yaw = AngleAxis(rotationX + kickPower.x, Vector3::Up);
  Quat pitch = AngleAxis(rotationY + kickPower.y, Vector3::Left);
  if (eye) {
    // The camera takes the pitch and the body only the yaw, which keeps the body upright.
    eye->SetLocalRotation(cameraRest * pitch);
    gameObject().SetLocalRotation(originalRotation * yaw);
  } else {
    // Pitch goes on the right, so it turns about the already yawed side axis and adds no roll.
    gameObject().SetLocalRotation(originalRotation * yaw * pitch);
  }
}

}  // namespace kelto
