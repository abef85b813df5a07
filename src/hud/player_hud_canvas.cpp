/*
 * Shows the match state of the local player: methods called by game code store or write texts and
 * switch pages, while OnFrame reads the playing character, its item in hand and the match's player
 * table. In a frame UpdatePlay runs first and settles visibility and freeFlag, and UpdateTexts
 * comes last to expire the hint and the broadcast line. Text and page calls also go on to the
 * HudInterface base. OnCreate puts this canvas in the Kelto::Hud registry, and OnDestroy gives the
 * place back to the HUD named before.
 */
#include "hud/player_hud_canvas.h"

#include "characters/human_character.h"
#include "characters/mobile_controller.h"
#include "characters/mouse_lock.h"
#include "characters/player_manager.h"
#include "core/game_manager.h"
#include "core/kelto.h"
#include "hud/crosshair.h"
#include "hud/gui_kill_badge.h"
#include "hud/kill_feed_popup.h"
#include "hud/minimap.h"
#include "hud/value_bar.h"
#include "items/character_inventory.h"
#include "items/fps_item_equipment.h"
#include "match/network_gameplay_manager.h"
#include "match/players_manager.h"
#include "platform/engine/world.h"
#include "platform/render/camera.h"
#include "platform/ui/graphic.h"
#include "platform/ui/rect_transform.h"

namespace kelto {

void PlayerHUDCanvas::Describe(TypeBuilder<PlayerHUDCanvas>& type) {
  type.Field("Pages", &PlayerHUDCanvas::Pages)
      .Field("Canvas", &PlayerHUDCanvas::Canvas)
      .Field("HPbar", &PlayerHUDCanvas::HPbar)
      .Field("WaterBar", &PlayerHUDCanvas::WaterBar)
      .Field("MiniMap", &PlayerHUDCanvas::MiniMap)
      .Field("Map", &PlayerHUDCanvas::Map)
      .Field("AmmoText", &PlayerHUDCanvas::AmmoText)
      .Field("Crosshair", &PlayerHUDCanvas::Crosshair)
      .Field("CrosshairHit", &PlayerHUDCanvas::CrosshairHit)
      .Field("CrosshairScope", &PlayerHUDCanvas::CrosshairScope)
      .Field("KillFeed", &PlayerHUDCanvas::KillFeed)
      .Field("KillBadgeList", &PlayerHUDCanvas::KillBadgeList)
      .Field("AliveText", &PlayerHUDCanvas::AliveText)
      .Field("KillText", &PlayerHUDCanvas::KillText)
      .Field("CountdownText", &PlayerHUDCanvas::CountdownText)
      .Field("BroadcastText", &PlayerHUDCanvas::BroadcastText)
      .Field("Info", &PlayerHUDCanvas::Info)
      .Field("ProcessPopup", &PlayerHUDCanvas::ProcessPopup)
      .Field("MobileController", &PlayerHUDCanvas::MobileController)
      .Field("InAirplaneController", &PlayerHUDCanvas::InAirplaneController)
      .Field("InfoDuration", &PlayerHUDCanvas::InfoDuration)
      .Message("OpenPanelByName", &PlayerHUDCanvas::OpenPanelByName)
      .Message("ClosePanelByName", &PlayerHUDCanvas::ClosePanelByName)
      .Message("TogglePanelByName", &PlayerHUDCanvas::TogglePanelByName)
      .Message("OpenPreviousPanel", &PlayerHUDCanvas::OpenPreviousPanel)
      .Message("CloseAllPanels", &PlayerHUDCanvas::CloseAllPanels);
}

std::string ThousandsText(long long value) {
  std::string digits = std::to_string(value < 0 ? -value : value);
  std::string text;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    // A comma goes in where the digits left are a multiple of three: "1234567" gets them before
    // indexes 1 and 4, with 6 and 3 digits left. The i > 0 test keeps "123" from starting with
    // one.
    if (i > 0 && (digits.size() - i) % 3 == 0) text += ',';
    text += digits[i];
  }
  return value < 0 ? "-" + text : text;
}

namespace {

void SetShown(GameObject* object, bool shown) {
  if (object && object->ActiveSelf() != shown) object->SetActive(shown);
}

template <class T>
void SetShown(const Handle<T>& component, bool shown) {
  if (T* c = component.Get()) SetShown(&c->gameObject(), shown);
}

void SetText(const Handle<Text>& text, const std::string& content) {
  if (Text* t = text.Get()) t->Content = content;
}

}  // namespace

void PlayerHUDCanvas::OnCreate() {
  Kelto& kelto = Kelto::Current();
  // The test keeps this canvas from being stored as its own predecessor, which OnDestroy would
  // then put back.
  if (kelto.Hud.Untyped() != this) previousHud = kelto.Hud.Untyped();
  kelto.Hud.Set(this);
  CloseAllPanels();
  SetShown(Info, false);
  SetShown(ProcessPopup.Get(), false);
}

