#pragma once
// The local player's settings (name, ids, chosen character, team, view policy, playing and
// battle flags) and the restart, quit and level-load operations that menus call. Its scene
// object survives scene loads.
#include <string>

#include "platform/engine/component.h"
#include "platform/engine/field_codec.h"

namespace kelto {

// Camera view policy; an int in level data, one byte on the wire.
enum class GameView : int { FPS = 0, TPS = 1, Both = 2 };
template <>
struct EnumNames<GameView> {
  static constexpr std::pair<std::string_view, GameView> values[] = {
      {"FPS", GameView::FPS}, {"TPS", GameView::TPS}, {"Both", GameView::Both}};
};

class GameManager : public Component {
  KELTO_COMPONENT(GameManager, Component)
 public:
  static void Describe(TypeBuilder<GameManager>& type);

  std::string UserName;
  std::string Team;
  std::string UserID;
  std::string CharacterKey;
  int PlayerNetID = -1;  // -1: no local character yet
  int BotNumber = 1;
  GameView GameViewType = GameView::FPS;
  bool IsPlaying = false;
  bool IsBattleStart = false;

  void OnCreate() override;
  void OnStart() override;

  // Stores UserName under "user_name".
  void UpdateProfile();
  // Resets the player manager (spectator mode off, start-up respawn and save settings back),
  // through GameFlowEvents::restartRequested.
  void RestartGame();
  // Leaves the match towards the menu: empties the chat log, resets the player manager,
  // disconnects (which loads the menu scene) and clears the AI target lists, through the
  // GameFlowEvents raised in that order.
  void QuitGame();
  // Starts an asynchronous, single-mode load of the scene named `level`.
  void StartLoadLevel(std::string level);
};

inline constexpr std::string_view kUserNameKey = "user_name";

}  // namespace kelto
