/*
 * Exercises the manager registry, restart and quit, level lookup, scene hand-over and the
 * on-screen log against a World built in memory for each test. A test puts JSON scenes into the
 * shared library or creates objects directly, steps frames by hand, and reads the effects from the
 * components or from Kelto::Current(). LoadSceneNow shows its result as soon as it returns, while
 * a LoadScene request is checked after a further Step. Component types are registered before a
 * scene that names them is loaded, so tests that go beyond the core types register those first.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "ai/ai_manager.h"
#include "ai/register.h"
#include "characters/player_manager.h"
#include "characters/register.h"
#include "core/diagnostics_overlay.h"
#include "core/game_manager.h"
#include "core/hud_interface.h"
#include "core/kelto.h"
#include "core/kelto_manager.h"
#include "core/level_manager.h"
#include "core/register.h"
#include "match/chat_log.h"
#include "match/network_gameplay_manager.h"
#include "match/register.h"
#include "platform/engine/content.h"
#include "platform/engine/log.h"
#include "platform/engine/scene_manager.h"
#include "platform/engine/screen.h"
#include "platform/engine/world.h"
#include "platform/store/preference_store.h"
#include "platform/ui/gui.h"
#include "support/level_json.h"

namespace kelto {
namespace {

using testing::Json;

class CoreTest : public ::testing::Test {
 protected:
  // Members are built in declaration order: the world takes the library and the scope takes the
  // world, so reordering the fields would break the chain. The test and the world share the
  // library, which is why scenes can still be added after the world exists.
  CoreTest() : library(std::make_shared<ContentLibrary>()), world(library), scope(world) {
    RegisterCoreTypes();
  }
  void Step(int frames = 1) {
    for (int i = 0; i < frames; ++i) world.Frame(1.0f / 60);
  }
  std::shared_ptr<ContentLibrary> library;
  World world;
  World::Scope scope;
};

TEST_F(CoreTest, KeltoManagerFillsTheRegistryFromTheScene) {
  library->AddScene("menu", Json(R"({"objects": [
    {"name": "Managers", "components": [
      {"type": "KeltoManager", "fields": {"TargetFrameRate": 30, "IsMobile": true}},
      {"type": "GameManager"}, {"type": "LevelManager"}]},
    {"name": "Hud", "active": false, "components": [{"type": "HudInterface"}]}]})"));
  ASSERT_TRUE(world.Scenes().LoadSceneNow("menu"));
  Kelto& kelto = Kelto::Current();
  EXPECT_EQ(kelto.gameManager.Get(), world.Find("Managers")->GetComponent<GameManager>());
  EXPECT_TRUE(kelto.levelManager);
  EXPECT_FALSE(kelto.Hud) << "only active components count";
  EXPECT_FALSE(kelto.gameNetwork) << "absent managers stay empty";
  EXPECT_TRUE(kelto.IsMobile);
  // The load alone has filled the registry, but the target frame rate is checked only once a frame
  // has run.
  Step();
  EXPECT_EQ(world.time.targetFrameRate, 30);

  // A destroyed manager reads as absent.
  world.Destroy(world.Find("Managers"));
  // Destruction is checked after a frame. The kelto reference taken earlier is still good, because
  // the registry entry empties rather than the registry being replaced.
  Step();
  EXPECT_FALSE(kelto.levelManager);
}

TEST_F(CoreTest, GameManagerReadsAndStoresTheUserName) {
  GameObject* o = world.CreateObject("Game");
  auto* game = o->AddComponent<GameManager>();
  Step();
  EXPECT_EQ(game->UserName, "") << "no stored name reads as empty";
  // Even an empty name is written: the key exists afterwards and the fallback "x" is not what
  // comes back.
  game->UpdateProfile();
  EXPECT_TRUE(Preferences::Current().HasKey("user_name"));
  EXPECT_EQ(Preferences::Current().GetString("user_name", "x"), "");

  Preferences::Current().SetString("user_name", "Ada");
  // The stored name is set before this component is created, since a manager is expected to have
  // read it by the end of its first frame.
  auto* second = world.CreateObject("Game2")->AddComponent<GameManager>();
  Step();
  EXPECT_EQ(second->UserName, "Ada");
  EXPECT_EQ(second->PlayerNetID, -1);
  // The test never asks for this, so the manager itself marks its object to survive scene loads.
  EXPECT_TRUE(o->KeptAcrossLoads());
}

TEST_F(CoreTest, RestartAndQuitResetThePlayerManagerAndQuitEmptiesTheChat) {
  RegisterMatchTypes();
  RegisterAITypes();
  RegisterCharacterTypes();
  library->AddScene("menu", Json(R"({"objects": [
    {"name": "Managers", "components": [{"type": "KeltoManager"}, {"type": "GameManager"},
      {"type": "AIManager"}, {"type": "HudInterface"},
      {"type": "PlayerManager", "fields": {"AutoRespawn": true, "SavePlayer": false}}]}]})"));
  ASSERT_TRUE(world.Scenes().LoadSceneNow("menu"));
  Kelto& kelto = Kelto::Current();
  GameManager& game = *kelto.gameManager.Get();

  game.RestartGame();  // nothing has changed yet: nothing to restore
  PlayerManager& players = *kelto.playerManager.Get();
  // This frame runs before the fields are changed, so the restart below has the scene's values to
  // bring back: AutoRespawn true and SavePlayer false. AskForRespawn is not given in the scene and
  // must return to true.
  Step();
  players.AutoRespawn = false;
  players.SavePlayer = true;
  players.AskForRespawn = false;
  players.SpectreMode(true);
  EXPECT_TRUE(kelto.Hud->IsPanelOpened("Spectre"));
  game.RestartGame();
  EXPECT_TRUE(players.AutoRespawn);
  EXPECT_FALSE(players.SavePlayer);
  EXPECT_TRUE(players.AskForRespawn);
  EXPECT_FALSE(players.spectreMode);
  EXPECT_FALSE(kelto.Hud->IsPanelOpened("Spectre"));

  // Quitting outside a match skips the chat and still clears the AI targets.
  kelto.aiManager->FindTargetTag("Player");
  players.AutoRespawn = false;
  game.QuitGame();
  EXPECT_TRUE(players.AutoRespawn);
  // The lookup before quitting left an entry that a repeated lookup would find, so null here means
  // that quitting removed it.
  EXPECT_EQ(kelto.aiManager->FindTargetTag("Player"), nullptr);

  // In a match the chat log is emptied.
  GameObject* match = world.CreateObject("Match");
  match->AddComponent<NetworkView>();
  match->AddComponent<ChatLog>()->AddLog("Ann: hello");
  match->AddComponent<NetworkGameplayManager>();
  // Nothing sets NetworkGameplay by hand. The registry holds the match's manager after this frame,
  // and the next quit depends on that to reach the chat.
  Step();
  ASSERT_TRUE(kelto.NetworkGameplay);
  game.QuitGame();
  EXPECT_EQ(match->GetComponent<ChatLog>()->Log, "");
}

// Restart and quit reach the managers above core through the game flow's events; only the
// managers the registry names answer them, as when core called those managers itself.
TEST_F(CoreTest, OnlyTheRegistrysManagersAnswerRestartAndQuit) {
  RegisterAITypes();
  RegisterCharacterTypes();
  library->AddScene("menu", Json(R"({"objects": [
    {"name": "Managers", "components": [{"type": "KeltoManager"}, {"type": "GameManager"},
      {"type": "AIManager"}, {"type": "PlayerManager", "fields": {"AutoRespawn": true}}]}]})"));
  ASSERT_TRUE(world.Scenes().LoadSceneNow("menu"));
  GameObject* stray = world.CreateObject("Stray");
  auto* strayPlayers = stray->AddComponent<PlayerManager>();
  strayPlayers->AutoRespawn = true;
  auto* strayAI = stray->AddComponent<AIManager>();
  // Both player managers start with AutoRespawn true and run a frame with it, so each has the same
  // value to go back to. Without that, the stray staying false would prove nothing.
  Step();
  Kelto& kelto = Kelto::Current();
  // If the registry had picked the stray, the checks below would compare one manager with itself.
  ASSERT_NE(kelto.playerManager.Get(), strayPlayers);
  strayPlayers->AutoRespawn = false;
  kelto.playerManager->AutoRespawn = false;
  // Each AI manager gets one lookup, so both hold an entry for the tag when the game quits.
  strayAI->FindTargetTag("Player");
  kelto.aiManager->FindTargetTag("Player");

  kelto.gameManager->RestartGame();
  EXPECT_TRUE(kelto.playerManager->AutoRespawn);
  EXPECT_FALSE(strayPlayers->AutoRespawn);
  kelto.gameManager->QuitGame();
  EXPECT_EQ(kelto.aiManager->FindTargetTag("Player"), nullptr) << "cleared";
  EXPECT_NE(strayAI->FindTargetTag("Player"), nullptr) << "left alone";
  EXPECT_FALSE(strayPlayers->AutoRespawn);
}

class LevelManagerTest : public CoreTest {
 protected:
  LevelManagerTest() {
    // Three presets cover the cases: Island leaves MinimapSize out, Town sets it, and Empty names
    // no scene. The preloader is given by the name of another object in the same scene.
    library->AddScene("menu", Json(R"({"objects": [
      {"name": "Net", "components": [{"type": "KeltoManager"}, {"type": "LevelManager", "fields": {
        "Preloader": "Cover",
        "LevelPresets": [{"LevelName": "Island", "SceneName": "island"},
                         {"LevelName": "Town", "SceneName": "town", "MinimapSize": 500},
                         {"LevelName": "Empty"}]}}]},
      {"name": "Cover"}]})"));
    library->AddScene("island", Json(R"({"objects": []})"));
    world.Scenes().LoadSceneNow("menu");
    levels = world.Find("Net")->GetComponent<LevelManager>();
    // The island scene has no objects, so the level manager and its cover must outlive the menu
    // scene. This also keeps the levels pointer valid after the load.
    world.DontDestroyOnLoad(world.Find("Net"));
    world.DontDestroyOnLoad(world.Find("Cover"));
  }
  LevelManager* levels = nullptr;
};

TEST_F(LevelManagerTest, LevelsAreLookedUpByIndexAndByLoadedScene) {
  ASSERT_NE(levels, nullptr);
  // With three presets the valid indices are 0 to 2, so -1 and 3 are the nearest misses on either
  // side.
  EXPECT_EQ(levels->GetLevel(-1), nullptr);
  EXPECT_EQ(levels->GetLevel(3), nullptr);
  ASSERT_NE(levels->GetLevel(1), nullptr);
  EXPECT_EQ(levels->GetLevel(1)->LevelName, "Town");
  EXPECT_FLOAT_EQ(levels->GetLevel(1)->MinimapSize, 500);
  // Island gives no size and reads the default of 1000, while Town's 500 comes from its preset.
  EXPECT_FLOAT_EQ(levels->GetLevel(0)->MinimapSize, 1000);
  EXPECT_EQ(levels->currentLevel, "menu");
  EXPECT_EQ(levels->GetCurrentLevel(), nullptr) << "no preset uses the menu scene";

  world.Scenes().LoadScene("island");
  Step();
  EXPECT_EQ(levels->currentLevel, "island");
  ASSERT_NE(levels->GetCurrentLevel(), nullptr);
  EXPECT_EQ(levels->GetCurrentLevel()->LevelName, "Island");
}

TEST_F(LevelManagerTest, PreloaderShowsOnGameBeginAndHidesOnGameplayAndSceneLoads) {
  GameObject* cover = world.Find("Cover");
  EXPECT_FALSE(cover->ActiveSelf()) << "hidden after every scene load";
  world.Find("Net")->SendMessage("OnGameIsBegin");
  EXPECT_TRUE(cover->ActiveSelf());
  world.Find("Net")->SendMessage("OnGameplay");
  EXPECT_FALSE(cover->ActiveSelf());
  // The cover is shown again first, so that the scene load is what hides it and not the earlier
  // OnGameplay.
  world.Find("Net")->SendMessage("OnGameIsBegin");
  world.Scenes().LoadScene("island");
  Step();
  EXPECT_FALSE(cover->ActiveSelf());
}

TEST_F(CoreTest, NextSceneLoadsItsSceneWhenItStarts) {
  library->AddScene("boot", Json(R"({"objects": [{"name": "Boot", "components": [
    {"type": "NextScene", "fields": {"SceneName": "mainmenu"}}]}]})"));
  library->AddScene("mainmenu", Json(R"({"objects": [{"name": "Menu"}]})"));
  world.Scenes().LoadSceneNow("boot");
  Step();
  EXPECT_EQ(world.Scenes().ActiveSceneName(), "mainmenu");
  EXPECT_NE(world.Find("Menu"), nullptr);
}

}  // namespace
}  // namespace kelto

namespace kelto {
namespace {

TEST_F(CoreTest, DiagnosticsOverlayQueuesOneLinePerTwentyFivePixels) {
  library->AddScene("arena", Json(R"({"objects": [{"name": "Debug", "components": [
    {"type": "DiagnosticsOverlay"}]}]})"));
  // At 25 pixels a line, a height of 100 gives 100 / 25 = 4 entries. It is set before the
  // overlay's scene is loaded.
  world.Local<Screen>().height = 100;  // room for 4 entries
  LogCapture quiet;
  world.Scenes().LoadSceneNow("arena");
  Step();
  auto* overlay = world.Find("Debug")->GetComponent<DiagnosticsOverlay>();
  EXPECT_EQ(overlay->LabelText(), "\n [arena] : Debug Renderer enabled.");
  // The overlay's own greeting is already queued, so four warnings make five entries. The label
  // still shows all five while the queue holds four, because the text is built before the oldest
  // entry is dropped.
  for (int i = 1; i <= 4; ++i) Log::Warning(Cat("m", i));
  // Five entries were drawn; then the oldest was dropped.
  EXPECT_EQ(overlay->LabelText(),
            "\n [arena] : Debug Renderer enabled.\n [arena] : m1\n [arena] : m2\n [arena] : m3"
            "\n [arena] : m4");
  EXPECT_EQ(overlay->QueuedEntries(), 4u);
  // The greeting has gone, so m1 to m4 and this entry make five lines again. The stack text
  // follows on a line of its own without the scene prefix.
  Log::Exception("boom", "at Frame()");
  EXPECT_EQ(
      overlay->LabelText(),
      "\n [arena] : m1\n [arena] : m2\n [arena] : m3\n [arena] : m4\n [arena] : boom\nat Frame()");
  overlay->SetEnabled(false);
  Log::Info("unseen");
  EXPECT_EQ(overlay->LabelText().find("unseen"), std::string::npos);
}

}  // namespace
}  // namespace kelto

namespace kelto {
namespace {

TEST_F(CoreTest, DiagnosticsOverlayDrawsItsQueueInTheGuiPass) {
  // The GUI pass is switched on here because this test reads the draw list; the previous one reads
  // LabelText() directly and does without it.
  world.SetGuiEnabled(true);
  auto* overlay = world.CreateObject("Debug")->AddComponent<DiagnosticsOverlay>();
  LogCapture quiet;
  Step(2);
  ASSERT_FALSE(overlay->LabelText().empty());
  EXPECT_NE(GuiContext::Get().DrawList().AllText().find("Debug Renderer enabled."),
            std::string::npos)
      << "the label was drawn";
}

}  // namespace
}  // namespace kelto
