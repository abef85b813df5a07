#pragma once
// What the character core asks of the player save. PlayerSave lives in persistence, above
// characters, and implements this; the character reaches it through the registry without
// including persistence (the pattern of core/local_player.h).
#include <cstddef>
#include <string>
#include <string_view>

namespace kelto {

class CharacterSystem;

// The longest record key a peer may ask for (user id, level, character key and name).
inline constexpr std::size_t kMaxSaveKeyBytes = 1024;

class CharacterSaveStore {
 public:
  // The registry's player save, or null when there is none.
  static CharacterSaveStore* Current();

  // Builds the record of `character` and writes it to this peer's store.
  virtual void SavePlayer(CharacterSystem& character) = 0;
  // The save text of `character`'s record; "" without a game manager.
  virtual std::string GetPlayerSaveToText(CharacterSystem& character) = 0;
  // Writes the record a save text holds to this peer's store, when it reads and belongs to
  // `ownerUid`. Returns why it was refused ("" when written); a refused text changes nothing.
  virtual std::string SaveToServer(std::string_view text, std::string_view ownerUid) = 0;
  // The save text of the stored record with suffix `key` (absent keys read as empty and 0).
  virtual std::string GetDataFromServer(std::string_view key) = 0;
  // Applies the stored record with suffix `key` to `character` (no text in between, so any
  // name loads).
  virtual void ApplyStoredRecord(std::string_view key, CharacterSystem& character) = 0;
  // Applies a save text to `character`. Returns why it was refused ("" when applied); a
  // refused text changes nothing.
  virtual std::string ReceiveDataAndApply(std::string_view text, CharacterSystem& character) = 0;
  // Overwrites the record of that user, character and name in the active level with a blank
  // one, which loads as a fresh character.
  virtual void DeleteSave(const std::string& userID, const std::string& characterKey,
                          const std::string& userName) = 0;

 protected:
  ~CharacterSaveStore() = default;
};

}  // namespace kelto
