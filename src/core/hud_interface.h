#pragma once
// What the game asks of the heads-up display. Game code calls the HUD only through this
// interface (registered as Kelto::Hud); the HUD itself (hud/player_hud_canvas.h) overrides these,
// so game state never includes the UI. Each operation keeps the state it sets readable, so the game
// logic is testable without a window.
#include <deque>
#include <string>

#include "platform/engine/component.h"
#include "platform/engine/math.h"
#include "platform/engine/strings.h"

namespace kelto {

class HudInterface : public Component {
  KELTO_COMPONENT(HudInterface, Component)
 public:
  // The progress pop-up shown while a connection step runs.
  virtual void ShowProcessPopup(bool visible) { processPopupVisible = visible; }
  bool ProcessPopupVisible() const { return processPopupVisible; }

  // The hover hint at the screen position of a world point; it stays while ShowInfo keeps being
  // called (the HUD hides it 0.1 s after the last call).
  virtual void ShowInfo(std::string text, Vec3 worldPosition) {
    infoText = std::move(text);
    infoPosition = worldPosition;
    ++infoCount;
  }
  const std::string& InfoText() const { return infoText; }
  const Vec3& InfoPosition() const { return infoPosition; }
  int InfoCount() const { return infoCount; }

  // The countdown to the aeroplane and the alive count.
  virtual void SetCountdownText(std::string text) { countdownText = std::move(text); }
  virtual void SetAliveText(std::string text) { aliveText = std::move(text); }
  const std::string& CountdownText() const { return countdownText; }
  const std::string& AliveText() const { return aliveText; }

  // The full map and the corner minimap.
  virtual void SetMapVisible(bool visible) { mapVisible = visible; }
  virtual void SetMiniMapVisible(bool visible) { miniMapVisible = visible; }
  bool MapVisible() const { return mapVisible; }
  bool MiniMapVisible() const { return miniMapVisible; }

  // Named full-screen pages ("Win", "Lose", "Spectre", "Inventory", ...). Opening one hides the
  // others: at most one page is shown at a time.
  virtual void OpenPanelByName(const std::string& name) { openPanel = name; }
  virtual void ClosePanelByName(const std::string& name) {
    if (openPanel == name) openPanel.clear();
  }
  virtual bool IsPanelOpened(const std::string& name) const {
    return !name.empty() && openPanel == name;
  }
  const std::string& OpenPanel() const { return openPanel; }
  // A menu page shows: the pointer is free and the play controls are hidden. Here every page
  // counts as one; the HUD asks each page.
  virtual bool MenuPageShown() const { return !openPanel.empty(); }

  // The broadcast line: `text` for `seconds` from `now` (game time), replacing any current one.
  virtual void BroadcastingText(std::string text, float seconds) {
    broadcastText = std::move(text);
    broadcastDuration = seconds;
  }
  const std::string& BroadcastText() const { return broadcastText; }
  float BroadcastDuration() const { return broadcastDuration; }

  // The local player's kill pop-up, and the kill badges every peer shows.
  virtual bool HasKillFeed() const { return true; }
  virtual void ShowKillFeed(std::string victim, std::string killer, int killCount,
                            std::string killType) {
    lastKillFeed = {std::move(victim), std::move(killer), killCount, std::move(killType)};
    ++killFeedCount;
  }
  virtual void PushKillText(std::string killer, std::string victim, std::string killType) {
    killBadges.push_back(Cat(killer, " ", killType, " ", victim));
  }
  struct KillFeedEntry {
    std::string victim, killer;
    int killCount = 0;
    std::string killType;
  };
  const KillFeedEntry& LastKillFeed() const { return lastKillFeed; }
  int KillFeedCount() const { return killFeedCount; }
  const std::deque<std::string>& KillBadges() const { return killBadges; }

 private:
  bool processPopupVisible = false;
  std::string infoText;
  Vec3 infoPosition{};
  int infoCount = 0;
  std::string countdownText, aliveText;
  bool mapVisible = true, miniMapVisible = true;
  std::string openPanel;
  std::string broadcastText;
  float broadcastDuration = 0;
  KillFeedEntry lastKillFeed;
  int killFeedCount = 0;
  std::deque<std::string> killBadges;
};

}  // namespace kelto
