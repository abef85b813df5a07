// The HUD in play in the game window, on the game's own content: the first level started
// offline from the main menu, the local player's character found, a kill, a broadcast and a
// hover hint shown; the frame is saved at a landscape phone's and a desktop's size (the test's
// artefacts, under KELTO_LOOK_DIR) and checked for where the corners' parts stand.
#include <gtest/gtest.h>

#include <optional>

#include "apps/kelto/register_types.h"
#include "characters/damage_manager.h"
#include "characters/player_manager.h"
#include "core/game_manager.h"
#include "core/kelto.h"
#include "hud/minimap.h"
#include "hud/player_hud_canvas.h"
#include "match/network_gameplay_manager.h"
#include "network/game_network.h"
#include "platform/engine/content.h"
#include "platform/engine/scene_manager.h"
#include "platform/engine/world.h"
#include "platform/render/window.h"
#include "platform/ui/graphic.h"
#include "platform/ui/rect_transform.h"
#include "support/look_pictures.h"
#include "support/zone_match.h"

namespace kelto {
namespace {

using testing::OpenGameWorld;
using testing::SaveLook;
using testing::ZoneMatch;

struct Size {
  const char* name;
  int width, height;
};

class HudLook : public ::testing::TestWithParam<Size> {
 protected:
  static void SetUpTestSuite() { RegisterAllTypes(); }
  void SetUp() override {
    if (!GameWindow::DisplayAvailable()) GTEST_SKIP() << "no display; run under xvfb-run";
    ASSERT_TRUE(OpenGameWorld(world, scope, window, GetParam().width, GetParam().height));
    ASSERT_TRUE(world->Scenes().LoadSceneNow("boot"));
  }
  void TearDown() override {
    window.reset();
    scope.reset();
    world.reset();
  }
  void Step(int frames = 1) {
    for (int i = 0; i < frames; ++i) {
      world->Frame(1.0f / 60);
      window->Present();
    }
  }
  template <class F>
  bool StepUntil(F&& condition, int frames = 600) {
    for (int i = 0; i < frames && !condition(); ++i) Step();
    return condition();
  }
  const Pixels& Shoot(const std::string& name) {
    window->CaptureNextFrame();
    Step();
    return SaveLook(window->LastCapture(), name, KELTO_LOOK_DEFAULT_DIR);
  }
  // The screen rectangle of a part of the HUD.
  UiRect Where(PlayerHUDCanvas& hud, const std::string& path) {
    GameObject* part = hud.gameObject().Find(path);
    EXPECT_TRUE(part) << path;
    return part ? part->GetComponent<RectTransform>()->ScreenRect() : UiRect{};
  }

