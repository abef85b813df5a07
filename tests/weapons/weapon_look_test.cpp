// The weapons as a player sees them, in the game window on the first level: the rifle held in
// first person, mid-reload, the sniper rifle aimed through its scope, and the rifle in a
// character's hands seen from behind in third person. Each picture is saved (the test's
// artefacts, under KELTO_LOOK_DIR) and checked by its pixels for what it must show.
#include <gtest/gtest.h>

#include "ai/ai_manager.h"
#include "apps/kelto/register_types.h"
#include "characters/fps_controller.h"
#include "characters/mouse_lock.h"
#include "characters/player_view.h"
#include "core/game_manager.h"
#include "core/kelto_manager.h"
#include "items/character_inventory.h"
#include "items/item_manager.h"
#include "items/item_sticker.h"
#include "platform/engine/content.h"
#include "platform/engine/game_object.h"
#include "platform/engine/scene_manager.h"
#include "platform/engine/world.h"
#include "platform/net/network_client.h"
#include "platform/render/camera.h"
#include "platform/render/mesh_renderer.h"
#include "platform/render/window.h"
#include "support/look_pictures.h"
#include "weapons/fps_weapon_equipment.h"

namespace kelto {
namespace {

using testing::Describe;
using testing::OpenGameWorld;
using testing::SaveLook;

class WeaponLook : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { RegisterAllTypes(); }
  void SetUp() override {
    if (!GameWindow::DisplayAvailable()) GTEST_SKIP() << "no display; run under xvfb-run";
    ASSERT_TRUE(OpenGameWorld(world, scope, window));
    ASSERT_TRUE(world->Scenes().LoadSceneNow("island"));
    // The managers the menu scene would have left: the registry, the settings (any view) and
    // the catalogue; an offline room makes the player this peer's own.
    GameObject* managers = world->CreateObject("Managers");
    managers->AddComponent<GameManager>()->GameViewType = GameView::Both;
    managers->AddComponent<AIManager>();
    managers->AddComponent<ItemManager>();
    managers->AddComponent<KeltoManager>();  // last: it registers the managers beside it
    NetworkClient& net = NetworkClient::Of(*world);
    // The pointer locked, as in play: the look (and with it aiming's field of view) runs.
    MouseLock::SetMouseLocked(true);
    net.SetOfflineMode(true);
    net.JoinRandomRoom();
    Step(2);
    player = net.Instantiate("Player", {-8, 2, 1}, QuatIdentity);
    ASSERT_TRUE(player);
    Step(60);
    camera = player->GetComponentInChildren<Camera>(true);
    ASSERT_TRUE(camera && camera->IsActiveAndEnabled()) << "the player's own camera";
  }
  void TearDown() override {
    MouseLock::SetMouseLocked(false);
    window.reset();
    scope.reset();
    world.reset();
  }
  void Step(int frames) {
    for (int i = 0; i < frames; ++i) {
      world->Frame(1.0f / 60);
      if (window) window->Present();
    }
  }
  CharacterInventory& Inventory() { return *player->GetComponent<CharacterInventory>(); }
  FPSWeaponEquipment* InHand() {
    return dynamic_cast<FPSWeaponEquipment*>(Inventory().FPSEquipment.Get());
  }
  FPSWeaponEquipment* TakeInHand(const char* templateName) {
    ItemManager* catalogue = ItemManager::Current();
    int index = catalogue->IndexOfTemplate(templateName);
    if (Inventory().GetItemNumByIndex(index) < 1)
      Inventory().AddItemByItemData(catalogue->GetItem(index), 1, -1, -1);
    Inventory().ToggleUseEquipped(Inventory().GetItemCollectorByItemIndex(index));
    Step(30);
    return InHand();
  }
  // Draws a frame, keeps it and saves it as NAME.png among the test's artefacts.
  const Pixels& Shoot(const std::string& name) {
    window->CaptureNextFrame();
    Step(1);
    return SaveLook(window->LastCapture(), name, KELTO_LOOK_DEFAULT_DIR);
  }
  Vec3 OnScreen(GameObject& part) { return camera->WorldToScreenPoint(part.Position()); }
  Color At(const Pixels& shot, Vec3 screen) { return shot.AtScreen(int(screen.x), int(screen.y)); }
  // A part's colour as drawn: dark metal and olive paint are darker than the sky and ground.
  static bool Skin(const Color& c) { return c.r > c.g + 0.05f && c.g > c.b + 0.03f; }

