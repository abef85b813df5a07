// A battle royale match as the player sees it, in the game window on the game's own content: the
// level started offline from the main menu, the player seated in the aeroplane, jumping with the
// key a person presses, under the opened parachute, on the ground before the zone wall, beside a
// supply crate coming down, and the win page once every bot is down. Each picture is saved among
// the test's artefacts (under KELTO_LOOK_DIR) and checked by its pixels where that is sure.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

#include "apps/kelto/register_types.h"
#include "battleroyale/battle_royale_game_play.h"
#include "battleroyale/character_sky_driving.h"
#include "characters/character_system.h"
#include "characters/damage_manager.h"
#include "characters/player_manager.h"
#include "characters/player_view.h"
#include "core/game_manager.h"
#include "core/hud_interface.h"
#include "core/kelto.h"
#include "network/game_network.h"
#include "platform/engine/content.h"
#include "platform/engine/game_object.h"
#include "platform/engine/scene_manager.h"
#include "platform/engine/world.h"
#include "platform/input/input.h"
#include "platform/render/camera.h"
#include "platform/render/mesh_renderer.h"
#include "platform/render/render_scene.h"
#include "platform/render/terrain.h"
#include "platform/render/window.h"
#include "support/look_pictures.h"
#include "vehicles/character_driver.h"
#include "vehicles/seat.h"

namespace kelto {
namespace {

using testing::OpenGameWorld;
using testing::ShootLook;

constexpr int kBattleRoyaleLevel = 1;  // the main menu's second level preset

class BattleRoyaleMatchLook : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { RegisterAllTypes(); }
  void SetUp() override {
    if (!GameWindow::DisplayAvailable()) GTEST_SKIP() << "no display; run under xvfb-run";
    ASSERT_TRUE(OpenGameWorld(world, scope, window));
    ASSERT_TRUE(world->Scenes().LoadSceneNow("boot"));
    // The keyboard and mouse controls, which the game window keeps across scenes.
    if (GameObject* controls = world->Instantiate("PlayerControls"))
      world->DontDestroyOnLoad(controls);
  }
  void TearDown() override {
    window.reset();
    scope.reset();
    world.reset();
  }
  // Frames of game time without drawing: the cameras that are on are switched off while the
  // match runs on (handles, as a scene load may remove some), and back on after.
  void Run(int frames, float dt = 1.0f / 20) {
    std::vector<Handle<Camera>> off;
    for (int i = 0; i < frames; ++i) {
      std::vector<Camera*> on = RenderScene::Of(*world).cameras.Items();
      for (Camera* c : on) {
        c->SetEnabled(false);
        off.emplace_back(c);
      }
      world->Frame(dt);
    }
    for (Handle<Camera>& c : off)
      if (Camera* camera = c.Get()) camera->SetEnabled(true);
  }
  template <class F>
  bool RunUntil(F&& condition, int frames) {
    for (int i = 0; i < frames && !condition(); ++i) Run(1);
    return condition();
  }
  // A key pressed and let go, as the window would report it.
  void Press(Key key) {
    Input& input = world->Local<Input>();
    input.InjectKey(key, true);
    world->Frame(1.0f / 60);
    input.InjectKey(key, false);
    world->Frame(1.0f / 60);
  }
  const Pixels& Shoot(const std::string& name) {
    return ShootLook(*world, *window, name, KELTO_LOOK_DEFAULT_DIR);
  }
  CharacterSystem* Hero() {
    PlayerManager* players = Kelto::Current().playerManager.Get();
    return players ? dynamic_cast<CharacterSystem*>(players->PlayingCharacter.Get()) : nullptr;
  }

