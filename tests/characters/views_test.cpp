// The character's view on one peer in offline mode (the local player owns the character): the
// game's view policy correcting a view it does not allow, the body and rig of first and third
// person, other characters seen from outside, and the third-person camera stopping at a wall.
#include "characters/character_system.h"
#include "characters/fps_camera.h"
#include "characters/fps_controller.h"
#include "characters/motor_fixture.h"
#include "characters/orbit_camera.h"
#include "characters/player_view.h"
#include "core/game_manager.h"
#include "core/kelto.h"
#include "platform/net/network_client.h"
#include "platform/net/network_view.h"
#include "platform/render/camera.h"
#include "support/captured_log.h"

namespace kelto::testing {
namespace {

// Counts the view changes the camera rig announces to the character's root.
class ViewChanges : public Component {
  KELTO_COMPONENT(ViewChanges, Component)
 public:
  static void Describe(TypeBuilder<ViewChanges>& type) {
    type.Message("OnViewChanged", &ViewChanges::OnViewChanged);
  }
  void OnViewChanged() { ++count; }
  int count = 0;
};

class ViewTest : public MotorCourse {
 protected:
  ViewTest() {
    for (const ComponentType* t :
         {&CharacterSystem::StaticType(), &FPSController::StaticType(), &PlayerView::StaticType(),
          &FPSCamera::StaticType(), &NetworkView::StaticType(), &Camera::StaticType(),
          &ViewChanges::StaticType(), &GameManager::StaticType(), &OrbitCamera::StaticType()})
      (void)t;
    // The rig stands at the stance's camera height (1.6 standing, 1.0 crouched).
    library->AddTemplate("Viewer", Json(R"({"name": "Viewer", "layer": 8, "components": [
        {"type": "NetworkView"},
        {"type": "CharacterController", "fields": {"Radius": 0.3, "Height": 1.8,
          "Center": [0, 0.9, 0], "StepOffset": 0.3}},
        {"type": "CharacterMotor", "fields": {"MotorPreset": [
          {"FPSCamOffset": [0, 1.6, 0]}, {"FPSCamOffset": [0, 1.0, 0]}]}},
        {"type": "CharacterSystem", "fields": {"MovementPreset": [{}, {}]}},
        {"type": "FPSController"},
        {"type": "PlayerView", "fields": {"PlayerObjects": ["Head"], "FreeCamera": "FreeCam"}},
        {"type": "ViewChanges"}],
      "children": [
        {"name": "Head", "position": [0, 1.7, 0]},
        {"name": "LookPivot", "active": false,
         "components": [{"type": "FPSCamera"}],
         "children": [{"name": "Eye", "components": [{"type": "Camera"}]}]}]})"));
    library->AddTemplate("FreeCam", Json(R"({"name": "FreeCam",
      "components": [{"type": "OrbitCamera"}, {"type": "Camera"}]})"));
    settings = world.CreateObject("Managers")->AddComponent<GameManager>();
    Kelto::Current().gameManager.Set(settings);
    Net().SetOfflineMode(true);
    Net().JoinRandomRoom();
    Step();
  }
  NetworkClient& Net() { return NetworkClient::Of(world); }

  // A character of the local player standing at `position`, facing along `yaw`.
  PlayerView& Mine(Vec3 position, float yaw = 0) {
    GameObject* o = Net().Instantiate("Viewer", position, Euler(0, yaw, 0));
    EXPECT_NE(o, nullptr);
    Step(5);
    return *o->GetComponent<PlayerView>();
  }
  static GameObject& Rig(PlayerView& view) { return *view.gameObject().Find("LookPivot"); }
  static GameObject& Eye(PlayerView& view) { return *view.gameObject().Find("LookPivot/Eye"); }
  static bool BodyShown(PlayerView& view) { return view.gameObject().Find("Head")->ActiveSelf(); }

