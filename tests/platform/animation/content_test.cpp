// The clips and controllers the game ships, driven the way the character, weapon and door code
// drives them.
#include <fstream>
#include <sstream>

#include "animation_fixture.h"
#include "platform/engine/log.h"
#include "platform/engine/scene_manager.h"

#ifndef KELTO_ANIMATION_TEST_DATA
#define KELTO_ANIMATION_TEST_DATA ""
#endif

namespace kelto::testing {
namespace {

std::shared_ptr<ContentLibrary> ShippedContent() {
  std::vector<std::string> errors;
  auto library = ContentLibrary::Load(ContentLibrary::DefaultDirectory(), errors);
  for (auto& e : errors) ADD_FAILURE() << e;
  return library;
}

// How high a limb that hangs down at rest points now (-1 down, 0 level, 1 up).
float Raised(const GameObject* limb) {
  return (limb->LocalRotation() * Vec3(0, -1, 0)).y;
}

float Pitch(const GameObject* o) {
  float x = o->LocalEulerAngles().x;
  return x > 180 ? x - 360 : x;
}

// A world on the shipped content, with the demo character template added to it.
class ShippedAnimationTest : public ::testing::Test {
 protected:
  ShippedAnimationTest() : content(ShippedContent()), world(content), scope(world) {
    (void)Animator::StaticType();
    (void)EventRecorder::StaticType();
    std::ifstream in(KELTO_ANIMATION_TEST_DATA "/anim_Character.json");
    std::stringstream text;
    text << in.rdbuf();
    content->AddTemplate("anim_Character", Json(text.str()));
  }
  void Step(int frames, float dt = 1.0f / 60) {
    for (int i = 0; i < frames; ++i) world.Frame(dt);
  }

