#pragma once
// The heads-up display of a match: one canvas per match scene, registered as the world's HUD
// (Kelto::Hud) while it exists, through which game code opens pages and shows texts.
//
// It holds named full-screen pages ("Win", "Lose", "Spectre", "InGameMenu", "Scoreboard",
// "Inventory", "Map", ...) of which at most one shows (PanelPages), and the always-visible parts:
// health and drink bars, the ammunition text of the item in hand, the crosshair images (driven
// by that item's Crosshair), the kill and alive counts, the countdown, the broadcast line, the
// hover hint, the corner map and the touch controls.
//
// Every frame, without a living character of the local player's the play HUD (Canvas and the
// crosshairs) hides. With one, the bars follow its health and pills, the ammunition text its
// item in hand, the kill count its row of the match's player table. A menu page (PanelInstance
// with LockMouse false) makes the pointer free: the corner map and the touch controls hide
// (the keyboard controller frees the pointer itself, asking MenuPageShown). Everything here is
// local to this peer.
#include <string>
#include <vector>

#include "core/hud_interface.h"
#include "platform/engine/game_object.h"
#include "ui/menu/panels_manager.h"

namespace kelto {

class GUIKillBadgeManager;
class Image;
class KillFeedPopup;
class Minimap;
class RectTransform;
class Text;
class ValueBar;

class PlayerHUDCanvas : public HudInterface {
  KELTO_COMPONENT(PlayerHUDCanvas, HudInterface)
 public:
  static void Describe(TypeBuilder<PlayerHUDCanvas>& type);

  std::vector<PanelPage> Pages;
  Handle<RectTransform> Canvas;  // root of the always-visible HUD
  Handle<ValueBar> HPbar, WaterBar;
  Handle<GameObject> MiniMap;  // the corner map's object
  Handle<kelto::Minimap> Map;  // the full map (on the "Map" page)
  Handle<Text> AmmoText;
  Handle<Image> Crosshair, CrosshairHit, CrosshairScope;
  Handle<KillFeedPopup> KillFeed;
  Handle<GUIKillBadgeManager> KillBadgeList;
  Handle<Text> AliveText, KillText, CountdownText, BroadcastText;
  Handle<Text> Info;  // the hover hint
  Handle<GameObject> ProcessPopup, MobileController, InAirplaneController;
  float InfoDuration = 0.1f;  // the hint hides this long after the last ShowInfo

  // Pages.
  void OpenPanelByName(const std::string& name) override;
  void OpenPanelByNameNoPreviousSave(const std::string& name);
  void ClosePanelByName(const std::string& name) override;
  bool TogglePanelByName(const std::string& name);
  bool IsPanelOpened(const std::string& name) const override;
  void CloseAllPanels();
  void OpenPreviousPanel();
  bool MenuPageShown() const override;
  // Every page closed (the main menu starts with none).
  void ResetAllHud() { CloseAllPanels(); }

  // Texts.
  void BroadcastingText(std::string text, float seconds) override;
  void ShowInfo(std::string text, Vec3 worldPosition) override;
  void SetCountdownText(std::string text) override;
  void SetAliveText(std::string text) override;
  void ShowProcessPopup(bool visible) override;
  bool HasKillFeed() const override;
  void ShowKillFeed(std::string victim, std::string killer, int killCount,
                    std::string killType) override;
  void PushKillText(std::string killer, std::string victim, std::string killType) override;

  // A world point on the canvas: the offset from its centre, in canvas units; (0, 0) without a
  // main camera.
  Vec2 GetWorldSpaceUIposition(Vec3 worldPosition) const;
  // The state the last frame left, for the readers of the HUD.
  bool FreeFlag() const { return freeFlag; }
  bool InfoShown() const { return isShowinfo; }

  void OnCreate() override;
  void OnDestroy() override;
  void OnFrame() override;

 private:
  void UpdatePlay(bool living);
  void UpdateTexts(double now);
  PanelPages pages;
  Handle<Component> previousHud;  // the HUD the registry named before this one
  bool freeFlag = false;
  bool isShowinfo = false;
  double timeInfo = 0;
  double broadcastingTime = 0;
  float broadcastDuration = 0;
  std::string broadcastText;
};

// A count with thousands separators: 1234567 reads "1,234,567".
std::string ThousandsText(long long value);

}  // namespace kelto
