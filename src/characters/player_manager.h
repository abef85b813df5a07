#pragma once
// The local player's lifecycle manager, one per game (Kelto::playerManager). It is where the
// local player's side of life and death lives: finding the local character, saving it at an
// interval, the lose page or the automatic respawn after death, spectator mode and spawn
// points. It holds so far the settings the match and the menus read and write, spectator mode
// and the reset that menus call when a match is restarted or left.
#include "core/local_player.h"
#include "platform/engine/component.h"
#include "platform/engine/object.h"
#include "platform/engine/subscription.h"

namespace kelto {

class PlayerManager : public Component, public LocalPlayer {
  KELTO_COMPONENT(PlayerManager, Component)
 public:
  static void Describe(TypeBuilder<PlayerManager>& type);

  // The local player's character once it exists (its character component); empty before.
  Handle<Component> PlayingCharacter;
  float AutoRespawnDelay = 3;  // seconds after the last moment seen alive
  bool AutoRespawn = false;    // respawn by itself instead of showing the lose page
  bool AskForRespawn = true;   // kept for the menus; Reset restores it
  float SaveInterval = 5;      // seconds between saves of the living character
  bool SavePlayer = true;
  bool SaveToServer = false;
  bool ShowDeadUI = true;  // show the lose page on death (set by the match when it is created)

  // The settings as they were on start, which Reset brings back.
  bool savePlayerTemp = true;
  bool autoRespawntmp = false;
  bool askForRespawntmp = true;
  bool spectreMode = false;
  bool startValuesTaken = false;  // before start there is nothing to restore
  double timeTemp = 0;            // game time of the last periodic save

  Component* PlayingCharacterComponent() const override { return PlayingCharacter.Get(); }

  // Subscribes to the game flow (restart and quit reset it) and to the match (its creation sets
  // ShowDeadUI, the local player's loss opens the lose page). Only the registry's player
  // manager acts on them.
  void OnCreate() override;
  void OnStart() override;
  // While a match is playing: finds the local character (loading its saved record when
  // SavePlayer is set) and, while it lives, saves it every SaveInterval seconds.
  void OnFrame() override;

  // Spectator mode on: the lose page gives way to the "Spectre" page; off: the other way round.
  void SpectreMode(bool enable);
  // Leaves spectator mode and restores the save and respawn settings taken on start.
  void Reset();

 private:
  bool IsRegistered() const;
  // Every own character in the scene becomes the playing one in turn (the last one stays).
  void FindPlayingCharacter();
  Subscription restartRequested, leavingMatch, matchCreated, localPlayerLost;
};

}  // namespace kelto