  std::shared_ptr<ContentLibrary> content;
  World world;
  World::Scope scope;
};

TEST_F(ShippedAnimationTest, ShippedContentIsValidAndHasTheParametersTheGameSets) {
  std::vector<std::string> errors;
  CheckAnimationContent(*content, errors);
  for (auto& e : errors) ADD_FAILURE() << e;

  struct Expected {
    const char* controller;
    const char* parameter;
    ParameterType type;
  };
  const Expected expected[] = {
      {"human", "Shoot_Type", ParameterType::Int},
      {"human", "BodyState", ParameterType::Int},
      {"human", "Falling", ParameterType::Bool},
      {"human", "Velocity", ParameterType::Float},
      {"human", "SideVelocity", ParameterType::Float},
      {"human", "Shoot", ParameterType::Trigger},
      {"human", "Jump", ParameterType::Trigger},
      {"human", "Reload", ParameterType::Trigger},
      {"fps_weapon", "shoot", ParameterType::Trigger},
      {"fps_weapon", "reloading", ParameterType::Trigger},
      {"fps_weapon", "shoot_type", ParameterType::Int},
      {"fps_weapon_shot_event", "shoot", ParameterType::Trigger},
      {"door", "IsOpen", ParameterType::Bool},
  };
  AnimationLibrary& library = WorldAnimations(world);
  for (auto& e : expected) {
    SCOPED_TRACE(Cat(e.controller, ".", e.parameter));
    auto controller = library.Controller(e.controller);
    ASSERT_TRUE(controller);
    int index = controller->FindParameter(e.parameter);
    ASSERT_GE(index, 0);
    EXPECT_EQ(controller->parameters[index].type, e.type);
  }
  ASSERT_TRUE(library.Controller("menu_cell"));
  EXPECT_GE(library.Controller("menu_cell")->layers[0].FindState("scroll"), 0);
}

TEST_F(ShippedAnimationTest, DemoCharacterWalksCrouchesAndShoots) {
  LogCapture log;  // the template's paths must all resolve: no warnings
  GameObject* character = world.Instantiate("anim_Character");
  ASSERT_NE(character, nullptr);
  auto* animator = character->GetComponent<Animator>();
  ASSERT_TRUE(animator && animator->HasController());
  GameObject* body = character->Find("Body");
  GameObject* leftLeg = character->Find("Body/LeftLeg");
  GameObject* rightArm = character->Find("Body/Torso/Chest/RightArm");
  GameObject* chest = animator->GetBoneTransform(HumanBone::UpperChest);
  ASSERT_EQ(chest, character->Find("Body/Torso/Chest"));

  // Walking: the legs swing through a wide arc.
  animator->SetFloat("Velocity", 3);
  float lowest = 180, highest = -180;
  for (int i = 0; i < 60; ++i) {
    Step(1);
    lowest = std::min(lowest, Pitch(leftLeg));
    highest = std::max(highest, Pitch(leftLeg));
  }
  EXPECT_GT(highest - lowest, 40);

  // Crouching lowers the hips; standing up raises them again.
  animator->SetInt("BodyState", 1);
  Step(60);
  EXPECT_TRUE(animator->GetCurrentState(0).IsName("Crouch"));
  EXPECT_LT(body->LocalPosition().y, 0.65f);
  animator->SetInt("BodyState", 0);
  Step(60);
  EXPECT_GT(body->LocalPosition().y, 0.85f);

  // Holding a firearm raises the arms; a shot kicks them.
  animator->SetFloat("Velocity", 0);
  animator->SetInt("Shoot_Type", 1);
  Step(30);
  EXPECT_TRUE(animator->GetCurrentState(1).IsName("Aim"));
  float aimed = Raised(rightArm);
  EXPECT_NEAR(aimed, 0, 0.1f);  // held level, forwards
  animator->SetTrigger("Shoot");
  Step(3);
  EXPECT_TRUE(animator->GetCurrentState(1).IsName("Shoot"));
  EXPECT_GT(Raised(rightArm), aimed + 0.1f);  // the recoil kicks it up
  Step(30);
  EXPECT_TRUE(animator->GetCurrentState(1).IsName("Aim"));

  // The aiming pose turns the upper chest after the clips have posed it.
  animator->SetBoneLocalRotation(HumanBone::UpperChest, Euler(0, 0, -40));
  Step(1);
  EXPECT_LT(Angle(chest->LocalRotation(), Euler(0, 0, -40)), 0.01f);
  EXPECT_TRUE(log.Messages().empty()) << log.Messages().front().text;
}

// The first-person weapon's side of a reload: one step per reload cycle until full.
class Weapon : public Component {
  KELTO_COMPONENT(Weapon, Component)
 public:
  static void Describe(TypeBuilder<Weapon>& type) {
    type.Message("OnAction", &Weapon::OnAction).Message("ReloadComplete", &Weapon::ReloadComplete);
  }
  int shots = 0;
  int steps = 0;
  int stepsWanted = 3;
  void OnAction() { ++shots; }
  void ReloadComplete() {
    if (++steps < stepsWanted) gameObject().GetComponent<Animator>()->SetTrigger("reloading");
  }
};

TEST_F(ShippedAnimationTest, FirstPersonWeaponShotAndReloadStepsArriveAsEvents) {
  for (const char* controller : {"fps_weapon_shot_event", "fps_weapon"}) {
    SCOPED_TRACE(controller);
    GameObject* gun = world.CreateObject("Gun");
    GameObject* model = world.CreateObject("Model", gun);
    world.CreateObject("Magazine", model);
    auto* weapon = gun->AddComponent<Weapon>();
    auto* animator = gun->AddComponent<Animator>();
    ASSERT_TRUE(animator->SetController(controller));

    animator->SetTrigger("shoot");
    Step(2);
    EXPECT_TRUE(animator->GetCurrentState(0).IsName("Fire"));
    EXPECT_LT(model->LocalPosition().z, 0);  // the kick
    Step(30);
    EXPECT_TRUE(animator->GetCurrentState(0).IsName("Idle"));
    // Only the clip made for shots on the animation frame calls OnAction.
    EXPECT_EQ(weapon->shots, std::string_view(controller) == "fps_weapon" ? 0 : 1);

    animator->SetTrigger("reloading");
    Step(60 * 5);
    EXPECT_EQ(weapon->steps, 3);
    EXPECT_TRUE(animator->GetCurrentState(0).IsName("Idle"));
    world.Destroy(gun);
  }
}

TEST_F(ShippedAnimationTest, DoorOpensAndClosesOnItsFlag) {
  GameObject* door = world.CreateObject("Door");
  GameObject* hinge = world.CreateObject("Hinge", door);
  auto* animator = door->AddComponent<Animator>();
  ASSERT_TRUE(animator->SetController("door"));
  animator->SetBool("IsOpen", true);
  Step(30);
  float halfway = hinge->LocalEulerAngles().y;
  EXPECT_GT(halfway, 20);
  EXPECT_LT(halfway, 70);
  Step(60);
  EXPECT_NEAR(hinge->LocalEulerAngles().y, 90, 0.1f);
  animator->SetBool("IsOpen", false);
  Step(90);
  EXPECT_TRUE(animator->GetCurrentState(0).IsName("Closed"));
  EXPECT_LT(Angle(hinge->LocalRotation(), QuatIdentity), 0.1f);
}

}  // namespace
}  // namespace kelto::testing