  std::unique_ptr<World> world;
  std::unique_ptr<World::Scope> scope;
  std::unique_ptr<GameWindow> window;
};

TEST_F(BattleRoyaleMatchLook, FromTheAeroplaneToTheWinPage) {
  Kelto& kelto = Kelto::Current();
  // The level starts as `kelto play --level` starts it: as soon as the menu's managers exist.
  ASSERT_TRUE(RunUntil([&] { return kelto.gameNetwork && kelto.levelManager; }, 200));
  if (GameManager* game = kelto.gameManager.Get()) game->UserName = "Ann";
  kelto.gameNetwork->StartGame(kBattleRoyaleLevel, false);
  auto match = [&] {
    auto all = world->FindObjectsOfType<BattleRoyaleGamePlay>();
    return all.empty() ? nullptr : all.front();
  };
  ASSERT_TRUE(RunUntil([&] { return match() && Hero(); }, 600)) << "the match and the character";
  BattleRoyaleGamePlay& royale = *match();
  CharacterSystem& hero = *Hero();
  auto* driver = hero.gameObject().GetComponent<CharacterDriver>();
  auto* sky = hero.gameObject().GetComponent<CharacterSkyDriving>();
  ASSERT_TRUE(driver && sky);

  // The countdown ends and the player sits in the aeroplane, which flies on over the island.
  ASSERT_TRUE(RunUntil([&] { return bool(driver->DrivingSeat); }, 400)) << "boarded";
  Run(40);
  // The passenger sees the aeroplane from outside, not the inside of its cabin.
  auto* view = hero.gameObject().GetComponent<PlayerView>();
  ASSERT_TRUE(view);
  EXPECT_EQ(view->View, PlayerViewType::FreeView);
  Shoot("br-aeroplane");

  // The jump key puts the player out, and pressed again in the fall opens the parachute.
  Press(Key::F);
  ASSERT_TRUE(RunUntil([&] { return sky->IsJumped(); }, 20)) << "jumped";
  EXPECT_FALSE(driver->DrivingSeat);
  Run(20);
  Shoot("br-falling");
  Press(Key::F);
  ASSERT_TRUE(RunUntil([&] { return sky->Released(); }, 20)) << "the parachute opened";
  Run(10);
  // The canopy's orange is drawn above the view's centre, over the character.
  const Pixels& chute = Shoot("br-parachute");
  int orange = 0, upper = 0;
  for (int y = chute.height / 2; y < chute.height; y += 2)
    for (int x = 0; x < chute.width; x += 2, ++upper) {
      Color c = chute.AtScreen(x, y);
      orange += c.r > c.g + 0.25f && c.g > c.b + 0.1f;
    }
  EXPECT_GT(orange, upper / 100) << "canopy-coloured points above the centre: " << orange;

  ASSERT_TRUE(RunUntil([&] { return sky->IsGrounded(); }, 1200)) << "landed";
  Run(10);
  Shoot("br-landed");
  HudInterface* hud = kelto.Hud.Get();
  ASSERT_TRUE(hud);
  hud->OpenPanelByName("Map");
  Shoot("br-map");
  hud->ClosePanelByName("Map");

  // The first stage is over at once: the safe circle and the zone wall stand on the island. A
  // look camera stands just outside the wall, where a player caught by the zone stands, facing
  // the island through it.
  royale.timeAreaTmp -= 120;
  ASSERT_TRUE(RunUntil([&] { return royale.currentArea >= 1 && bool(royale.lastDeadArea); }, 400));
  std::optional<NetworkGameplayManager::SafeCircle> wall = royale.DamageBoundary();
  ASSERT_TRUE(wall);
  Vec3 out = hero.gameObject().Position() - wall->centre;
  out.y = 0;
  out = glm::length(out) > 1 ? glm::normalize(out) : Vec3{1, 0, 0};
  Terrain* terrain = world->Find("Ground")->GetComponent<Terrain>();
  ASSERT_TRUE(terrain);
  auto surface = [&](Vec3 p) {  // the land, or the sea's surface at 0
    p.y = std::max(terrain->gameObject().Position().y + terrain->SampleHeight(p), 0.0f);
    return p;
  };
  Vec3 eye = surface(wall->centre + out * (wall->radius + 30)) + Vec3{0, 6, 0};
  Vec3 inside = surface(wall->centre + out * (wall->radius - 60)) + Vec3{0, 1, 0};
  GameObject* look = world->CreateObject("Look Camera");
  Camera* lookCamera = look->AddComponent<Camera>();
  lookCamera->FarClipPlane = 1400;
  std::vector<Handle<Camera>> gameCameras;
  for (Camera* c : RenderScene::Of(*world).cameras.Items())
    if (c != lookCamera) gameCameras.emplace_back(c);
  auto lookFrom = [&](Vec3 from, Vec3 at) {
    for (Handle<Camera>& c : gameCameras)
      if (c) c->SetEnabled(false);
    look->SetPosition(from);
    look->LookAt(at);
  };
  lookFrom(eye, inside);
  Shoot("br-zone-wall");
  // From 25 m inside, facing out, the player sees the wall's tint from the ground up, also on
  // the shore, far below the ground at the circle's middle: compared with the same view
  // without the wall, most points below the horizon differ.
  Vec3 within = surface(wall->centre + out * (wall->radius - 25)) + Vec3{0, 1.7f, 0};
  lookFrom(within, surface(wall->centre + out * (wall->radius + 40)) + Vec3{0, 1.7f, 0});
  const Pixels walled = Shoot("br-zone-wall-inside");
  auto* wallRenderer = royale.lastDeadArea->GetComponent<MeshRenderer>();
  ASSERT_TRUE(wallRenderer);
  wallRenderer->SetEnabled(false);
  const Pixels& bare = Shoot("br-zone-wall-inside-without");
  wallRenderer->SetEnabled(true);
  // Points of a band of rows (from the bottom) the wall's tint changes, of those there.
  auto tintedShare = [&](int from, int to) {
    int tinted = 0, points = 0;
    for (int y = from; y < to; y += 4)
      for (int x = 0; x < walled.width; x += 4, ++points) {
        Color a = walled.AtScreen(x, y), b = bare.AtScreen(x, y);
        tinted += std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b) > 0.04f;
      }
    return float(tinted) / float(std::max(1, points));
  };
  const int horizon = walled.height / 2;
  EXPECT_GT(tintedShare(horizon - 120, horizon - 10), 0.8f) << "the sea seen through the wall";
  EXPECT_GT(tintedShare(horizon + 10, horizon + 150), 0.8f) << "the sky seen through the wall";

