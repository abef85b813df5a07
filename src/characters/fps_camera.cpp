/*
 * Places the character's camera and sways its first-person item view once a late frame. OnStart
 * records the item view's rest position and the starting view. OnLateFrame hands the frame time to
 * Place, which picks the first- or third-person placement, reports a change of view and ends with
 * Sway. Sway compares this frame's directions with those it stored on the previous one, so it runs
 * in both views and must store them last.
 */
#include "characters/fps_camera.h"

#include "items/item_sticker.h"
#include "platform/engine/game_object.h"
#include "platform/engine/world.h"
#include "platform/physics/physics.h"
#include "platform/render/camera.h"

namespace kelto {

namespace {
// Shares of the way covered per second: the third-person camera, the sway, the item view.
constexpr float kCameraFollow = 30;
// At 60 frames a second this covers 10/60, a sixth of the remaining way, per frame.
constexpr float kSwayFollow = 10;
constexpr float kItemViewFollow = 5;
}  // namespace

void FPSCamera::Describe(TypeBuilder<FPSCamera>& type) {
  type.Field("ThirdViewOffset", &FPSCamera::ThirdViewOffset)
      .Field("FreeViewOffset", &FPSCamera::FreeViewOffset)
      .Field("ThirdViewZoomMult", &FPSCamera::ThirdViewZoomMult)
      .Field("ThirdViewInvert", &FPSCamera::ThirdViewInvert)
      .Field("MainCamera", &FPSCamera::MainCamera)
      .Field("FPSItemView", &FPSCamera::FPSItemView)
      .Field("RayPointer", &FPSCamera::RayPointer)
      .Field("HorizonSway", &FPSCamera::HorizonSway)
      .Field("VerticalSway", &FPSCamera::VerticalSway)
      .Field("IsThirdView", &FPSCamera::IsThirdView)
      .Field("IsFreeView", &FPSCamera::IsFreeView)
      .Field("hideWhenScoping", &FPSCamera::hideWhenScoping)
      .Message("Aim", &FPSCamera::Aim);
}

void FPSCamera::OnStart() {
  if (!MainCamera) MainCamera = gameObject().GetComponentInChildren<Camera>(true);
  if (ItemSticker* view = FPSItemView.Get()) {
    // The rig was off when the inventory hung its stickers, so the item view comes over now.
    view->MoveToPart(gameObject().Root());
    // Read after the move, because Sway steers the local position back to this value under the new
    // parent.
    positionTmpOffset = view->gameObject().LocalPosition();
  }
  isThirdViewTmp = IsThirdView;
}

void FPSCamera::OnLateFrame() {
  Place(Clock().deltaTime);
}

void FPSCamera::Place(float frameTime) {
  GameObject& rig = gameObject();
  Camera* camera = MainCamera.Get();
  ItemSticker* itemView = FPSItemView.Get();
  if (FirstPerson()) {
    if (camera) camera->gameObject().SetLocalPosition(Vector3::Zero);
    if (itemView) itemView->gameObject().SetLocalScale(Vector3::One);
    if (GameObject* pointer = RayPointer.Get()) pointer->SetRotation(rig.Rotation());
  } else {
    if (camera) PlaceBehind(camera->gameObject(), frameTime);
    if (camera && IsFreeView) {
      Vec3 free(FreeViewOffset.x * float(ThirdViewInvert), FreeViewOffset.y, FreeViewOffset.z);
      GameObject& o = camera->gameObject();
      o.SetLocalPosition(Lerp(o.LocalPosition(), free, frameTime * kCameraFollow));
    }
    if (itemView) itemView->gameObject().SetLocalScale(Vector3::Zero);
  }
  // Compares IsThirdView rather than FirstPerson(), so looking through a scope does not count as a
  // change of view.
  if (IsThirdView != isThirdViewTmp) {
    isThirdViewTmp = IsThirdView;
    rig.Root().SendMessage("OnViewChanged");
  }
  Sway(frameTime);
}

void FPSCamera::PlaceBehind(GameObject& camera, float frameTime) {
  GameObject& rig = gameObject();
  float side = ThirdViewOffset.x * float(ThirdViewInvert);
  Vec3 target(side, ThirdViewOffset.y, ThirdViewOffset.z * ThirdViewZoomMult);
  Vec3 shoulder = rig.Position() + rig.Right() * side;
  // A wall 1 behind a shoulder 1 to the side leaves the camera 1.41 from the rig, so the next ray
  // still reaches that wall.
  float reach = Distance(rig.Position(), camera.Position());
  // Triggers mark areas, not walls: the camera looks through them.
  for (const RaycastHit& hit : Physics::RaycastAll(shoulder, -rig.Forward(), reach,
                                                   kDefaultRaycastLayers, QueryTriggers::Ignore)) {
    if (hit.root == &rig.Root()) continue;
    camera.SetPosition(hit.point);
    // Skips the smoothing below: the camera jumps onto a surface at once but eases back when the
    // way is clear.
    return;
  }
  camera.SetLocalPosition(Lerp(camera.LocalPosition(), target, frameTime * kCameraFollow));
}

void FPSCamera::Sway(float frameTime) {
  GameObject& rig = gameObject();
  GameObject& root = rig.Root();
  // How far the body and the rig turned since the last frame.
  float h = glm::dot(Normalized(root.Right()), Normalized(rootDirTmp));
  // Up against the old forward gives the sine of the pitch change, 0 without a turn; 10 degrees
  // give about 0.17, or 0.07 after VerticalSway at 0.4.
  float v = glm::dot(Normalized(rig.Up()), Normalized(fpsDirTmp));
  bool aiming = aimOffset != Vector3::Zero;
  // While aiming the target is 0, so the sway fades out instead of stopping dead.
  rootDirHDot = LerpF(rootDirHDot, aiming ? 0.0f : h * HorizonSway, frameTime * kSwayFollow);
  rootDirVDot = LerpF(rootDirVDot, aiming ? 0.0f : v * VerticalSway, frameTime * kSwayFollow);
  swayOffset = Vec3(rootDirHDot, rootDirVDot, 0);
  if (ItemSticker* itemView = FPSItemView.Get()) {
    GameObject& o = itemView->gameObject();
    o.SetLocalPosition(Lerp(o.LocalPosition(), positionTmpOffset - swayOffset + aimOffset,
                            frameTime * kItemViewFollow));
  }
  rootDirTmp = root.Forward();
  fpsDirTmp = rig.Forward();
}

}  // namespace kelto
