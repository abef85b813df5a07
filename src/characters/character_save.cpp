// Save and load of the character's data. The record itself (its fields, text form and store
// layout) belongs to the player save (CharacterSaveStore); this side builds the record key,
// carries the text to and from the master client, and checks who may read or write which
// record: a peer only its own, by the user id the server stamped on its call.
//
// A load through the master reaches every copy of the character: the master applies the record
// it read from its own store to its copy (so its health and its copy of the inventory, which
// its checks read, follow the record) and sends it to every other peer ("TargetGetData"), the
// owner among them. A local load is the owner's own store and stays on the owner, apart from
// what the owner publishes anyway (the stickers).
#include "characters/character_save_store.h"
#include "characters/character_system.h"
#include "core/game_manager.h"
#include "core/kelto.h"
#include "core/level_manager.h"
#include "network/sender_checks.h"
#include "platform/engine/log.h"
#include "platform/engine/strings.h"
#include "platform/net/network_client.h"
#include "platform/net/network_view.h"

namespace kelto {

namespace {

// The owning player's network nickname: each player sets it to its own name when it starts a
// game, so it is the name under which the owner's periodic save writes the record.
std::string OwnerNickname(const Component& character) {
  const NetworkView* view = character.gameObject().GetComponent<NetworkView>();
  const NetPlayer* owner = view ? view->Owner() : nullptr;
  return owner ? owner->nickname : "";
}

}  // namespace

CharacterSaveStore* CharacterSaveStore::Current() {
  return dynamic_cast<CharacterSaveStore*>(Kelto::Current().playerSave.Untyped());
}

std::string CharacterSystem::SaveKey() const {
  Kelto& registry = Kelto::Current();
  const LevelManager* levels = registry.levelManager.Get();
  const LevelPreset* level = levels ? levels->GetCurrentLevel() : nullptr;
  const GameManager* settings = registry.gameManager.Get();
  return Cat(UserID(), "_", level ? level->LevelName : "", "_", characterKey.Get(), "_",
             settings ? settings->UserName : "");
}

void CharacterSystem::SaveCharacterData(bool saveToHost) {
  CharacterSaveStore* save = CharacterSaveStore::Current();
  if (!save) return;
  if (!saveToHost) {
    save->SavePlayer(*this);
    return;
  }
  std::string text = save->GetPlayerSaveToText(*this);
  if (text.empty()) return;
  if (NetworkView* view = LiveView(*this)) {
    Net().Rpc(*view, "CmdSaveCharacterData", RpcTarget::MasterClient, text);
  } else {
    CmdSaveCharacterData(text);
  }
}

void CharacterSystem::LoadCharacterData(bool saveToHost) {
  if (!IsMine()) return;
  CharacterSaveStore* save = CharacterSaveStore::Current();
  if (!saveToHost) {
    if (save) save->ApplyStoredRecord(SaveKey(), *this);
    return;
  }
  if (NetworkView* view = LiveView(*this))
    Net().Rpc(*view, "CmdGetSaveData", RpcTarget::MasterClient, SaveKey());
}

void CharacterSystem::RemoveCharacterData() {
  if (!Net().IsMasterClient() || UserID().empty()) return;
  if (CharacterSaveStore* save = CharacterSaveStore::Current())
    save->DeleteSave(UserID(), characterKey.Get(), OwnerNickname(*this));
}

void CharacterSystem::CmdSaveCharacterData(std::string savedata) {
  if (!Net().IsMasterClient()) return;
  CharacterSaveStore* save = CharacterSaveStore::Current();
  if (!save) return;
  // The owner of this character is the sender (the declared policy); the record must be the
  // owner's own.
  std::string refused = save->SaveToServer(savedata, UserID());
  if (!refused.empty()) RefuseCall(*this, "CmdSaveCharacterData", refused);
}

void CharacterSystem::CmdGetSaveData(std::string hasKey) {
  if (!Net().IsMasterClient()) return;
  std::string owner = UserID();
  if (owner.empty()) return;
  if (hasKey.size() > kMaxSaveKeyBytes) {
    RefuseCall(*this, "CmdGetSaveData", "the record key is too long");
    return;
  }
  // A record key starts with its owner's user id: a player reads only its own records.
  if (!hasKey.starts_with(owner + "_")) {
    RefuseCall(*this, "CmdGetSaveData", "the record belongs to another player");
    return;
  }
  CharacterSaveStore* save = CharacterSaveStore::Current();
  if (!save) return;
  std::string data = save->GetDataFromServer(hasKey);
  std::string refused = save->ReceiveDataAndApply(data, *this);
  if (!refused.empty()) {
    Log::Warning(Cat("[PlayerSave] The saved record ", hasKey, " was not loaded: ", refused, "."));
    return;
  }
  if (NetworkView* view = LiveView(*this))
    Net().Rpc(*view, "TargetGetData", RpcTarget::Others, data);
}

void CharacterSystem::TargetGetData(std::string data) {
  CharacterSaveStore* save = CharacterSaveStore::Current();
  if (!save) return;
  std::string refused = save->ReceiveDataAndApply(data, *this);
  if (!refused.empty()) RefuseCall(*this, "TargetGetData", refused);
}

}  // namespace kelto
