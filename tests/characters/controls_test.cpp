// The player's controls on one peer in offline mode (the local player is the master client):
// the command layer moving a real character, the look and its zoom, the pointer lock, ladders,
// the keyboard table and the on-screen controls.
#include "characters/character_system.h"
#include "characters/fps_controller.h"
#include "characters/ladder.h"
#include "characters/mobile_controller.h"
#include "characters/motor_fixture.h"
#include "characters/mouse_lock.h"
#include "characters/player_input_controller.h"
#include "characters/player_manager.h"
#include "core/hud_interface.h"
#include "core/kelto.h"
#include "platform/input/input.h"
#include "platform/net/network_client.h"
#include "platform/net/network_view.h"
#include "platform/physics/collider.h"
#include "platform/render/camera.h"

namespace kelto::testing {
namespace {

// Adds a networked first-person hero to the motor course and joins an offline room, so that tests
// can call the controller directly and step the world.
class ControlsTest : public MotorCourse {
 protected:
  ControlsTest() {
    (void)CharacterSystem::StaticType();
    (void)FPSController::StaticType();
    (void)NetworkView::StaticType();
    (void)Camera::StaticType();
    // Motor speeds of 1: the character's stance speed (3 standing) is the walking speed.
    library->AddTemplate("Hero", Json(R"({"name": "Hero", "layer": 8, "components": [
        {"type": "NetworkView"},
        {"type": "CharacterController", "fields": {"Radius": 0.3, "Height": 1.8,
          "Center": [0, 0.9, 0], "StepOffset": 0.3}},
        {"type": "CharacterMotor", "fields": {"maxForwardSpeed": 1, "maxSidewaysSpeed": 1,
          "maxBackwardsSpeed": 1}},
        {"type": "CharacterSystem", "fields": {"MovementPreset": [
          {"MoveSpeed": 3, "MoveSpeedMax": 5, "FPSCameraMinY": -80, "FPSCameraMaxY": 80}]}},
        {"type": "FPSController"}],
      "children": [{"name": "LookPivot", "position": [0, 1.6, 0],
                    "components": [{"type": "Camera", "fields": {"FieldOfView": 40}}]}]})"));
    // Offline mode has to be on before the join, so that the room is a local one with this peer as
    // its master. The step comes before any hero is instantiated.
    Net().SetOfflineMode(true);
    Net().JoinRandomRoom();
    Step();
  }
  NetworkClient& Net() { return NetworkClient::Of(world); }