  std::unique_ptr<World> world;
  std::unique_ptr<World::Scope> scope;
  std::unique_ptr<GameWindow> window;
};

TEST_P(HudLook, InPlay) {
  Kelto& kelto = Kelto::Current();
  ASSERT_TRUE(StepUntil([&] { return bool(kelto.gameNetwork) && bool(kelto.levelManager); }));
  if (GameManager* game = kelto.gameManager.Get()) game->UserName = "Ann";
  kelto.gameNetwork->StartGame(0, false);
  ASSERT_TRUE(StepUntil([&] {
    auto* hud = dynamic_cast<PlayerHUDCanvas*>(kelto.Hud.Get());
    PlayerManager* players = kelto.playerManager.Get();
    return hud && players && players->PlayingCharacter && hud->Canvas->gameObject().ActiveSelf();
  })) << "the first level starts with the local player's character";
  auto& hud = *dynamic_cast<PlayerHUDCanvas*>(kelto.Hud.Get());
  Step(30);
  hud.PushKillText("Ann(1)", "Bob", "Kill");
  hud.PushKillText("Carl(2)", "Dan", "Headshot");
  hud.ShowKillFeed("Bob", "Ann", 1, "Kill");
  hud.BroadcastingText("The zone shrinks in 30 seconds", 5);
  hud.SetAliveText("12 Alive");
  Step(2);
  hud.ShowInfo("Press F to get in\nJeep", {-4, 1.2f, -14});
  Step(2);
  const Pixels& frame = Shoot(Cat("hud_", GetParam().name));
  ASSERT_EQ(frame.width, GetParam().width);

  // Every corner part lies inside the screen and none overlaps another.
  std::vector<std::pair<const char*, UiRect>> parts;
  for (const char* path :
       {"Play/HPBar", "Play/WaterBar", "Play/AmmoText", "Play/MiniMap", "Play/Compass",
        "Play/KillText", "Play/AliveText", "Play/KillFeed/Frame", "Play/BroadcastText"})
    parts.emplace_back(path, Where(hud, path));
  UiRect screen{0, 0, float(frame.width), float(frame.height)};
  for (std::size_t i = 0; i < parts.size(); ++i) {
    const UiRect& r = parts[i].second;
    EXPECT_EQ(screen.Intersect(r), r) << parts[i].first << " leaves the screen";
    for (std::size_t j = i + 1; j < parts.size(); ++j)
      EXPECT_EQ(r.Intersect(parts[j].second).width * r.Intersect(parts[j].second).height, 0)
          << parts[i].first << " overlaps " << parts[j].first;
  }
  // The health bar is drawn full and green where it stands.
  UiRect bar = Where(hud, "Play/HPBar");
  Color green = frame.AtScreen(int(bar.x + bar.width * 0.5f), int(bar.y + 2));
  EXPECT_GT(green.g, green.r + 0.2f) << "the full health bar";

  // The full map: the player's marker over the level's picture, the corner map still shown,
  // and a zone round the player: the safe circle inside the damage boundary and the time to the
  // next shrink, on both maps.
  Vec3 at = kelto.playerManager->PlayingCharacter->gameObject().Position();
  NetworkGameplayManager* match = kelto.NetworkGameplay.Get();
  auto* zone = world->CreateObject("Zone")->AddComponent<ZoneMatch>();
  zone->safe = NetworkGameplayManager::SafeCircle{at + Vec3(30, 0, 20), 60};
  zone->boundary = NetworkGameplayManager::SafeCircle{at + Vec3(10, 0, 5), 110};
  zone->timeLeft = 83;
  kelto.NetworkGameplay.Set(zone);
  hud.OpenPanelByName("Map");
  Step(2);
  Shoot(Cat("hud_", GetParam().name, "_map"));
  EXPECT_TRUE(hud.Map->gameObject().ActiveInHierarchy());
  // The level has no picture of its own: it is drawn from above once, for both maps, in place
  // of the drawn stand-in.
  auto picture = [&](const char* map) {
    return hud.gameObject().Find(Cat(map, "/Picture"))->GetComponent<Image>()->Texture();
  };
  EXPECT_NE(picture("Play/MiniMap"), 0u);
  EXPECT_EQ(picture("Pages/Map/FullMap"), picture("Play/MiniMap"));
  EXPECT_FALSE(hud.gameObject().Find("Pages/Map/FullMap/Picture/Land")->ActiveSelf());
  for (const char* path :
       {"Pages/Map/FullMap/Picture/SafeArea", "Pages/Map/FullMap/Picture/DeadArea",
        "Play/MiniMap/Picture/SafeArea", "Play/MiniMap/Picture/DeadArea"}) {
    UiRect ring = Where(hud, path);
    EXPECT_TRUE(hud.gameObject().Find(path)->ActiveInHierarchy()) << path;
    EXPECT_GT(ring.width, 10) << path << " is drawn to the zone's size";
  }
  EXPECT_EQ(hud.gameObject().Find("Pages/Map/FullMap/ZoneTime")->GetComponent<Text>()->Content,
            "1:23");
  hud.ClosePanelByName("Map");
  kelto.NetworkGameplay.Set(match);
  world->Destroy(&zone->gameObject());

  // The character dies: the player manager opens the lose page, a menu page.
  PlayerManager& players = *kelto.playerManager.Get();
  players.AutoRespawn = false;
  dynamic_cast<DamageManager&>(*players.PlayingCharacter.Get()).SetHP(0);
  ASSERT_TRUE(StepUntil([&] { return hud.IsPanelOpened("Lose"); }, 60));
  EXPECT_TRUE(hud.MenuPageShown());
  EXPECT_FALSE(hud.Canvas->gameObject().ActiveSelf());
  Step(2);
  Shoot(Cat("hud_", GetParam().name, "_lose"));
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, HudLook, ::testing::Values(Size{"1280x720", 1280, 720}, Size{"2400x1080", 2400, 1080}),
    [](const auto& info) {
      std::string name = info.param.name;
      return "S" + name.substr(0, name.find('x')) + "x" + name.substr(name.find('x') + 1);
    });

}  // namespace
}  // namespace kelto
