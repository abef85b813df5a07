// The main menu's character screen on one world with a profile file: creating, selecting and
// deleting characters through the screen and its badges, what a restart on the same profile
// lists, the look-only preview, the preset grid's layout and the chosen level.
#include <gtest/gtest.h>

#include <filesystem>

#include "core/game_manager.h"
#include "core/kelto.h"
#include "core/register.h"
#include "persistence/character_manager.h"
#include "persistence/register.h"
#include "platform/engine/content.h"
#include "platform/engine/scene_manager.h"
#include "platform/engine/world.h"
#include "platform/render/color_swatch.h"
#include "platform/render/mesh_renderer.h"
#include "platform/render/register.h"
#include "platform/store/preference_store.h"
#include "platform/ui/graphic.h"
#include "platform/ui/input_field.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/register.h"
#include "platform/ui/scroll.h"
#include "support/captured_log.h"
#include "support/level_json.h"
#include "ui/menu/character_creator_canvas.h"
#include "ui/menu/character_preset_scroll_view.h"
#include "ui/menu/character_presets.h"
#include "ui/menu/main_menu_manager.h"
#include "ui/register.h"

namespace kelto {
namespace {

using testing::Json;

// Builds a small menu in memory and drives it as a player would, through preset tiles, roster
// badges and carousel cells, while a real profile file carries state from one run to the next.
// MenuContent supplies the templates and the scene, MenuRun opens the profile in a new world and
// loads that scene, and MenuTest gives each test its own directory for the file. A test that
// checks a restart ends one MenuRun before it makes the next on the same path. Changes to the
// screen are mostly read after a few frames, because rows, tiles and previews are replaced as the
// world steps.
std::shared_ptr<ContentLibrary> MenuContent() {
  RegisterUiTypes();
  RegisterRenderTypes();
  RegisterCoreTypes();
  RegisterPersistenceTypes();
  RegisterScreenTypes();
  auto library = std::make_shared<ContentLibrary>();
  // A character template with a part of the game in it (GameManager) that a preview drops.
  library->AddTemplate("Figure", Json(R"({"name": "Figure", "components": [
    {"type": "GameManager"},
    {"type": "ColorSwatch", "fields": {"Parts": [{"Paths": ["Shirt"],
                                                  "Colors": ["#ff0000", "#00ff00", "#0000ff"]}]}}],
    "children": [{"name": "Shirt", "components": [{"type": "MeshRenderer"}]}]})"));
  // The three fields name children of the badge. The tests read the preset's name from Kind and
  // tell the selected row by whether Mark is active.
  library->AddTemplate("Badge", Json(R"({"name": "Badge", "components": [
    {"type": "RectTransform", "fields": {"AnchorMin": [0, 1], "AnchorMax": [0, 1],
                                         "Pivot": [0, 1], "SizeDelta": [400, 50]}},
    {"type": "CharacterBadge", "fields": {"GUIName": "Name", "GUIType": "Kind",
                                          "SelectedMark": "Mark"}}],
    "children": [{"name": "Name", "components": [{"type": "RectTransform"}, {"type": "Text"}]},
                 {"name": "Kind", "components": [{"type": "RectTransform"}, {"type": "Text"}]},
                 {"name": "Mark", "components": [{"type": "RectTransform"}]}]})"));
  // The pivot is at half the width, so a tile's anchored x is its centre. The layout test counts
  // on this and on the width of 100.
  library->AddTemplate("Tile", Json(R"({"name": "Tile", "components": [
    {"type": "RectTransform", "fields": {"AnchorMin": [0, 1], "AnchorMax": [0, 1],
                                         "Pivot": [0.5, 1], "SizeDelta": [100, 120]}},
    {"type": "GUICharacterPreset"}]})"));
  library->AddTemplate("Cell", Json(R"({"name": "Cell", "components": [
    {"type": "RectTransform", "fields": {"SizeDelta": [100, 120]}},
    {"type": "CharacterPresetCell"}]})"));
  // Each preset's palette equals its index, so a colour tells which preset is worn: 0 red, 1
  // green, 2 blue. The two tile loaders differ in ChangeCharacter: tiles under New choose the look
  // of a character about to be made, tiles under Looks change the one being played. The carousel's
  // CellSpacing of 200 is the distance its test measures between neighbouring cells.
  library->AddScene("menu", Json(R"({"objects": [
    {"name": "Managers", "components": [{"type": "KeltoManager"}, {"type": "GameManager"},
      {"type": "PlayerSave"},
      {"type": "CharacterManager", "fields": {"CharacterPresets": [
        {"CharacterPrefab": "Figure", "Name": "Ranger", "Group": "Forest", "Palette": 0},
        {"CharacterPrefab": "Figure", "Name": "Raider", "Group": "Coast", "Palette": 1},
        {"CharacterPrefab": "Figure", "Name": "Scout", "Group": "Forest", "Palette": 2}]}},
      {"type": "LevelManager", "fields": {"LevelPresets": [{"LevelName": "Island"},
                                                           {"LevelName": "Town"}]}}]},
    {"name": "Spot"},
    {"name": "UI", "components": [{"type": "RectTransform"}, {"type": "Canvas"},
      {"type": "MainMenuManager", "fields": {"StartPanel": "Home", "Pages": [
        {"PanelName": "Home", "Panel": "UI/Home"}, {"PanelName": "NewCharacter", "Panel": "UI/New"},
        {"PanelName": "EnterWorld", "Panel": "UI/Enter"}]}}],
     "children": [
      {"name": "Home", "components": [{"type": "RectTransform"}], "children": [
        {"name": "Rows", "components": [{"type": "RectTransform", "fields": {"SizeDelta": [400, 10]}}]}]},
      {"name": "New", "components": [{"type": "RectTransform"}], "children": [
        {"name": "Name", "components": [{"type": "RectTransform"}, {"type": "InputField"}]},
        {"name": "Tiles", "components": [
          {"type": "RectTransform", "fields": {"SizeDelta": [600, 120]}},
          {"type": "GUICharacterPresetLoader", "fields": {"CharacterPresetPrefab": "Tile",
            "Canvas": "UI/New/Tiles", "View": "UI/New"}}]}]},
      {"name": "Enter", "components": [{"type": "RectTransform"}], "children": [
        {"name": "Looks", "components": [
          {"type": "RectTransform", "fields": {"SizeDelta": [600, 120]}},
          {"type": "GUICharacterPresetLoader", "fields": {"CharacterPresetPrefab": "Tile",
            "Canvas": "UI/Enter/Looks", "View": "UI/Enter", "ChangeCharacter": true}}]},
        {"name": "Carousel", "components": [
          {"type": "RectTransform", "fields": {"SizeDelta": [600, 120]}}, {"type": "Scroller"},
          {"type": "CharacterPresetScrollView", "fields": {"CellPrefab": "Cell",
            "Container": "UI/Enter/Carousel", "CellSpacing": 200, "selectedName": "UI/Enter/Name",
            "selectedGroup": "UI/Enter/Group"}}]},
        {"name": "Name", "components": [{"type": "RectTransform"}, {"type": "Text"}]},
        {"name": "Group", "components": [{"type": "RectTransform"}, {"type": "Text"}]}]},
      {"name": "Characters", "components": [{"type": "CharacterCreatorCanvas", "fields": {
        "CharacterBadgePrefab": "Badge", "Canvas": "UI/Home/Rows", "NameField": "UI/New/Name",
        "previewSpot": "Spot"}}]}]}]})"));
  return library;
}

