#pragma once
// The player save, one per game (Kelto::playerSave): the saved progress of characters
// (PlayerSaveData, one record per user, level, character and player name), the device's user
// identifier and the roster of created characters, all in the world's preference store.
//
// Store layout (S is the record suffix: user id "_" active level "_" character key "_" name):
//   "UID"                       the device user identifier
//   "PLAYERS"                   every user id that has saved, each followed by ","
//   "CHARACTERS"                the roster: "," + key per character, in creation order
//   "CHARACTER_" + key          the character's name;  "CharacterIndex_" + key  its preset
//   "PLAYER_" S, "NAME_" S, "CHARACTERKEY_" S, "ITEM_" S, "EQUIP_" S   the record's texts
//   "FPSINDEX" S, "POS" S, "LEVELNAME" S, "FOOD" S, "WATER" S, "HEALTH" S (no "_" after these)
//
// "Server" means the master client's own store, where it writes records on its players' behalf;
// "local" the owner's own. Both have this layout. Texts that come from peers are read strictly
// (player_save_data.h) and a refused one changes nothing. The store is read and written on the
// game thread at the moment of each call.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "characters/character_save_store.h"
#include "persistence/player_save_data.h"
#include "platform/engine/component.h"
#include "platform/engine/object.h"

namespace kelto {

class CharacterSystem;
class PreferenceStore;

// One roster entry.
struct CharacterSaveData {
  static void Describe(RecordBuilder<CharacterSaveData>& record);
  std::string PlayerName;
  std::string CharacterKey;
  int CharacterIndex = 0;
  friend bool operator==(const CharacterSaveData&, const CharacterSaveData&) = default;
};

struct CreateResult {
  bool IsSuccess = false;
  std::string CharacterKey;
};

class PlayerSave : public Component, public CharacterSaveStore {
  KELTO_COMPONENT(PlayerSave, Component)
 public:
  static void Describe(TypeBuilder<PlayerSave>& type);

  Handle<CharacterSystem> MainCharacter;  // the character last loaded by LoadPlayer

  // Gives the game manager the device user identifier (stored under "UID", made on first run).
  void OnStart() override;

  // Three upper-case hexadecimal numbers joined by "-": seconds since 1970-01-01 08:00 UTC,
  // microseconds this program has run, and a random number below 10^9.
  static std::string GetUniqueID();
  // Adds `uid` to "PLAYERS" unless it is there; true when added.
  bool PlayersRegister(const std::string& uid);
  // The suffix of `record` in the active level.
  static std::string RecordSuffix(const PlayerSaveData& record);
  void WriteData(const PlayerSaveData& record);
  PlayerSaveData ReadData(std::string_view hasKey) const;

  static std::string PlayerSaveDataText(const PlayerSaveData& record);
  // Reads a save text strictly; see player_save_data.h.
  static SaveTextRead GetSaveDataFromText(std::string_view dataText);

  // The record of `character` now (needs the game manager).
  std::optional<PlayerSaveData> BuildRecord(CharacterSystem& character);
  void SavePlayer(CharacterSystem& character) override;
  std::string GetPlayerSaveToText(CharacterSystem& character) override;
  void LoadPlayer(CharacterSystem& character);
  // Writes a save text's record; refused (with the reason) unless it reads and is `ownerUid`'s.
  std::string SaveToServer(std::string_view dataText, std::string_view ownerUid) override;
  std::string SaveToLocal(std::string_view dataText, std::string_view ownerUid) {
    return SaveToServer(dataText, ownerUid);
  }
  std::string GetDataFromServer(std::string_view hasKey) override;
  std::string GetDataFromLocal(std::string_view hasKey) { return GetDataFromServer(hasKey); }
  void ApplyStoredRecord(std::string_view hasKey, CharacterSystem& character) override {
    ApplyPlayerData(ReadData(hasKey), character);
  }
  std::string ReceiveDataAndApply(std::string_view datatext, CharacterSystem& character) override;
  // Applies a record: position, health (full values for a blank record), food and water, the
  // inventory with its stickers, and the slot in hand.
  void ApplyPlayerData(const PlayerSaveData& record, CharacterSystem& character);
  void DeleteSave(const std::string& userID, const std::string& characterKey,
                  const std::string& userName) override;
  void DeleteSave();

  // --- the roster ---
  bool SaveCharacter(const CharacterSaveData& character);    // only when the key is new
  bool UpdateCharacter(const CharacterSaveData& character);  // only when the key exists
  CreateResult CreateCharacter(CharacterSaveData character);
  void RemoveCharacter(const CharacterSaveData& character);
  CharacterSaveData LoadCharacter(const std::string& key) const;
  std::vector<CharacterSaveData> LoadAllCharacters() const;

 private:
  PreferenceStore& Store() const;
};

}  // namespace kelto