  // Spawns through the network client, so the hero belongs to the local player. The ten steps let
  // its components start and let it drop from the 0.2 at which the tests place it. The null check
  // cannot be an ASSERT, since the function returns a value.
  FPSController& Hero(Vec3 position, Quat rotation = QuatIdentity) {
    GameObject* o = Net().Instantiate("Hero", position, rotation);
    EXPECT_NE(o, nullptr);
    Step(10);
    return *o->GetComponent<FPSController>();
  }
};

TEST_F(ControlsTest, ForwardInputOfHalfLengthMovesAtAQuarterOfTheStanceSpeed) {
  // Facing +x (yaw 90): forward input moves along +x whatever the world axes say.
  for (float length : {1.0f, 0.5f}) {
    // The length also sets the z position, 10 and then 5, so the second hero does not run into the
    // first, which is still in the world.
    FPSController& c = Hero({-100, 0.2f, 10 * length}, Euler(0, 90, 0));
    ASSERT_TRUE(c.character && c.motor);
    // A hundred steps bring the hero up to a steady speed first; measuring from rest would include
    // the acceleration.
    for (int i = 0; i < 100; ++i) {
      c.MoveCommand({0, 0, length}, false);
      Step();
    }
    float x0 = c.gameObject().Position().x;
    for (int i = 0; i < 50; ++i) {
      c.MoveCommand({0, 0, length}, false);
      Step();
    }
    // Fifty steps of 0.02 s make the one second divided by here.
    float speed = (c.gameObject().Position().x - x0) / 1.0f;
    // The length counts twice: full input gives 3 * 1 * 1 = 3, half input gives 3 * 0.5 * 0.5 =
    // 0.75.
    EXPECT_NEAR(speed, 3 * length * length, 0.05f) << "input length " << length;
    EXPECT_NEAR(c.gameObject().Position().z, 10 * length, 0.01f);
    // The stored input stays in the hero's own axes, z being forward, although the movement was
    // along world x.
    EXPECT_EQ(c.inputDirection, Vec3(0, 0, length));
  }
}

TEST_F(ControlsTest, ZoomingHalvesTheLookSensitivityAtHalfTheFieldOfView) {
  FPSController& c = Hero({-100, 0.2f, 40});
  Camera* camera = c.FirstPersonCamera()->GetComponent<Camera>();
  EXPECT_FLOAT_EQ(c.fovTemp, 40) << "the camera's field of view on start";
  c.DampingSpeed = 1e6f;  // no smoothing: the yaw lands on its target
  // One unit of aim is worth 15 degrees at full sensitivity. The world is not stepped from here
  // on, so each LookUpdate call is a single look frame.
  c.Aim({1, 0});
  c.LookUpdate(0.02f);
  EXPECT_FLOAT_EQ(c.sensitivityXMult, 1);
  EXPECT_NEAR(c.rotationXtemp, 15, 1e-4);

  c.Zoom(20, {0.1f, 0, 0});
  EXPECT_TRUE(c.zooming);
  c.LookUpdate(0.02f);
  // The factor is the zoomed field of view over the normal one, 20 / 40. It takes the target at
  // once and does not wait for the camera, which is only at 30 after this frame.
  EXPECT_FLOAT_EQ(c.sensitivityXMult, 0.5f);
  EXPECT_FLOAT_EQ(c.sensitivityYMult, 0.5f);
  // The aim set before the zoom is still in force, so this frame adds 15 * 0.5 to the earlier 15.
  EXPECT_NEAR(c.rotationXtemp, 15 + 7.5f, 1e-4);
  EXPECT_FLOAT_EQ(camera->FieldOfView, 30) << "halfway to the zoomed view each frame";
  EXPECT_EQ(c.aimPosition, Vec3(0.1f, 0, 0));

  // The same call toggles: while zoomed it ends the zoom, whatever its arguments, and clears the
  // aim position.
  c.Zoom(20, {0.1f, 0, 0});  // zooming ends
  EXPECT_FALSE(c.zooming);
  EXPECT_EQ(c.aimPosition, Vec3(0));
  c.LookUpdate(0.02f);
  EXPECT_FLOAT_EQ(c.sensitivityXMult, 1);
  EXPECT_FLOAT_EQ(c.fovTarget, 40);
}

TEST_F(ControlsTest, LookTurnsTheBodyAndPitchesTheCameraWithinTheStanceLimits) {
  FPSController& c = Hero({-100, 0.2f, 50});
  GameObject* eye = c.FirstPersonCamera();
  c.DampingSpeed = 1e6f;
  c.Aim({2, 10});  // 30° of yaw, 150° of pitch wanted
  c.LookUpdate(0.02f);
  EXPECT_NEAR(c.rotationX, 30, 1e-3);
  EXPECT_NEAR(c.rotationY, 80, 1e-3) << "the standing preset's FPSCameraMaxY";
  // The target is clamped as well as the smoothed pitch. If it kept the 150 degrees wanted, the
  // view would stay stuck at the limit until 70 degrees had been undone.
  EXPECT_NEAR(c.rotationYtemp, 80, 1e-3);
  EXPECT_NEAR(c.gameObject().EulerAngles().y, 30, 0.01f);
  EXPECT_NEAR(eye->LocalEulerAngles().y, 0, 0.01f) << "the camera only pitches";
  // The forward vector's share along up is the sine of the pitch, so the sign is checked along
  // with the size.
  EXPECT_NEAR(glm::dot(eye->Forward(), Vector3::Up), std::sin(80 * Deg2Rad), 1e-3)
      << "a positive pitch looks up";
  // Recoil adds on top and wears off by 1/20 a frame.
  c.Aim({0, 0});
  // The aim had to be zeroed first, because it persists between updates and would go on turning
  // the view during the recoil check.
  c.Kick({0, 10});
  c.LookUpdate(0.02f);
  // One frame takes a twentieth of 10, which leaves 9.5.
  EXPECT_NEAR(c.kickPower.y, 9.5f, 1e-4);
}

TEST_F(ControlsTest, MouseLockStaysOffOnAMobileDevice) {
  Input& input = world.Local<Input>();
  MouseLock::SetMouseLocked(true);
  EXPECT_TRUE(MouseLock::MouseLocked());
  EXPECT_TRUE(input.CursorLocked());
  EXPECT_FALSE(input.CursorVisible());
  MouseLock::SetIsMobileControl(true);
  EXPECT_FALSE(MouseLock::MouseLocked()) << "switching to touch releases the pointer";
  MouseLock::SetMouseLocked(true);
  EXPECT_FALSE(MouseLock::MouseLocked());
  EXPECT_FALSE(input.CursorLocked());
  EXPECT_TRUE(input.CursorVisible());
  // Clearing this flag leaves the registry's flag as the only thing that can refuse the lock
  // below.
  MouseLock::SetIsMobileControl(false);
  Kelto::Current().IsMobile = true;  // the registry's device flag counts the same
  MouseLock::SetMouseLocked(true);
  EXPECT_FALSE(MouseLock::MouseLocked());
}

TEST_F(ControlsTest, LadderClimbsWithForwardInputAndHoldsWithout) {
  // A ladder volume against the 4 m wall of the course (its face at x = 5).
  GameObject* ladder = world.CreateObject("Ladder");
  // The trigger spans x from 4 to 5, y from 0 to 5 and z from 29 to 31, so the walker starts
  // outside it at x = 3.5 and has to walk in.
  ladder->SetPosition({4.5f, 2.5f, 30});
  auto* volume = ladder->AddComponent<BoxCollider>();
  volume->IsTrigger = true;
  volume->Size = {1, 5, 2};
  ladder->AddComponent<Ladder>();
  GameObject* walker = world.Instantiate("Walker", {3.5f, 0.2f, 30}, Euler(0, 90, 0));
  auto* controls = walker->AddComponent<FPSController>();
  Step(10);
  CharacterMotor& m = *walker->GetComponent<CharacterMotor>();
  ASSERT_EQ(controls->motor.Get(), &m);
  // MoveCommand is not used here, so both inputs are set by hand: the motor's is a world direction
  // that pushes towards the wall, the controller's is local and its z decides between climbing up
  // and down.
  m.inputMoveDirection = {1, 0, 0};
  controls->inputDirection = {0, 0, 1};
  StepSeconds(2);
  EXPECT_GT(walker->Position().y, 1.5f) << "climbed about 1 m/s";
  EXPECT_LT(walker->Position().x, 4.8f) << "against the wall";
  float held = walker->Position().y;
  controls->inputDirection = {0, 0, 0};
  // The push towards the wall is cleared too, so the walker hangs there without any input, where
  // gravity would otherwise pull it down.
  m.inputMoveDirection = {};
  StepSeconds(1);
  EXPECT_NEAR(walker->Position().y, held, 0.05f) << "hangs on the ladder";
  controls->inputDirection = {0, 0, -1};
  // Four seconds are longer than the climb took, so the walker reaches the bottom with input still
  // held and the stop at the ground is tested.
  StepSeconds(4);
  EXPECT_NEAR(walker->Position().y, 0, 0.1f) << "climbed down to the ground, not through it";
  EXPECT_TRUE(m.ongroundtest) << "pressing on the ground, not held above it by the ladder";
}

// The player manager's character, a HUD, and the keyboard.
class KeyboardTest : public ControlsTest {
 protected:
  // The managers are entered in the registry before any input controller is added. No character is
  // playing until Playing assigns one.
  KeyboardTest() {
    GameObject* managers = world.CreateObject("Managers");
    players = managers->AddComponent<PlayerManager>();
    hud = managers->AddComponent<HudInterface>();
    Kelto::Current().playerManager.Set(players);
    Kelto::Current().Hud.Set(hud);
    input = &world.Local<Input>();
    // The key bindings come from the content directory. Load errors are checked at once, since a
    // missing binding would otherwise show up only as a key that does nothing.
    input->Configure(LoadInputConfig(ContentLibrary::DefaultDirectory(), errors));
    EXPECT_TRUE(errors.empty());
  }
  // Assigns the hero directly as the one being played. It faces +x, so walking forwards shows in
  // x.
  CharacterSystem& Playing(Vec3 position) {
    CharacterSystem* c = Hero(position, Euler(0, 90, 0)).character.Get();
    players->PlayingCharacter = c;
    return *c;
  }
  // The key is down for one step and up for the next, so pressing the same key twice in a row
  // counts as two presses.
  void Press(Key key) {
    input->InjectKey(key, true);
    Step();
    input->InjectKey(key, false);
    Step();
  }
  PlayerManager* players = nullptr;
  HudInterface* hud = nullptr;
  Input* input = nullptr;
  std::vector<std::string> errors;
};

TEST_F(KeyboardTest, KeysDriveThePlayingCharacterAndThePanels) {
  GameObject* managers = &players->gameObject();
  managers->AddComponent<PlayerInputController>();
  Step();
  EXPECT_FALSE(MouseLock::MouseLocked()) << "no character yet: the pointer stays free";

  CharacterSystem& c = Playing({-100, 0.2f, 70});
  Step();
  EXPECT_TRUE(MouseLock::MouseLocked());
  Vec3 start = c.gameObject().Position();
  input->InjectKey(Key::W, true);
  input->InjectKey(Key::LeftShift, true);
  StepSeconds(1);
  EXPECT_TRUE(c.Sprint);
  EXPECT_GT(c.gameObject().Position().x - start.x, 1.0f) << "W walks forwards (+x here)";
  input->InjectKey(Key::W, false);
  input->InjectKey(Key::LeftShift, false);
  Step();
  // Sprint follows the held key and does not toggle.
  EXPECT_FALSE(c.Sprint);

  // Panels: Tab, E and M toggle; while one is open the pointer is free.
  Press(Key::Tab);
  EXPECT_TRUE(hud->IsPanelOpened("Inventory"));
  EXPECT_FALSE(MouseLock::MouseLocked());
  // Opening the map replaces the inventory. The second press therefore leaves no panel open
  // instead of returning to the inventory, and the pointer locks again.
  Press(Key::M);
  EXPECT_TRUE(hud->IsPanelOpened("Map"));
  Press(Key::M);
  EXPECT_EQ(hud->OpenPanel(), "");
  EXPECT_TRUE(MouseLock::MouseLocked());
  // Escape and N need a match in play (no game manager here).
  Press(Key::Escape);
  Press(Key::N);
  EXPECT_EQ(hud->OpenPanel(), "");
}

TEST_F(KeyboardTest, OnAMobileDeviceOnlyTheOnScreenControlsDrive) {
  GameObject* managers = &players->gameObject();
  managers->AddComponent<PlayerInputController>();
  GameObject* pad = world.CreateObject("Pad");
  // The child is created before the controller first steps, because the controller collects its
  // children as the controls to show and hide.
  GameObject* stick = world.CreateObject("Stick", pad);
  auto* mobile = pad->AddComponent<MobileController>();
  MouseLock::SetIsMobileControl(true);
  Step();
  ASSERT_EQ(mobile->controls.size(), 1u) << "filled with the children";
  EXPECT_FALSE(stick->ActiveSelf()) << "hidden without a playing character";

  CharacterSystem& c = Playing({-100, 0.2f, 80});
  Step();
  EXPECT_TRUE(stick->ActiveSelf());
  // The keyboard's own keys do nothing (the named axes still take keys, as on any device).
  Press(Key::Tab);
  input->InjectKey(Key::LeftShift, true);
  Step();
  EXPECT_EQ(hud->OpenPanel(), "");
  EXPECT_FALSE(c.Sprint);
  input->InjectKey(Key::LeftShift, false);
  Vec3 start = c.gameObject().Position();
  // This drives the named axis without a key. The value stays set until it is changed, so the hero
  // walks for the whole second.
  input->SetVirtualAxis("Vertical", 1);
  StepSeconds(1);
  EXPECT_GT(c.gameObject().Position().x - start.x, 1.0f) << "the joystick walks forwards";
  // A playing character with no panel open would lock the pointer on a desktop; with touch
  // controls it stays free.
  EXPECT_FALSE(MouseLock::MouseLocked());

  mobile->OpenInventory();
  EXPECT_TRUE(hud->IsPanelOpened("Inventory"));
  mobile->OpenMap();
  EXPECT_TRUE(hud->IsPanelOpened("Map"));
  // The on-screen buttons toggle like the keys, so a second call closes the map.
  mobile->OpenMap();
  EXPECT_EQ(hud->OpenPanel(), "");
}

}  // namespace
}  // namespace kelto::testing