// One run of the game on the profile file: a world with the menu loaded.
struct MenuRun {
  // The profile is opened before the scene is loaded, so the menu starts with what an earlier run
  // saved in the file. The frames after the load let it settle before a test reads it.
  explicit MenuRun(const std::filesystem::path& file) : world(MenuContent()), scope(world) {
    EXPECT_TRUE(Preferences::OpenProfile(world, file));
    EXPECT_TRUE(world.Scenes().LoadSceneNow("menu"));
    Step(3);
  }
  // A frame is a fixed sixtieth of a second, so timing does not depend on the machine: Step(30) is
  // half a second of game time.
  void Step(int frames = 1) {
    for (int i = 0; i < frames; ++i) world.Frame(1.0f / 60);
  }
  CharacterCreatorCanvas& Screen() {
    return *world.Find("UI/Characters")->GetComponent<CharacterCreatorCanvas>();
  }
  MainMenuManager& Menu() { return *world.Find("UI")->GetComponent<MainMenuManager>(); }
  GameManager& Game() { return *Kelto::Current().gameManager.Get(); }
  // The roster rows as the screen shows them: name, with "*" on the selected one.
  std::vector<std::string> Rows() {
    std::vector<std::string> shown;
    for (GameObject* row : world.Find("UI/Home/Rows")->Children()) {
      // A deleted row can still be among the children while it is being destroyed; without this
      // check it would be listed next to the rows that remain.
      if (row->IsDestroying()) continue;
      auto* badge = row->GetComponent<CharacterBadge>();
      // With Ann and Bob in the roster and Bob selected this gives "Ann" and "Bob*", so one
      // comparison covers names, order and selection.
      shown.push_back(badge->CharacterData.PlayerName +
                      (badge->SelectedMark->ActiveSelf() ? "*" : ""));
    }
    return shown;
  }
  // Finds a row by its object name, which has to equal the character's name. A missing name is
  // recorded as a failure and the first row stands in for it, because a reference must be
  // returned; that needs at least one row. Tests ask again after each change instead of holding on
  // to a badge that may have been replaced.
  CharacterBadge& Badge(const std::string& name) {
    for (GameObject* row : world.Find("UI/Home/Rows")->Children())
      if (!row->IsDestroying() && row->name == name) return *row->GetComponent<CharacterBadge>();
    ADD_FAILURE() << "no row " << name;
    return *world.Find("UI/Home/Rows")->Children().front()->GetComponent<CharacterBadge>();
  }
  // Goes through the screen's own steps: choose the tile, fill in the name, then send the message
  // that creates the character, which needs the other two in place. The preset is the tile's
  // position, so 1 makes a Raider; at() throws for a position without a tile.
  void Create(const std::string& name, int preset) {
    world.Find("UI/New/Tiles")
        ->Children()
        .at(std::size_t(preset))
        ->GetComponent<GUICharacterPreset>()
        ->Select();
    world.Find("UI/New/Name")->GetComponent<InputField>()->Text = name;
    world.Find("UI/Characters")->SendMessage("CreateCharacter");
    Step(2);
  }