  std::unique_ptr<World> world;
  std::unique_ptr<World::Scope> scope;
  std::unique_ptr<GameWindow> window;
  GameObject* player = nullptr;
  Camera* camera = nullptr;
};

TEST_F(WeaponLook, TheRifleInHandMidReloadAimedAndInAFiguresHands) {
  FPSWeaponEquipment* rifle = InHand();
  ASSERT_NE(rifle, nullptr) << "the player starts with the rifle in hand";
  GameObject& model = rifle->gameObject();
  GameObject* receiver = model.Find("Model/Receiver");
  GameObject* hand = model.Find("Model/LeftArm/LeftForearm");
  GameObject* magazine = model.Find("Model/Magazine/MagazineMesh");
  ASSERT_TRUE(receiver && hand && magazine);

  const Pixels& held = Shoot("weapon-rifle-first-person");
  Color body = At(held, OnScreen(*receiver)), palm = At(held, OnScreen(*hand));
  EXPECT_LT(body.r + body.g + body.b, 1.2f) << "the rifle's body: " << Describe(body);
  EXPECT_TRUE(Skin(palm)) << "the arm holding the handguard: " << Describe(palm);
  Vec3 rest = OnScreen(*magazine);
  EXPECT_GT(rest.x, 640) << "the rifle is held to the right";
  EXPECT_LT(rest.y, 360) << "and low";

  // Half way through the reload the magazine is out, well below where it sits.
  rifle->Ammo = 10;
  ASSERT_TRUE(rifle->Reload());
  Step(33);
  const Pixels& reloading = Shoot("weapon-rifle-reload");
  Vec3 out = OnScreen(*magazine);
  EXPECT_LT(out.y, rest.y - 40) << "the magazine comes down";
  Color mag = At(reloading, out);
  EXPECT_LT(mag.r + mag.g + mag.b, 1.0f) << "the magazine is drawn there: " << Describe(mag);
  Step(60);
  EXPECT_EQ(rifle->Ammo, 30);

  // Aiming the rifle brings its sights onto the middle of the view.
  rifle->Trigger2();
  rifle->OnTrigger2Release();
  Step(60);
  Shoot("weapon-rifle-aimed");
  Vec3 rear = OnScreen(*model.Find("Model/RearSight")),
       front = OnScreen(*model.Find("Model/FrontSight"));
  EXPECT_NEAR(rear.x, 640, 40) << "the rear sight";
  EXPECT_NEAR(front.x, 640, 40) << "the front sight";
  EXPECT_LT(rear.y, 360) << "the sights sit just under the aim";
  EXPECT_GT(rear.y, 240);
  rifle->Trigger2();
  Step(30);

  // Aiming the sniper rifle looks through its scope: the weapon hides, the view narrows.
  FPSWeaponEquipment* sniper = TakeInHand("SniperRifle");
  ASSERT_NE(sniper, nullptr);
  ASSERT_NE(sniper->gameObject().Find("Model/Scope"), nullptr);
  Shoot("weapon-sniper-first-person");
  sniper->Trigger2();
  sniper->OnTrigger2Release();
  Step(40);
  Shoot("weapon-sniper-scoped");
  for (MeshRenderer* r : sniper->gameObject().GetComponentsInChildren<MeshRenderer>(true))
    EXPECT_FALSE(r->Enabled()) << r->gameObject().name << " shows through the scope";
  EXPECT_NEAR(camera->FieldOfView, sniper->FOVZoom, 2);
  sniper->Trigger2();
  Step(30);

  // Behind the shoulder in third person, the character holds the rifle in its right hand.
  ASSERT_NE(TakeInHand("AssaultRifle"), nullptr);
  player->SendMessage("SwithView");
  Step(60);
  GameObject* held3 = nullptr;
  for (auto& sticker : Inventory().itemStickers)
    if (sticker->Tag == "Hand" && !sticker->IsEmpty()) held3 = sticker->Attached().front();
  ASSERT_NE(held3, nullptr);
  const Pixels& behind = Shoot("weapon-rifle-third-person");
  GameObject* body3 = held3->Find("Model/Receiver");
  ASSERT_NE(body3, nullptr);
  Vec3 p = OnScreen(*body3);
  EXPECT_GT(p.z, 0) << "the rifle is before the camera";
  Color gun = At(behind, p);
  EXPECT_LT(gun.r + gun.g + gun.b, 1.2f) << "the rifle in the hand: " << Describe(gun);

  // And from beside, as another player sees it: the rifle along the raised arm. A camera of a
  // higher depth draws over the player's own.
  GameObject* side = world->CreateObject("Side Camera");
  Camera* beside = side->AddComponent<Camera>();
  beside->Depth = 5;
  Vec3 chest = player->Position() + Vec3{0, 1.3f, 0};
  side->SetPosition(chest + player->Right() * 2.2f + player->Forward() * 0.8f);
  side->LookAt(chest + player->Forward() * 0.4f);
  Step(2);
  camera = beside;
  const Pixels& across = Shoot("weapon-rifle-third-person-side");
  Color gunSide = At(across, OnScreen(*body3));
  EXPECT_LT(gunSide.r + gunSide.g + gunSide.b, 1.2f)
      << "the rifle seen beside: " << Describe(gunSide);
}

TEST_F(WeaponLook, TheOtherWeaponsInHand) {
  // No checks beyond each weapon coming to hand: these are the pictures to look at.
  for (const char* weapon : {"Pistol", "Shotgun", "Knife", "Axe"}) {
    SCOPED_TRACE(weapon);
    ASSERT_NE(TakeInHand(weapon), nullptr);
    Shoot(Cat("weapon-", weapon, "-first-person"));
  }
}

}  // namespace
}  // namespace kelto