void PlayerHUDCanvas::OnDestroy() {
  Kelto& kelto = Kelto::Current();
  // A HUD registered later stays in place when this one goes; previousHud returns only if this
  // canvas still holds the registry.
  if (kelto.Hud.Untyped() == this) kelto.Hud.Set(previousHud.Get());
}

void PlayerHUDCanvas::OpenPanelByName(const std::string& name) {
  // The base hears of the page only if pages.Open reports success.
  if (pages.Open(Pages, name)) HudInterface::OpenPanelByName(name);
}

void PlayerHUDCanvas::OpenPanelByNameNoPreviousSave(const std::string& name) {
  if (pages.Open(Pages, name, false)) HudInterface::OpenPanelByName(name);
}

void PlayerHUDCanvas::ClosePanelByName(const std::string& name) {
  pages.Close(Pages, name);
  HudInterface::ClosePanelByName(name);
}

bool PlayerHUDCanvas::TogglePanelByName(const std::string& name) {
  if (IsPanelOpened(name)) {
    ClosePanelByName(name);
    return false;
  }
  OpenPanelByName(name);
  // Opening can fail, so the answer is read back instead of assumed true.
  return IsPanelOpened(name);
}

bool PlayerHUDCanvas::IsPanelOpened(const std::string& name) const {
  return pages.IsOpened(Pages, name);
}

void PlayerHUDCanvas::CloseAllPanels() {
  pages.CloseAll(Pages);
  if (!OpenPanel().empty()) HudInterface::ClosePanelByName(OpenPanel());
}

void PlayerHUDCanvas::OpenPreviousPanel() {
  pages.OpenPrevious(Pages);
  if (!pages.Opened().empty()) HudInterface::OpenPanelByName(pages.Opened());
}

bool PlayerHUDCanvas::MenuPageShown() const {
  return pages.MenuShown(Pages);
}

void PlayerHUDCanvas::BroadcastingText(std::string text, float seconds) {
  // Copied here because the base call below moves the text away. UpdateTexts writes the label:
  // sent at 10 seconds for 5, the line shows while the time is below 15.
  broadcastText = text;
  broadcastingTime = GetWorld().time.time;
  broadcastDuration = seconds;
  HudInterface::BroadcastingText(std::move(text), seconds);
}

void PlayerHUDCanvas::ShowInfo(std::string text, Vec3 worldPosition) {
  SetText(Info, text);
  if (Text* info = Info.Get())
    if (auto* rect = info->gameObject().GetComponent<RectTransform>())
      rect->AnchoredPosition = GetWorldSpaceUIposition(worldPosition);
  // The label is switched on by UpdateTexts, not here. Each call renews timeInfo, so a caller
  // keeps the hint up by repeating the call within InfoDuration.
  isShowinfo = true;
  timeInfo = GetWorld().time.time;
  HudInterface::ShowInfo(std::move(text), worldPosition);
}

void PlayerHUDCanvas::SetCountdownText(std::string text) {
  SetText(CountdownText, text);
  HudInterface::SetCountdownText(std::move(text));
}

void PlayerHUDCanvas::SetAliveText(std::string text) {
  SetText(AliveText, text);
  HudInterface::SetAliveText(std::move(text));
}

void PlayerHUDCanvas::ShowProcessPopup(bool visible) {
  SetShown(ProcessPopup.Get(), visible);
  HudInterface::ShowProcessPopup(visible);
}

bool PlayerHUDCanvas::HasKillFeed() const {
  return bool(KillFeed);
}

void PlayerHUDCanvas::ShowKillFeed(std::string victim, std::string killer, int killCount,
                                   std::string killType) {
  // The pop-up reads the strings before the base call moves them out. Here the victim comes first,
  // while PushKillText takes the killer first.
  if (KillFeedPopup* feed = KillFeed.Get()) feed->Kill(victim, killer, killCount, killType);
  HudInterface::ShowKillFeed(std::move(victim), std::move(killer), killCount, std::move(killType));
}

void PlayerHUDCanvas::PushKillText(std::string killer, std::string victim, std::string killType) {
  if (GUIKillBadgeManager* badges = KillBadgeList.Get())
    badges->PushKillText(killer, victim, killType);
  HudInterface::PushKillText(std::move(killer), std::move(victim), std::move(killType));
}

Vec2 PlayerHUDCanvas::GetWorldSpaceUIposition(Vec3 worldPosition) const {
  Camera* camera = Camera::Main();
  RectTransform* canvas = Canvas.Get();
  if (!camera || !canvas) return {0, 0};
  Vec3 viewport = camera->WorldToViewportPoint(worldPosition);
  float w = canvas->Width(), h = canvas->Height();
  // Viewport coordinates run from 0 to 1 across the view, so half the size is taken off to count
  // from the centre: 0.75 on a canvas 1920 wide gives 1440 - 960 = 480.
  return {viewport.x * w - w / 2, viewport.y * h - h / 2};
}