  // A supply crate comes down near the player on its parachute, its smoke rising.
  Vec3 at = hero.gameObject().Position();
  GameObject* crate =
      kelto.gameNetwork->RequestSpawnObject("SupplyCrate", at + Vec3{6, 30, 10}, QuatIdentity);
  ASSERT_TRUE(crate);
  Run(20);
  lookFrom(at + Vec3{0, 1.7f, 0}, crate->Position());
  Shoot("br-crate-falling");
  ASSERT_TRUE(RunUntil([&] { return crate->Position().y < at.y + 2; }, 400)) << "the crate lands";
  Run(20);
  lookFrom(at + Vec3{-2, 2.5f, -2}, crate->Position());
  const Pixels& landed = Shoot("br-crate-landed");
  // The landed crate sends up its red smoke above it.
  int red = 0;
  for (int y = landed.height / 2 + 40; y < landed.height; y += 2)
    for (int x = landed.width / 2 - 60; x < landed.width / 2 + 60; x += 2) {
      Color c = landed.AtScreen(x, y);
      red += c.r > c.g + 0.3f && c.r > c.b + 0.3f;
    }
  EXPECT_GT(red, 50) << "the smoke's red points above the crate";
  for (Handle<Camera>& c : gameCameras)
    if (c) c->SetEnabled(true);
  world->Destroy(look);

  // Every bot goes down: the player is the last one alive and sees the win page.
  for (GameObject* o : world->FindGameObjectsWithTag("Enemy"))
    if (auto* health = o->GetComponent<DamageManager>()) health->SetHP(0);
  ASSERT_TRUE(RunUntil([&] { return hud->IsPanelOpened("Win"); }, 200)) << "the win page";
  Shoot("br-win");
}
}  // namespace
}  // namespace kelto