  // Members are built in this order and destroyed in reverse. The log is there before the world
  // and outlives it, and the scope, which refers to the world, ends first.
  testing::CapturedLog log;
  World world;
  World::Scope scope;
};

class MenuTest : public ::testing::Test {
 protected:
  // The process id and the test's name keep tests that run side by side out of each other's
  // profiles. Clearing the directory first removes what an interrupted run with the same name may
  // have left, so each test starts with an empty roster.
  MenuTest() {
    dir = std::filesystem::temp_directory_path() /
          Cat("kelto-menu-", getpid(), "-",
              ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
  }
  // A test's runs are locals of its body, so their worlds are gone before the directory is
  // removed.
  ~MenuTest() override { std::filesystem::remove_all(dir); }
  std::filesystem::path File() const { return dir / "preferences.db"; }
  std::filesystem::path dir;
};

// Each block is one run of the game; its closing brace destroys the world, so the next block knows
// only what reached the profile file.
TEST_F(MenuTest, CharactersMadeAndDeletedThroughTheMenuStaySoAfterARestart) {
  {
    MenuRun run(File());
    EXPECT_EQ(run.Menu().OpenedPanel(), "NewCharacter") << "an empty roster asks for a character";
    EXPECT_TRUE(run.Rows().empty());

    run.world.Find("UI/New/Name")->GetComponent<InputField>()->Text = "";
    run.world.Find("UI/Characters")->SendMessage("CreateCharacter");
    run.Step(2);
    EXPECT_TRUE(run.Rows().empty()) << "an empty name makes nobody";

    run.Create("Ann", 1);
    EXPECT_EQ(run.Rows(), (std::vector<std::string>{"Ann*"}));
    EXPECT_EQ(run.Menu().OpenedPanel(), "Home");
    EXPECT_EQ(run.Game().UserName, "Ann");
    EXPECT_EQ(run.Badge("Ann").GUIType->Content, "Raider");
    run.Create("Bob", 2);
    EXPECT_EQ(run.Rows(), (std::vector<std::string>{"Ann", "Bob*"})) << "the new one is selected";
    EXPECT_EQ(run.Game().UserName, "Bob");

    // Playing Ann's badge selects her and opens the start page.
    run.Badge("Ann").PlayThisCharacter();
    // The name and key are checked before any frame is stepped: playing a badge must set them at
    // once. The roster's mark is checked two frames later.
    EXPECT_EQ(run.Game().UserName, "Ann");
    EXPECT_EQ(run.Game().CharacterKey, run.Badge("Ann").CharacterData.CharacterKey);
    EXPECT_EQ(run.Menu().OpenedPanel(), "EnterWorld");
    run.Step(2);
    EXPECT_EQ(run.Rows(), (std::vector<std::string>{"Ann*", "Bob"}));

    // Deleting the selected character leaves nobody playing as her.
    run.Badge("Ann").Delete();
    run.Step(2);
    EXPECT_EQ(run.Rows(), (std::vector<std::string>{"Bob*"}));
    EXPECT_EQ(run.Game().UserName, "Bob");
    run.Create("Cy", 0);
    // The roster position a profile asks for on entry is clamped to the roster.
    Preferences::Current().SetInt(kSelectedCharacterIndexKey, 9);
  }
  {
    MenuRun run(File());
    // The stored position 9 does not exist in a roster of two, so it becomes the last one, 1,
    // which is Cy.
    EXPECT_EQ(run.Rows(), (std::vector<std::string>{"Bob", "Cy*"}));
    EXPECT_EQ(run.Game().UserName, "Cy");
    EXPECT_EQ(run.Badge("Bob").GUIType->Content, "Scout");
    // Bob goes first although Cy is the selected one, so the roster loses an unselected character
    // and then its last one. Only the empty roster sends the menu back to making a character.
    run.Badge("Bob").Delete();
    run.Step(2);
    run.Badge("Cy").Delete();
    run.Step(2);
    EXPECT_TRUE(run.Rows().empty());
    EXPECT_EQ(run.Game().UserName, "") << "nobody may play as a deleted character";
    EXPECT_EQ(run.Menu().OpenedPanel(), "NewCharacter");
  }
  {
    MenuRun run(File());
    EXPECT_TRUE(run.Rows().empty()) << "deleted characters are gone after a restart";
  }
}

TEST_F(MenuTest, PreviewShowsTheSelectedPresetWithoutItsGameParts) {
  MenuRun run(File());
  run.Create("Ann", 2);
  GameObject* spot = run.world.Find("Spot");
  ASSERT_EQ(spot->ChildCount(), 1u);
  GameObject* preview = spot->Child(0);
  EXPECT_EQ(preview->GetComponent<GameManager>(), nullptr);
  // The Figure template carries a GameManager of its own. Had the preview's copy registered
  // itself, the current manager would no longer be the one on Managers.
  EXPECT_EQ(Kelto::Current().gameManager.Get(),
            run.world.Find("Managers")->GetComponent<GameManager>());
  ASSERT_NE(preview->Find("Shirt")->GetComponent<MeshRenderer>(), nullptr);
  EXPECT_EQ(preview->Find("Shirt")->GetComponent<MeshRenderer>()->Color, (Color{0, 0, 1, 1}))
      << "the third preset wears the third colour";
  // Another character replaces the preview.
  run.Create("Bob", 0);
  run.Step();
  // Exactly one child shows that the old figure was removed, not merely covered by the new one;
  // red is the colour of preset 0.
  ASSERT_EQ(spot->ChildCount(), 1u);
  EXPECT_EQ(spot->Child(0)->Find("Shirt")->GetComponent<MeshRenderer>()->Color,
            (Color{1, 0, 0, 1}));
}

TEST_F(MenuTest, ChangingTheLookKeepsTheCharacterAndItsName) {
  {
    MenuRun run(File());
    run.Create("Ann", 1);
    run.Badge("Ann").PlayThisCharacter();
    run.Step(2);
    // Kept to show that the new look is given to the same character, not to a second one made
    // under the same name.
    std::string key = run.Game().CharacterKey;
    // The tile belongs to the loader with ChangeCharacter set, so selecting it is enough: no name
    // is filled in and no create message is sent.
    run.world.Find("UI/Enter/Looks")->Child(2)->GetComponent<GUICharacterPreset>()->Select();
    run.Step(2);
    EXPECT_EQ(run.Menu().OpenedPanel(), "Home");
    EXPECT_EQ(run.Rows(), (std::vector<std::string>{"Ann*"}));
    EXPECT_EQ(run.Badge("Ann").GUIType->Content, "Scout");
    EXPECT_EQ(run.Game().CharacterKey, key);
    EXPECT_EQ(run.world.Find("Spot")->Child(0)->Find("Shirt")->GetComponent<MeshRenderer>()->Color,
              (Color{0, 0, 1, 1}));
  }
  MenuRun run(File());
  EXPECT_EQ(run.Badge("Ann").GUIType->Content, "Scout") << "the new look is saved";
}

TEST_F(MenuTest, CarouselScrollsToAChosenCellAndWearsTheMiddleOne) {
  MenuRun run(File());
  run.Create("Ann", 0);
  run.Badge("Ann").PlayThisCharacter();
  run.Step(30);  // the carousel starts, on its first cell
  auto& view = *run.world.Find("UI/Enter/Carousel")->GetComponent<CharacterPresetScrollView>();
  auto& scroller = *run.world.Find("UI/Enter/Carousel")->GetComponent<Scroller>();
  auto text = [&](const char* path) { return run.world.Find(path)->GetComponent<Text>()->Content; };
  ASSERT_EQ(view.CellCount(), 3);
  EXPECT_EQ(view.Context.SelectedIndex, 0);
  EXPECT_EQ(text("UI/Enter/Name"), "Ranger");
  // Cell 0 is already selected, so this and the step back below must leave the carousel at rest.
  view.SelectCell(0);
  EXPECT_FALSE(scroller.IsScrolling()) << "the selected cell does not scroll again";
  view.SelectPrevCell();
  EXPECT_EQ(view.Context.SelectedIndex, 0) << "nothing before the first";
  int changes = 0;
  // Registered after the two calls that change nothing, so the count covers the click alone.
  view.OnSelectionChanged([&](int) { ++changes; });
  // A click on the cell beside the middle scrolls to it; it wears nothing yet.
  auto cell = [&](int i) {
    // Cells are found by their Index, not by their position among the children, and those being
    // destroyed are passed over.
    for (GameObject* o : run.world.Find("UI/Enter/Carousel")->Children())
      if (auto* c = o->GetComponent<CharacterPresetCell>();
          c && c->Index == i && !o->IsDestroying())
        return c;
    // The cast gives both returns the same type, which the lambda's deduced return type requires.
    // The tests use the result directly, so the index has to be that of a live cell.
    return static_cast<CharacterPresetCell*>(nullptr);
  };
  cell(1)->OnClicked();
  // The selection, its callback and the two labels change at the click, before the movement has
  // run; the label shows the preset's group with "Character" after it.
  EXPECT_TRUE(scroller.IsScrolling());
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(text("UI/Enter/Name"), "Raider");
  EXPECT_EQ(text("UI/Enter/Group"), "Coast Character");
  run.Step(30);  // 0.35 s of scrolling
  EXPECT_FALSE(scroller.IsScrolling());
  // Once at rest the chosen cell sits at 0 and its left neighbour one CellSpacing away, at -200.
  // Half a unit of tolerance allows for the end of the movement.
  EXPECT_NEAR(cell(1)->gameObject().GetComponent<RectTransform>()->AnchoredPosition.x, 0, 0.5f);
  EXPECT_NEAR(cell(0)->gameObject().GetComponent<RectTransform>()->AnchoredPosition.x, -200, 0.5f);
  // Ann still has preset 0: scrolling to a cell selects it in the carousel without changing the
  // character.
  EXPECT_EQ(run.Badge("Ann").GUIType->Content, "Ranger");
  // A click on the middle one wears it.
  cell(1)->OnClicked();
  run.Step(2);
  EXPECT_EQ(run.Menu().OpenedPanel(), "Home");
  EXPECT_EQ(run.Badge("Ann").GUIType->Content, "Raider");
}

TEST_F(MenuTest, PresetTilesAreCentredOrWidenTheirContainer) {
  // One row of the table: the container's width before drawing, then the first tile's centre and
  // the container's width expected afterwards.
  struct Case {
    float containerWidth;
    float firstCentre, width;
  };
  // Three tiles of 100 and gaps of 5 take 315.
  for (Case c : {Case{600, 142.5f + 50, 600}, Case{200, 50, 315}}) {
    SCOPED_TRACE(c.containerWidth);
    MenuRun run(File());
    GameObject* tiles = run.world.Find("UI/New/Tiles");
    tiles->GetComponent<RectTransform>()->SizeDelta.x = c.containerWidth;
    // The tiles were already laid out for the scene's width when the run started, so they have to
    // be drawn again for the new one.
    tiles->GetComponent<GUICharacterPresetLoader>()->Draw();
    run.Step();
    std::vector<float> centres;
    // Tiles of the earlier layout may still be waiting to be destroyed; counting them would give
    // more than three centres.
    for (GameObject* tile : tiles->Children())
      if (!tile->IsDestroying())
        centres.push_back(tile->GetComponent<RectTransform>()->AnchoredPosition.x);
    ASSERT_EQ(centres.size(), 3u);
    EXPECT_FLOAT_EQ(centres[0], c.firstCentre);
    // Two steps of 105, a tile and its gap, in both cases: a narrow container does not squeeze the
    // tiles.
    EXPECT_FLOAT_EQ(centres[2] - centres[0], 210);
    EXPECT_FLOAT_EQ(tiles->GetComponent<RectTransform>()->Width(), c.width);
  }
}

TEST_F(MenuTest, ChosenLevelIsKeptForTheNextRun) {
  {
    MenuRun run(File());
    EXPECT_EQ(run.Menu().SceneStart, 0);
    // Sends the message with the index of the second level preset, Town. The new profile started
    // at 0, so the 1 read in the next run must have come from the file.
    run.world.Find("UI")->SendMessage("LevelSelected", 1);
  }
  MenuRun run(File());
  EXPECT_EQ(run.Menu().SceneStart, 1);
}

}  // namespace
}  // namespace kelto
