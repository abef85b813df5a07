#pragma once
// The first-person camera rig: the object the look pitches (under the character's root, moved
// to the stance's camera height by the view), with the rendering camera and the first-person
// item view below it.
//
// Every late frame (after the look has turned the rig): in first person the camera sits at the
// rig and the item view shows; in third person the camera moves towards ThirdViewOffset (on the
// ThirdViewInvert shoulder, its depth times ThirdViewZoomMult) at 30 × the frame time, unless a
// ray from the shoulder straight back, as long as the camera now is from the rig, meets
// something that is not part of this character: then the camera sits on that surface, so a wall
// behind the player never comes between the camera and the player. The item view hides in
// third person. A change between first and third person sends "OnViewChanged" to the
// character's root (the inventory re-equips its item views). The item view sways against the
// turn since the last frame, and follows the aim offset the controller hands over ("Aim").
#include "platform/engine/component.h"
#include "platform/engine/math.h"
#include "platform/engine/object.h"

namespace kelto {

class Camera;
class ItemSticker;

class FPSCamera : public Component {
  KELTO_COMPONENT(FPSCamera, Component)
 public:
  static void Describe(TypeBuilder<FPSCamera>& type);

  Vec3 ThirdViewOffset{1, 0, -2};
  Vec3 FreeViewOffset{0, 0, -10};
  float ThirdViewZoomMult = 1;
  int ThirdViewInvert = 1;          // the shoulder: +1 right, -1 left
  Handle<Camera> MainCamera;        // found among the children when not set
  Handle<ItemSticker> FPSItemView;  // holder of the first-person item view
  Handle<GameObject> RayPointer;    // aim pointer, turned with the rig in first person
  float HorizonSway = 0.4f, VerticalSway = 0.4f;
  Vec3 aimOffset{0, 0, 0};
  bool IsThirdView = false;  // set every frame by the view
  bool IsFreeView = false;
  bool zooming = false;
  bool hideWhenScoping = false;  // aiming through a scope shows first person
  Vec3 swayOffset{0, 0, 0};
  Vec3 positionTmpOffset{0, 0, 0};  // the item view's rest position
  Vec3 rootDirTmp{0, 0, 0}, fpsDirTmp{0, 0, 0};
  float rootDirHDot = 0, rootDirVDot = 0;
  bool isThirdViewTmp = false;

  void Aim(Vec3 offset) { aimOffset = offset; }
  // The placement of one frame of `frameTime` seconds (the late hook runs it every frame).
  void Place(float frameTime);

  void OnStart() override;
  void OnLateFrame() override;

 private:
  bool FirstPerson() const { return !IsThirdView || (zooming && hideWhenScoping); }
  void PlaceBehind(GameObject& camera, float frameTime);
  void Sway(float frameTime);
};

}  // namespace kelto
