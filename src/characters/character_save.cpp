// Save and load of the character's data. The record itself (its fields, text form and store
// layout) belongs to the player-save component; this side builds the record key, carries the
// text to and from the master client, and checks who may read or write which record.
//
// The player-save component is not part of this build yet (its registry entry stays empty):
// until it is, the requests are still checked, and the store operations are skipped.
#include "characters/character_system.h"
#include "core/game_manager.h"
#include "core/kelto.h"
#include "core/level_manager.h"
#include "network/sender_checks.h"
#include "platform/engine/log.h"
#include "platform/engine/strings.h"
#include "platform/net/network_client.h"

namespace kelto {

namespace {

// The user id of the player whose call is running (the local player outside a call).
std::string SenderUserId(const NetworkClient& net) {
  if (const NetPlayer* sender = net.CurrentSender()) return sender->userId;
  return net.UserId();
}

bool Refuse(std::string_view call, const std::string& character, std::string_view why) {
  Log::Warning(Cat("[Character] ", call, " on ", character, " ignored: ", why));
  return false;
}

}  // namespace

std::string CharacterSystem::SaveKey() const {
  Kelto& registry = Kelto::Current();
  const LevelManager* levels = registry.levelManager.Get();
  const LevelPreset* level = levels ? levels->GetCurrentLevel() : nullptr;
  const GameManager* settings = registry.gameManager.Get();
  return Cat(UserID(), "_", level ? level->LevelName : "", "_", characterKey.Get(), "_",
             settings ? settings->UserName : "");
}

void CharacterSystem::SaveCharacterData(bool saveToHost) {
  if (!saveToHost) return;  // a local write needs the player-save component
  // The record text comes from the player-save component; without it there is nothing to send.
}

void CharacterSystem::LoadCharacterData(bool saveToHost) {
  if (!IsMine()) return;
  if (!saveToHost) return;  // a local read needs the player-save component
  if (NetworkView* view = LiveView(*this))
    Net().Rpc(*view, "CmdGetSaveData", RpcTarget::MasterClient, SaveKey());
}

void CharacterSystem::RemoveCharacterData() {
  if (!Net().IsMasterClient() || UserID().empty()) return;
  // Writing the blank record is the player-save component's work (skipped while it is absent).
}

void CharacterSystem::CmdSaveCharacterData(std::string savedata) {
  if (!Net().IsMasterClient()) return;
  // The record's user id must be the sender's own; reading it needs the save text parser of the
  // player-save component, so without it nothing is written.
  (void)savedata;
}

void CharacterSystem::CmdGetSaveData(std::string hasKey) {
  if (!Net().IsMasterClient()) return;
  if (UserID().empty()) return;
  // A record key starts with its owner's user id: a player reads only its own records.
  std::string own = SenderUserId(Net()) + "_";
  if (!hasKey.starts_with(own)) {
    Refuse("CmdGetSaveData", Name(), "the record belongs to another player.");
    return;
  }
  // The answer ("TargetGetData" with the record text) comes from the player-save component.
}

void CharacterSystem::TargetGetData(std::string data) {
  // Parsing and applying the record is the player-save component's work.
  (void)data;
}

}  // namespace kelto
