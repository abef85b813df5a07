#pragma once
// The local player's lifecycle manager, one per game (Kelto::playerManager): the local player's
// side of life and death. While a match plays (GameManager.IsPlaying), every frame:
//   - without a playing character it looks for the local player's own one (loading its saved
//     record when SavePlayer is set), warning while there is none;
//   - while the character lives it closes the "Lose" page, notes the time it was last seen
//     alive and, when the player save exists, saves it every SaveInterval seconds;
//   - once it is dead: without AutoRespawn the "Lose" page opens (unless spectator mode is on
//     or the match hides it, ShowDeadUI); with AutoRespawn a respawn is asked for AutoRespawnDelay
//     seconds after the last frame seen alive (respawnTimer counts down to it), and asked
//     again every frame until the master's respawn arrives;
//   - the spectator camera (Spectre) films the dead: its camera is on while the character is
//     dead and off, framing the character's place, while it lives.
// Spectator mode hands the spectator camera to the free-flying control and swaps the "Lose"
// page for the "Spectre" page; Reset leaves it and restores the settings taken on start.
// FindASpawnPoint chooses the spawner a character (re)spawns at (player_spawner.h).
#include <cstdint>

#include "core/local_player.h"
#include "platform/engine/component.h"
#include "platform/engine/math.h"
#include "platform/engine/object.h"
#include "platform/engine/subscription.h"

namespace kelto {

class CharacterSystem;
class SpectreCamera;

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
  Handle<SpectreCamera> Spectre;  // registers itself on start, or is searched for

  // The settings as they were on start, which Reset brings back.
  bool savePlayerTemp = true;
  bool autoRespawntmp = false;
  bool askForRespawntmp = true;
  bool spectreMode = false;
  bool startValuesTaken = false;  // before start there is nothing to restore
  double timeTemp = 0;            // game time of the last periodic save
  double timeAlivetmp = 0;        // game time of the last frame the character was seen alive
  float respawnTimer = 0;         // seconds left until the automatic respawn

  Component* PlayingCharacterComponent() const override { return PlayingCharacter.Get(); }

  // Subscribes to the game flow (restart and quit reset it) and to the match (its creation sets
  // ShowDeadUI, the local player's loss opens the lose page). Only the registry's player
  // manager acts on them.
  void OnCreate() override;
  void OnStart() override;
  void OnFrame() override;
  // The per-frame work of a playing match (see the banner); nothing outside one.
  void OnPlaying();

  // Asks the master to respawn the dead playing character, in its own team or in `team`, at
  // spawner number `spawner` (-1: any); nothing for a living one or without one.
  void Respawn(int spawner);
  void Respawn(uint8_t team, int spawner);
  // The spawn point of spawner number `spawner` of the scene (player_spawner.h).
  Vec3 FindASpawnPoint(int spawner);

  // Spectator mode on: the spectator camera flies freely (its follow behaviour off) and the lose
  // page gives way to the "Spectre" page; off: the other way round.
  void SpectreMode(bool enable);
  // Leaves spectator mode and restores the save and respawn settings taken on start.
  void Reset();

 private:
  bool IsRegistered() const;
  // Every own character in the scene becomes the playing one in turn (the last one stays).
  void FindPlayingCharacter();
  CharacterSystem* Playing() const;
  void WhileAlive(CharacterSystem& character, double now, bool saving);
  void WhileDead(double now);
  void FilmTheCharacter();
  void OpenPage(const char* name);
  void ClosePage(const char* name);
  Subscription restartRequested, leavingMatch, matchCreated, localPlayerLost;
};

}  // namespace kelto