  CapturedLog log;
  GameManager* settings = nullptr;
};

TEST_F(ViewTest, ThePolicyTurnsAViewItDoesNotAllowIntoOneItDoes) {
  struct Case {
    GameView policy;
    PlayerViewType chosen;
    PlayerViewType shown;
  } cases[] = {
      {GameView::FPS, PlayerViewType::ThirdView, PlayerViewType::FirstVeiw},
      {GameView::FPS, PlayerViewType::FirstVeiw, PlayerViewType::FirstVeiw},
      {GameView::TPS, PlayerViewType::FirstVeiw, PlayerViewType::ThirdView},
      {GameView::TPS, PlayerViewType::ThirdView, PlayerViewType::ThirdView},
      {GameView::Both, PlayerViewType::ThirdView, PlayerViewType::ThirdView},
      {GameView::Both, PlayerViewType::FirstVeiw, PlayerViewType::FirstVeiw},
  };
  float z = 40;
  for (const Case& c : cases) {
    SCOPED_TRACE(Cat("policy ", int(c.policy), ", chosen ", int(c.chosen)));
    settings->GameViewType = c.policy;
    PlayerView& view = Mine({-60, 0.05f, z += 3});
    view.View = c.chosen;
    Step(3);
    EXPECT_EQ(view.View, c.shown);
    bool third = c.shown == PlayerViewType::ThirdView;
    EXPECT_EQ(BodyShown(view), third) << "first person hides the body";
    EXPECT_TRUE(Rig(view).ActiveSelf()) << "the rig places the camera in both views";
    EXPECT_EQ(view.FPSCamera->IsThirdView, third);
    if (third) {
      EXPECT_GT(Magnitude(Eye(view).LocalPosition()), 1.0f) << "the camera moves out behind";
    } else {
      EXPECT_EQ(Eye(view).LocalPosition(), Vector3::Zero);
    }
  }
}

TEST_F(ViewTest, TheSwitchTogglesTheViewAndTheSideAndAnnouncesTheChange) {
  settings->GameViewType = GameView::Both;
  PlayerView& view = Mine({-60, 0.05f, 60});
  auto& controls = *view.gameObject().GetComponent<FPSController>();
  auto& changes = *view.gameObject().GetComponent<ViewChanges>();
  controls.SwithView();
  Step(30);
  EXPECT_EQ(view.View, PlayerViewType::ThirdView);
  EXPECT_EQ(changes.count, 1);
  EXPECT_NEAR(Eye(view).LocalPosition().x, 1.0f, 0.01f) << "over the right shoulder";
  controls.SwithSideView();
  Step(30);
  EXPECT_NEAR(Eye(view).LocalPosition().x, -1.0f, 0.01f) << "over the left shoulder";
  controls.SwithView();
  Step(2);
  EXPECT_EQ(view.View, PlayerViewType::FirstVeiw);
  EXPECT_EQ(changes.count, 2);
  // Only the view policy has the last word: with FPS the switch falls back at once.
  settings->GameViewType = GameView::FPS;
  controls.SwithView();
  Step(2);
  EXPECT_EQ(view.View, PlayerViewType::FirstVeiw);
  EXPECT_EQ(changes.count, 2);
}

TEST_F(ViewTest, TheRigFollowsTheStanceAndOthersSeeTheBodyWithoutARig) {
  settings->GameViewType = GameView::Both;
  // Chosen before the first update: the rig (off in the template) comes on for third person.
  GameObject* behind = Net().Instantiate("Viewer", {-60, 0.05f, 65}, QuatIdentity);
  behind->GetComponent<PlayerView>()->View = PlayerViewType::ThirdView;
  Step(30);
  EXPECT_TRUE(behind->Find("LookPivot")->ActiveSelf());
  EXPECT_GT(Magnitude(behind->Find("LookPivot/Eye")->LocalPosition()), 1.0f);

  PlayerView& view = Mine({-60, 0.05f, 70});
  EXPECT_NEAR(Rig(view).LocalPosition().y, 1.6f, 1e-5);
  view.character->SetMovementIndex(1);
  Step();
  EXPECT_NEAR(Rig(view).LocalPosition().y, 1.0f, 1e-5);

  // A character this peer does not own.
  GameObject* other = world.Instantiate("Viewer", {-60, 0.05f, 75}, QuatIdentity);
  Step(3);
  PlayerView& seen = *other->GetComponent<PlayerView>();
  EXPECT_FALSE(Rig(seen).ActiveSelf());
  EXPECT_TRUE(BodyShown(seen));
}

TEST_F(ViewTest, TheLookPitchesTheRigAndAScopeThatHidesTheBodyShowsFirstPerson) {
  settings->GameViewType = GameView::Both;
  PlayerView& view = Mine({-60, 0.05f, 80});
  auto& controls = *view.gameObject().GetComponent<FPSController>();
  view.View = PlayerViewType::ThirdView;
  view.FPSCamera->hideWhenScoping = true;
  float dt = world.time.fixedDeltaTime;
  controls.mouseDirection = {0, 1};  // looking up swings the camera behind down
  for (int i = 0; i < 30; ++i) {
    controls.LookUpdate(dt);
    Step();
  }
  EXPECT_LT(Eye(view).Position().y, Rig(view).Position().y - 0.5f);
  EXPECT_TRUE(BodyShown(view));

  controls.mouseDirection = {0, 0};
  controls.Zoom(20);
  controls.LookUpdate(dt);
  Step(2);
  EXPECT_TRUE(view.FPSCamera->zooming) << "the controls hand their aiming to the rig";
  EXPECT_EQ(Eye(view).LocalPosition(), Vector3::Zero);
  EXPECT_FALSE(BodyShown(view));
}

TEST_F(ViewTest, TheFreeViewOrbitsTheCharacterAtTheOrbitDistanceAndTakesTheAim) {
  settings->GameViewType = GameView::Both;
  PlayerView& view = Mine({-60, 0.05f, 90});
  auto& controls = *view.gameObject().GetComponent<FPSController>();
  ASSERT_TRUE(view.freeCamera) << "made when the owner's peer authorised the character";
  GameObject& free = view.freeCamera->gameObject();
  EXPECT_FALSE(free.ActiveSelf()) << "off in first person";

  view.View = PlayerViewType::FreeView;
  Step(2);
  EXPECT_TRUE(free.ActiveSelf());
  EXPECT_FALSE(Rig(view).ActiveSelf());
  EXPECT_TRUE(BodyShown(view));
  EXPECT_NEAR(Distance(free.Position(), view.gameObject().Position()), 10.0f, 1e-3f);
  controls.Aim({1, 0});  // the yaw turns by 1 x 120 x 10 m x 0.02
  Step();
  EXPECT_NEAR(view.freeCamera->x, 24.0f, 1e-3f);
  EXPECT_EQ(controls.mouseDirection, Vec2(0, 0)) << "the character's own look stays";
  // Walking in the free view turns the character to the camera's yaw first.
  controls.Move(Vector3::Forward);
  EXPECT_NEAR(EulerAngles(view.gameObject().Rotation()).y, 24.0f, 1e-3f);
  EXPECT_NEAR(controls.rotationX, 24.0f, 1e-3f);
  EXPECT_NEAR(controls.rotationXtemp, 24.0f, 1e-3f);

  view.View = PlayerViewType::FirstVeiw;
  Step(2);
  EXPECT_FALSE(free.ActiveSelf());
  EXPECT_TRUE(Rig(view).ActiveSelf());
}

TEST_F(ViewTest, TheThirdPersonCameraStopsAtAWallBehindThePlayer) {
  settings->GameViewType = GameView::TPS;
  // The course's wall fills x 3..4 and z 7..13: a player at x 2 facing -x has it 1 m behind.
  struct Case {
    const char* what;
    Vec3 position;
    float cameraX;  // where the camera settles, in world x
  } cases[] = {
      {"a wall 1 m behind", {2, 0.05f, 10}, 3.0f},
      {"open ground behind", {2, 0.05f, 50}, 4.0f},  // the full 2 m back
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PlayerView& view = Mine(c.position, -90);
    Step(60);
    Vec3 camera = Eye(view).Position();
    EXPECT_NEAR(camera.x, c.cameraX, 0.02f);
    EXPECT_NEAR(camera.y, c.position.y + 1.6f, 0.05f) << "at the rig's height";
  }
}

}  // namespace
}  // namespace kelto::testing
