// The map: a world position lands on the picture by the level's size; the corner map slides
// the picture under its fixed marker, the full map moves the marker; without a match nothing
// moves; zooming out below 1 snaps back, centred; the zone's circles and shrink time show where
// the match has a zone and hide where it has none.
#include "hud/minimap.h"

#include <gtest/gtest.h>

#include <optional>
#include <utility>

#include "core/level_manager.h"
#include "hud/hud_fixture.h"
#include "match/network_gameplay_manager.h"
#include "support/zone_match.h"

namespace kelto::testing {

namespace {

// Builds the map's object tree by hand, so that each test chooses what the marker hangs from and
// whether a match is registered. The starting scale is 500 units of picture for 1000 of level, or
// one half.
class MinimapTest : public HudWorld {
 protected:
  // A map of a level 1000 wide on a picture 500 wide, with a match running.
  Minimap& Map(bool fixedPlayer, bool withMatch = true) {
    GameObject* root = world.CreateObject("Map");
    root->AddComponent<RectTransform>();
    GameObject* picture = world.CreateObject("Picture");
    picture->SetParent(root);
    picture->AddComponent<RectTransform>()->SizeDelta = {500, 500};
    GameObject* marker = world.CreateObject("Marker");
    // The marker's parent decides what its position is relative to. Under the root it stays put
    // while the picture slides beneath it; under the picture it shares the picture's coordinates
    // and can be moved across it.
    marker->SetParent(fixedPlayer ? root : picture);
    marker->AddComponent<RectTransform>()->SizeDelta = {10, 10};
    for (const char* name : {"Safe", "Dead"}) {
      GameObject* circle = world.CreateObject(name);
      circle->SetParent(picture);
      circle->AddComponent<RectTransform>()->SizeDelta = {10, 10};
    }
    GameObject* time = world.CreateObject("Time");
    time->SetParent(root);
    time->AddComponent<RectTransform>();
    auto* map = root->AddComponent<Minimap>();
    map->SafeArea = picture->Find("Safe")->GetComponent<RectTransform>();
    map->DeadArea = picture->Find("Dead")->GetComponent<RectTransform>();
    map->TimeText = time->AddComponent<Text>();
    map->FixedPlayer = fixedPlayer;
    map->MiniMap = picture->GetComponent<RectTransform>();
    map->PlayerIndicator = marker->GetComponent<RectTransform>();
    map->WorldRealSize = {1000, 1000};
    if (withMatch) {
      GameObject* match = world.CreateObject("Match");
      Kelto::Current().NetworkGameplay.Set(match->AddComponent<NetworkGameplayManager>());
    }
    return *map;
  }
  // Puts a match whose zone the test can set into the current NetworkGameplay. A second call
  // replaces the earlier one, so each round of a loop starts with a match that has no zone yet.
  ZoneMatch& Zone() {
    GameObject* match = world.CreateObject("Zone match");
    auto* zone = match->AddComponent<ZoneMatch>();
    Kelto::Current().NetworkGameplay.Set(zone);
    return *zone;
  }
  static void ExpectCircle(const RectTransform& circle, Vec2 at, float width) {
    EXPECT_TRUE(circle.gameObject().ActiveSelf());
    EXPECT_NEAR(circle.AnchoredPosition.x, at.x, 1e-3);
    EXPECT_NEAR(circle.AnchoredPosition.y, at.y, 1e-3);
    EXPECT_NEAR(circle.SizeDelta.x, width, 1e-3);
    EXPECT_NEAR(circle.SizeDelta.y, width, 1e-3);
  }
};

// One way of drawing the map, with the positions expected for a player at x 100, z -200. In each
// case exactly one of picture and marker leaves the centre.
struct MapCase {
  const char* name;
  bool fixedPlayer;
  Vec2 picture, marker;
};

class MinimapViews : public MinimapTest, public ::testing::WithParamInterface<MapCase> {};

TEST_P(MinimapViews, PlaceThePlayerAndTurnTheMarker) {
  const MapCase& c = GetParam();
  HumanCharacter& person = Person();
  Minimap& map = Map(c.fixedPlayer);
  // The height 7 plays no part: x and z are scaled by 500 / 1000, so (100, -200) lands on (50,
  // -100).
  EXPECT_EQ(map.WorldPositionToMap({500, 500}, {100, 7, -200}), Vec2(50, -100));
  Step();
  EXPECT_EQ(map.Player.Get(), &person.gameObject()) << "the playing character by default";
  GameObject* player = world.CreateObject("Shown player");
  player->SetPosition({100, 0.1f, -200});
  player->SetRotation(Euler(0, 30, 0));
  map.Player = player;
  Step();
  EXPECT_NEAR(map.MiniMap->AnchoredPosition.x, c.picture.x, 1e-3);
  EXPECT_NEAR(map.MiniMap->AnchoredPosition.y, c.picture.y, 1e-3);
  EXPECT_NEAR(map.PlayerIndicator->AnchoredPosition.x, c.marker.x, 1e-3);
  EXPECT_NEAR(map.PlayerIndicator->AnchoredPosition.y, c.marker.y, 1e-3);
  float turn = map.PlayerIndicator->gameObject().LocalEulerAngles().z;
  // The player's turn of 30 about the vertical axis appears as -30 about the marker's z axis. That
  // angle may be reported as -30 or 330, so the remainder brings both to zero before the
  // comparison.
  EXPECT_NEAR(std::remainder(turn + 30.0f, 360.0f), 0, 1e-2) << turn;
}

INSTANTIATE_TEST_SUITE_P(Views, MinimapViews,
                         ::testing::Values(MapCase{"Corner", true, {-50, 100}, {0, 0}},
                                           MapCase{"Full", false, {0, 0}, {50, -100}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(MinimapTest, TheZoneShowsWhereTheMatchHasOne) {
  for (bool fixedPlayer : {true, false}) {
    SCOPED_TRACE(fixedPlayer ? "corner map" : "full map");
    Minimap& map = Map(fixedPlayer, false);
    ZoneMatch& zone = Zone();
    Step();
    EXPECT_FALSE(map.SafeArea->gameObject().ActiveSelf()) << "a match without a zone";
    EXPECT_FALSE(map.DeadArea->gameObject().ActiveSelf());
    EXPECT_FALSE(map.TimeText->gameObject().ActiveSelf());
    // Radius 150 on a level 1000 wide drawn 500 wide: 150 units across.
    zone.safe = NetworkGameplayManager::SafeCircle{{100, 0, -200}, 150};
    zone.boundary = NetworkGameplayManager::SafeCircle{{0, 0, 0}, 300};
    zone.timeLeft = 65;
    Step();
    ExpectCircle(*map.SafeArea, {50, -100}, 150);
    ExpectCircle(*map.DeadArea, {0, 0}, 300);
    EXPECT_TRUE(map.TimeText->gameObject().ActiveSelf());
    EXPECT_EQ(map.TimeText->Content, "1:5");
    zone.boundary.reset();  // before the first stage's shrink
    zone.timeLeft = 0;
    // Boundary and time do not depend on the safe circle: without a boundary only the dead area
    // hides, and zero seconds are still shown.
    Step();
    EXPECT_FALSE(map.DeadArea->gameObject().ActiveSelf());
    EXPECT_TRUE(map.SafeArea->gameObject().ActiveSelf());
    EXPECT_EQ(map.TimeText->Content, "0:0");
    world.Destroy(&map.gameObject());
  }
}

TEST_F(MinimapTest, TheLevelsPictureReplacesTheDrawnStandIn) {
  for (bool ownPicture : {true, false}) {
    SCOPED_TRACE(ownPicture ? "the level's own picture" : "headless, none drawn");
    GameObject* managers = world.CreateObject("Levels");
    auto* levels = managers->AddComponent<LevelManager>();
    LevelPreset island;
    island.SceneName = "island";
    island.MinimapSize = 400;
    if (ownPicture) island.Minimap = SpriteRef{"island_map"};
    levels->LevelPresets = {island};
    levels->currentLevel = "island";
    Kelto::Current().levelManager.Set(levels);
    Minimap& map = Map(true, false);
    GameObject* land = world.CreateObject("Land");
    land->SetParent(&map.MiniMap->gameObject());
    map.MiniMap->gameObject().AddComponent<Image>();
    map.Fallback = {land};
    // Fallback was set after the map had been built, so the map is switched off and on to make the
    // look-up run again with everything in place.
    map.gameObject().SetActive(false);
    map.gameObject().SetActive(true);  // shown again: the level's picture is looked up
    // MinimapSize 400 replaces the 1000 from Map() even when the level has no picture; only the
    // drawn fallback depends on the picture.
    EXPECT_EQ(map.WorldRealSize, Vec2(400, 400));
    EXPECT_EQ(land->ActiveSelf(), !ownPicture);
    EXPECT_EQ(map.MiniMap->gameObject().GetComponent<Image>()->Texture(), 0u);
    world.Destroy(&map.gameObject());
    world.Destroy(managers);
  }
}

TEST(ShrinkTime, ReadsMinutesAndSecondsWithoutLeadingZeros) {
  const std::pair<float, const char*> cases[] = {
      {0, "0:0"}, {65, "1:5"}, {59.6f, "1:0"}, {600.2f, "10:0"}, {-3, "0:0"}};
  // Seconds are rounded to the nearest whole before they are split: 59.6 becomes 60 and reads 1:0,
  // 600.2 becomes 600 and reads 10:0. Negative time counts as zero.
  for (auto [seconds, text] : cases) EXPECT_EQ(ShrinkTimeText(seconds), text) << seconds;
}

TEST_F(MinimapTest, WithoutAMatchNothingMoves) {
  HumanCharacter& person = Person();
  Minimap& map = Map(false, false);
  person.gameObject().SetPosition({100, 0.1f, -200});
  Step(2);
  EXPECT_EQ(map.PlayerIndicator->AnchoredPosition, Vec2(0, 0));
}

TEST_F(MinimapTest, ZoomingOutBelowOneSnapsBackCentred) {
  Minimap& map = Map(true);
  GameObject* player = world.CreateObject("Shown player");
  player->SetPosition({100, 0, -200});
  map.Player = player;
  // Zoom adds to the scale, taking it from 1 to 2, so the corner map's offset (-50, 100) doubles
  // to (-100, 200).
  map.Zoom(1);
  Step();
  EXPECT_EQ(map.MiniMap->AnchoredPosition, Vec2(-100, 200)) << "the zoomed picture follows";
  // With player and match gone there is nobody to follow, so it is Zoom itself that has to undo
  // the offset set by hand below.
  map.Player = Handle<GameObject>();
  Kelto::Current().NetworkGameplay.Clear();
  map.MiniMap->AnchoredPosition = {40, 40};
  EXPECT_EQ(map.MiniMap->gameObject().LocalScale().x, 2);
  // 2 - 1.5 would give 0.5, which is under the lower limit, so the scale becomes 1 and the stray
  // offset is dropped.
  map.Zoom(-1.5f);
  EXPECT_EQ(map.MapScale, 1);
  EXPECT_EQ(map.MiniMap->AnchoredPosition, Vec2(0, 0));
  EXPECT_EQ(map.MiniMap->gameObject().LocalScale().x, 1);
}

}  // namespace
}  // namespace kelto::testing
