#pragma once
// The on-screen controls of a mobile device (`kelto play --mobile`): the joystick, the look
// area and the fire button write the named axes and buttons ("Horizontal", "Vertical", "Jump",
// "Touch X", "Touch Y", "Touch Fire1"), which this component turns into the playing
// character's commands every frame. The on-screen buttons call its handlers by message.
//
// The control objects are shown only while the local player has a playing character.
#include <string>
#include <vector>

#include "platform/engine/component.h"
#include "platform/engine/object.h"

namespace kelto {

class GameObject;

class MobileController : public Component {
  KELTO_COMPONENT(MobileController, Component)
 public:
  static void Describe(TypeBuilder<MobileController>& type);

  float AimSensitivity = 0.1f;
  std::vector<Handle<GameObject>> controls;  // empty on start: every child object

  void OnStart() override;
  void OnFrame() override;

  // --- button handlers ---
  void SwithView();
  void SwithSideView();
  void Zoom();  // the item in hand's second trigger (aim down the sights)
  void Reload();
  void Interactive();  // leave the vehicle, then interact
  void OpenMap() { ToggleOnly("Map"); }
  void OpenInventory() { ToggleOnly("Inventory"); }

 private:
  // Opens the panel alone (every other one closes), or closes it when it is open.
  void ToggleOnly(const std::string& name);
};

}  // namespace kelto
