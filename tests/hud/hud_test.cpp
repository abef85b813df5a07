// The HUD canvas on one offline peer: the always-visible parts follow the local player's
// character, the crosshair answers the hit message, pages show one at a time, and the timed
// texts, the kill pop-up and the kill badges expire.
#include <gtest/gtest.h>

#include "characters/damage_types.h"
#include "characters/fps_controller.h"
#include "characters/mouse_lock.h"
#include "hud/crosshair.h"
#include "hud/gui_kill_badge.h"
#include "hud/hud_fixture.h"
#include "hud/value_bar.h"
#include "match/network_gameplay_manager.h"
#include "match/players_manager.h"
#include "platform/input/input.h"
#include "weapons/hit_mark.h"

namespace kelto::testing {
namespace {

struct BarCase {
  const char* name;
  uint8_t hp, pill;
  const char* info;
};

class HudBars : public HudWorld, public ::testing::WithParamInterface<BarCase> {};

// The fill is compared as a share of the bar: if HPmax is 100, 25 health must fill a quarter of
// the width. The health bar's width is used for the water bar too, so the test also requires both
// bars to be equally wide.
TEST_P(HudBars, FollowTheCharacter) {
  const BarCase& c = GetParam();
  HumanCharacter& person = Person();
  person.SetHP(c.hp);
  person.SetPill(c.pill);
  InHand(person).Info = c.info;
  Step();
  ASSERT_TRUE(Shown("Play"));
  float full = Part("Play/HPBar").GetComponent<RectTransform>()->Width();
  EXPECT_NEAR(Part("Play/HPBar/Fill").GetComponent<RectTransform>()->Width(),
              full * c.hp / person.HPmax, 0.01);
  EXPECT_NEAR(Part("Play/WaterBar/Fill").GetComponent<RectTransform>()->Width(),
              full * c.pill / person.PillMax, 0.01);
  // The uint8_t is promoted to int here, so 25 becomes the text "25" and not a character.
  EXPECT_EQ(TextOf("Play/HPBar/Value"), std::to_string(c.hp));
  EXPECT_EQ(TextOf("Play/AmmoText"), c.info);
  EXPECT_TRUE(Shown("Play/Crosshair"));
}

// NearlyGone stays at 1 health because a dead character hides the whole Play part, which would
// leave no bars to measure.
INSTANTIATE_TEST_SUITE_P(Values, HudBars,
                         ::testing::Values(BarCase{"Full", 100, 100, "30/90"},
                                           BarCase{"Quarter", 25, 50, "12/40"},
                                           BarCase{"NearlyGone", 1, 0, "0/0"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(HudWorld, KillCountIsTheLocalPlayersScoreInTheTable) {
  HumanCharacter& person = Person();
  GameObject* match = world.CreateObject("Match");
  auto* table = match->AddComponent<PlayersManager>();
  auto* gameplay = match->AddComponent<NetworkGameplayManager>();
  gameplay->playersManager = table;
  Kelto::Current().NetworkGameplay.Set(gameplay);
  // Another player is entered first, so reading the table's first row instead of looking up the
  // local id would show the wrong count.
  table->AddPlayer(person.NetID() + 1);
  table->AddPlayer(person.NetID());
  // Scores add up over the rounds: 7, then 7 + 1234560 = 1234567, which also shows the thousands
  // separators.
  for (auto [score, text] : {std::pair{7, "Killed: 7"}, std::pair{1234560, "Killed: 1,234,567"}}) {
    table->AddScore(person.NetID(), score, 0);
    table->AddScore(person.NetID() + 1, 100, 0);  // another player's kills are not counted
    Step();
    EXPECT_EQ(TextOf("Play/KillText"), text);
  }
}

TEST_F(HudWorld, PlayHudHidesWithoutALivingCharacter) {
  Step();
  EXPECT_FALSE(Shown("Play")) << "no character yet";
  HumanCharacter& person = Person();
  Step();
  EXPECT_TRUE(Shown("Play"));
  person.SetHP(0);
  Step();
  EXPECT_FALSE(Shown("Play"));
  EXPECT_FALSE(Shown("Play/CrosshairHit"));
}

TEST_F(HudWorld, ScreenFlashesWhenHealthDropsAndFades) {
  HumanCharacter& person = Person();
  Image& flash = *Part("Play/ScreenDamage").GetComponent<Image>();
  // The first health value seen must not count as a drop, so the flash is still clear after this
  // frame.
  Step();
  EXPECT_FLOAT_EQ(flash.alpha, 0) << "no drop yet";
  person.SetHP(60);
  Step();
  float first = flash.alpha;
  EXPECT_GT(first, 0.7f) << "full strength, one frame's fade taken";
  // Half a second is enough for the flash to fade almost completely, so the heal that follows
  // starts from a clear screen.
  StepSeconds(0.5);
  EXPECT_LT(flash.alpha, 0.01f);
  person.SetHP(80);  // a heal shows nothing
  Step();
  EXPECT_LT(flash.alpha, 0.01f);
}

TEST_F(HudWorld, CrosshairAnswersTheHitMessage) {
  HumanCharacter& person = Person();
  Step();
  // The hit mark compares the shot's ID with this value, so it has to be the character's id before
  // any hit is sent.
  ASSERT_EQ(settings->PlayerNetID, person.NetID());
  EXPECT_FALSE(Shown("Play/CrosshairHit"));
  // A hit box hit by the local player's shot marks the crosshair of the item in hand.
  GameObject* target = world.CreateObject("Target");
  auto* mark = target->AddComponent<HitMark>();
  DamagePackage pack;
  pack.ID = settings->PlayerNetID + 1;  // somebody else's shot marks nothing here
  mark->OnHitTest(pack);
  Step();
  EXPECT_FALSE(Shown("Play/CrosshairHit"));
  pack.ID = settings->PlayerNetID;
  mark->OnHitTest(pack);
  Step();
  EXPECT_TRUE(Shown("Play/CrosshairHit"));
  float duration = InHand(person).gameObject().GetComponent<Crosshair>()->HitDuration;
  // The extra 0.05 seconds, three frames, puts the check clearly past the end of the mark.
  StepSeconds(duration + 0.05);
  EXPECT_FALSE(Shown("Play/CrosshairHit"));
  EXPECT_TRUE(Shown("Play/Crosshair"));
}

TEST_F(HudWorld, ScopeShowsWhileZoomingAndHidesTheMap) {
  HumanCharacter& person = Person();
  auto* crosshair = InHand(person).gameObject().GetComponent<Crosshair>();  // the canvas gave it
  ASSERT_TRUE(crosshair);
  // The zoom image is named before zooming starts; the checks on the scope below are made with one
  // in place.
  crosshair->CrosshairZoomImg.name = "scope";
  auto* controller = person.gameObject().GetComponent<FPSController>();
  // The map page is open beforehand, so its disappearance can only come from zooming, and its
  // return shows that the page was hidden and not closed.
  hud->OpenPanelByName("Map");
  for (bool zooming : {true, false}) {
    controller->zooming = zooming;
    Step();
    EXPECT_EQ(Shown("Play/CrosshairScope"), zooming);
    EXPECT_EQ(Shown("Play/Crosshair"), !zooming) << "the scope replaces the crosshair";
    EXPECT_EQ(Shown("Pages/Map/FullMap"), !zooming) << "no map through the scope";
  }
}

TEST_F(HudWorld, PagesOpenOneAtATimeAndAMenuPageFreesThePointer) {
  EXPECT_EQ(Kelto::Current().Hud.Get(), hud) << "the canvas is the world's HUD";
  Person();
  Step();
  EXPECT_TRUE(MouseLock::MouseLocked());
  EXPECT_TRUE(Shown("Play/MiniMap"));

  // Scoreboard and Inventory are opened without closing anything in between. The second replaces
  // the first, and only the menu page releases the pointer and hides the corner map.
  hud->OpenPanelByName("Scoreboard");  // an overlay: the pointer stays with the game
  Step();
  EXPECT_TRUE(hud->IsPanelOpened("Scoreboard"));
  EXPECT_TRUE(MouseLock::MouseLocked());
  EXPECT_TRUE(Shown("Play/MiniMap"));

  hud->OpenPanelByName("Inventory");  // a menu page
  Step();
  EXPECT_FALSE(hud->IsPanelOpened("Scoreboard"));
  EXPECT_TRUE(hud->IsPanelOpened("Inventory"));
  EXPECT_FALSE(MouseLock::MouseLocked());
  EXPECT_FALSE(Shown("Play/MiniMap"));

  hud->ClosePanelByName("Inventory");
  Step();
  EXPECT_TRUE(MouseLock::MouseLocked());
  EXPECT_TRUE(Shown("Play/MiniMap"));

  // Escape opens the pause page through the controls, and again closes it.
  Input& input = world.Local<Input>();
  // Press and release get a frame each, so the second round is a new key press and not a held key.
  // The first press opens the page, the second closes it.
  for (bool opened : {true, false}) {
    input.InjectKey(Key::Escape, true);
    Step();
    input.InjectKey(Key::Escape, false);
    Step();
    EXPECT_EQ(hud->IsPanelOpened("InGameMenu"), opened);
    EXPECT_EQ(MouseLock::MouseLocked(), !opened);
  }
  // An unknown name is ignored: no page is open at this point and none becomes open.
  hud->OpenPanelByName("NoSuchPage");
  EXPECT_TRUE(hud->OpenPanel().empty());

  // The canvas withdraws itself from the registry when destroyed, so the entry does not go on
  // pointing at a dead object.
  world.Destroy(&hud->gameObject());
  Step();
  EXPECT_EQ(Kelto::Current().Hud.Untyped(), nullptr) << "no HUD was named before";
}

TEST_F(HudWorld, TouchControlsShowOnlyWhileThePlayerIsFreeToPlay) {
  // Mobile control is switched on before the controls are instantiated, so they are in use from
  // their first frame.
  MouseLock::SetIsMobileControl(true);
  GameObject* touch = world.Instantiate("MobileControls");  // made by the game, not the level
  ASSERT_TRUE(touch);
  HumanCharacter& person = Person();
  Step();
  EXPECT_TRUE(touch->ActiveSelf()) << "in play";
  hud->OpenPanelByName("Inventory");
  Step();
  EXPECT_FALSE(touch->ActiveSelf()) << "under a menu page";
  hud->ClosePanelByName("Inventory");
  Step();
  EXPECT_TRUE(touch->ActiveSelf());
  person.SetHP(0);
  Step();
  EXPECT_FALSE(touch->ActiveSelf()) << "once the character is dead";
}

TEST_F(HudWorld, LosePageSpectatesAndComesBack) {
  // Respawning is turned off before the death, so the character stays dead and the lose page has a
  // reason to open.
  players->AutoRespawn = false;
  HumanCharacter& person = Person();
  person.SetHP(0);
  Step(2);
  ASSERT_TRUE(hud->IsPanelOpened("Lose"));
  EXPECT_TRUE(hud->MenuPageShown());
  // The end screen's buttons: spectate swaps the lose page for the spectator's, back swaps again.
  Part("Pages/Lose/Box").SendMessage("EnableSpectre", true);
  // The message went to a part inside the lose page, as its button would send it, and had to find
  // its way to the spectator switch from there.
  Step();
  EXPECT_FALSE(hud->IsPanelOpened("Lose"));
  EXPECT_TRUE(hud->IsPanelOpened("Spectre"));
  Part("Pages/Spectre").SendMessage("EnableSpectre", false);
  Step();
  EXPECT_TRUE(hud->IsPanelOpened("Lose"));
  EXPECT_FALSE(hud->IsPanelOpened("Spectre"));
}

TEST_F(HudWorld, BroadcastAndHintExpire) {
  Person();
  hud->BroadcastingText("first", 3);
  // The second text replaces the first at 1 s. At 3.5 s the first would have run out at 3 s, yet
  // the second must still stand; at 4.1 s its own three seconds, ending at 4 s, are over.
  StepSeconds(1);
  hud->BroadcastingText("second", 3);
  StepSeconds(2.5);
  EXPECT_EQ(TextOf("Play/BroadcastText"), "second");
  StepSeconds(0.6);
  EXPECT_EQ(TextOf("Play/BroadcastText"), "");

  hud->ShowInfo("Press F to Pickup", {0, 0, 0});
  Step();
  EXPECT_TRUE(Shown("Play/Info"));
  StepSeconds(0.05);
  hud->ShowInfo("Press F to Pickup", {0, 0, 0});
  // The first call is now about 0.15 seconds old and the second about 0.08. Three more frames
  // bring the second to about 0.13, when the hint must be gone, so each call restarts its short
  // life.
  StepSeconds(0.08);
  EXPECT_TRUE(Shown("Play/Info")) << "kept by the second call";
  StepSeconds(0.05);
  EXPECT_FALSE(Shown("Play/Info"));
}

TEST_F(HudWorld, KillFeedShowsAndExpires) {
  Person();
  // The victim comes first in the call but last in the text: ("Bob", "Ann") reads "Ann Kill Bob".
  hud->ShowKillFeed("Bob", "Ann", 3, "Kill");
  Step();
  EXPECT_TRUE(Shown("Play/KillFeed/Frame"));
  EXPECT_EQ(TextOf("Play/KillFeed/Frame/Count"), "Kill 3");
  EXPECT_EQ(TextOf("Play/KillFeed/Frame/Detail"), "Ann Kill Bob");
  // One frame has already passed, so this check falls at about 2.92 seconds and the next at about
  // 3.12, on either side of a three-second life.
  StepSeconds(2.9);
  EXPECT_TRUE(Shown("Play/KillFeed/Frame"));
  StepSeconds(0.2);
  EXPECT_FALSE(Shown("Play/KillFeed/Frame"));
}

TEST_F(HudWorld, KillBadgesStackAndExpire) {
  GUIKillBadgeManager& badges = *hud->KillBadgeList.Get();
  // Reads the badges in the manager's order, oldest first, so the comparisons below check order as
  // well as content.
  auto texts = [&] {
    std::vector<std::string> shown;
    for (GUIKillBadge* badge : badges.Badges()) shown.push_back(badge->KillText->Plain());
    return shown;
  };
  for (const char* victim : {"B", "C", "D", "E"}) hud->PushKillText("A(1)", victim, "Kill");
  StepSeconds(4.9);
  EXPECT_EQ(texts(),
            (std::vector<std::string>{"A(1) Kill B", "A(1) Kill C", "A(1) Kill D", "A(1) Kill E"}));
  // Stacked downwards from the corner, a badge's height apart.
  std::vector<GUIKillBadge*> shown = badges.Badges();
  auto* first = shown[0]->gameObject().GetComponent<RectTransform>();
  auto* second = shown[1]->gameObject().GetComponent<RectTransform>();
  // Anchored y grows upwards, so the first badge minus the one below it is positive and equals one
  // badge height.
  EXPECT_FLOAT_EQ(first->AnchoredPosition.y - second->AnchoredPosition.y, first->SizeDelta.y);

  hud->PushKillText("A(2)", "F", "Kill");  // the fifth pushes the oldest out
  Step();
  EXPECT_EQ(texts(),
            (std::vector<std::string>{"A(1) Kill C", "A(1) Kill D", "A(1) Kill E", "A(2) Kill F"}));
  // The first four were pushed 4.9 seconds before the fifth. They are now about 5.1 seconds old
  // while the fifth is about 0.2, so each badge runs on its own clock.
  StepSeconds(0.2);
  EXPECT_EQ(texts().size(), 1u) << "the first four lived their five seconds";
  StepSeconds(5);
  EXPECT_TRUE(texts().empty());
}

}  // namespace
}  // namespace kelto::testing