void PlayerHUDCanvas::OnFrame() {
  Kelto& kelto = Kelto::Current();
  PlayerManager* players = kelto.playerManager.Get();
  RectTransform* canvas = Canvas.Get();
  // UpdatePlay dereferences the player manager and the canvas unchecked and relies on this return.
  // The return also skips the text updates for the frame.
  if (!players || !canvas) return;
  auto* character = dynamic_cast<CharacterSystem*>(players->PlayingCharacter.Get());
  bool living = character && character->IsAlive;
  UpdatePlay(living);

  if (NetworkGameplayManager* match = kelto.NetworkGameplay.Get())
    if (PlayersManager* table = match->playersManager.Get()) {
      GameManager* game = kelto.gameManager.Get();
      int id = game ? game->PlayerNetID : -1;
      SetText(KillText, "Killed: " + ThousandsText(table->GetPlayerData(id).Score));
    }
  UpdateTexts(GetWorld().time.time);
}

// There are three cases: no living character hides the canvas and crosshair images, a living
// HumanCharacter fills the bars and texts, and a living character of another kind leaves canvas
// and crosshair as they were. freeFlag can become true only in the second.
void PlayerHUDCanvas::UpdatePlay(bool living) {
  Kelto& kelto = Kelto::Current();
  auto* human =
      living ? dynamic_cast<HumanCharacter*>(kelto.playerManager.Get()->PlayingCharacter.Get())
             : nullptr;
  // Flags of the battle royale's flight: on the ground, and out of the aeroplane. Outside
  // that mode both hold.
  bool ground = true, outside = true;
  freeFlag = false;
  if (!living) {
    SetShown(&Canvas.Get()->gameObject(), false);
    SetShown(Crosshair, false);
    SetShown(CrosshairHit, false);
    SetShown(CrosshairScope, false);
  } else if (human) {
    SetShown(&Canvas.Get()->gameObject(), true);
    if (ValueBar* bar = HPbar.Get()) bar->Set(human->HP(), human->HPmax);
    if (ValueBar* bar = WaterBar.Get()) bar->Set(human->Pill(), human->PillMax);
    auto* inventory = human->gameObject().GetComponent<CharacterInventory>();
    FPSItemEquipment* inHand = inventory ? inventory->FPSEquipment.Get() : nullptr;
    SetText(AmmoText, inHand ? inHand->Info : "");
    if (inHand) {
      // The kelto:: prefix names the type, since the member Crosshair hides it inside this class;
      // the local variable kelto does no harm, as a lookup before :: skips variables. An item
      // without the component gets one on first use.
      auto* crosshair = inHand->gameObject().GetComponent<kelto::Crosshair>();
      if (!crosshair) crosshair = inHand->gameObject().AddComponent<kelto::Crosshair>();
      crosshair->Apply(*this, GetWorld().time.time);
    } else {
      // With no item there is no Crosshair to call Apply on, so images the last one showed are
      // hidden here.
      SetShown(Crosshair, false);
      SetShown(CrosshairHit, false);
      SetShown(CrosshairScope, false);
    }
    if (kelto::Minimap* map = Map.Get()) {
      // Set every frame, so the full map follows a change of character.
      map->Player = &human->gameObject();
      // After the crosshair: the full map never shows through the scope, nor where the match hides
      // maps.
      Image* scope = CrosshairScope.Get();
      SetShown(&map->gameObject(), MapVisible() && !(scope && scope->gameObject().ActiveSelf()));
    }
    freeFlag = !MenuPageShown();
  }
  if (living) SetShown(AmmoText, ground);
  if (MouseLock::IsMobileControl()) {
    // The touch controls outlive the match scenes (the game makes them once, with its window):
    // the HUD takes them over when the level data names none.
    if (!MobileController)
      if (auto* touch = GetWorld().FindObjectOfType<kelto::MobileController>(true))
        MobileController = &touch->gameObject();
    SetShown(MobileController.Get(), outside && freeFlag);
    SetShown(InAirplaneController.Get(), !outside);
  }
  // A menu page or the lack of a living human character hides the corner map, whatever
  // MiniMapVisible says.
  SetShown(MiniMap.Get(), freeFlag && MiniMapVisible());
}

void PlayerHUDCanvas::UpdateTexts(double now) {
  // Expiry comes before SetShown, so the hint goes in the same frame its time is found to be up.
  if (isShowinfo && now > timeInfo + InfoDuration) isShowinfo = false;
  SetShown(Info, isShowinfo);
  SetText(BroadcastText, now < broadcastingTime + broadcastDuration ? broadcastText : "");
}

}  // namespace kelto
