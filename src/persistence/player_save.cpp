/*
 * Keeps player progress and the character roster as flat string and int entries in the preference
 * store. A character's state becomes a record in BuildRecord, which goes to the store through
 * WriteData or out as save text; ReadData or the text reader brings a record back and
 * ApplyPlayerData puts it on a character. Store keys end in a suffix of user id, active level,
 * character key and player name, so a change in one of the four leads to a different record. The
 * roster is a separate comma list of character keys, each with its own name and index entries.
 * OnStart settles the user id that the suffixes begin with.
 */
#include "persistence/player_save.h"

#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <random>

#include "characters/character_living.h"
#include "characters/character_system.h"
#include "core/game_manager.h"
#include "core/kelto.h"
#include "core/level_manager.h"
#include "items/character_inventory.h"
#include "items/inventory_text.h"
#include "items/item_manager.h"
#include "items/item_sticker.h"
#include "platform/engine/log.h"
#include "platform/engine/strings.h"
#include "platform/engine/world.h"
#include "platform/store/preference_store.h"

namespace kelto {

namespace {

// Changing one of these keys, or a key prefix used further down, makes data already in the store
// unreachable.
constexpr std::string_view kUidKey = "UID";
constexpr std::string_view kPlayersKey = "PLAYERS";
constexpr std::string_view kRosterKey = "CHARACTERS";

// Without a level manager or a current level the name is empty, and record suffixes then hold two
// underscores in a row, as in "u1__k1_Ann".
std::string ActiveLevelName() {
  const LevelManager* levels = Kelto::Current().levelManager.Get();
  const LevelPreset* level = levels ? levels->GetCurrentLevel() : nullptr;
  return level ? level->LevelName : "";
}

std::string Hex(uint64_t value) {
  // 64 bits need at most 16 hex digits plus the terminator, so the text always fits. There is no
  // padding: 255 gives "FF".
  char buffer[24];
  std::snprintf(buffer, sizeof buffer, "%" PRIX64, value);
  return buffer;
}

// The store's ints hold the record's numbers; a byte read from a damaged store is clamped.
uint8_t ByteFrom(int value) {
  // A stored 300 becomes 255, where a plain conversion would wrap it to 44; -5 becomes 0.
  return uint8_t(value < 0 ? 0 : value > 255 ? 255 : value);
}

}  // namespace

void CharacterSaveData::Describe(RecordBuilder<CharacterSaveData>& record) {
  record.Field("PlayerName", &CharacterSaveData::PlayerName)
      .Field("CharacterKey", &CharacterSaveData::CharacterKey)
      .Field("CharacterIndex", &CharacterSaveData::CharacterIndex);
}

void PlayerSave::Describe(TypeBuilder<PlayerSave>&) {}

PreferenceStore& PlayerSave::Store() const {
  return Preferences::Of(GetWorld());
}

void PlayerSave::OnStart() {
  GameManager* game = Kelto::Current().gameManager.Get();
  // An id the settings already hold wins, and the store is then neither read nor written.
  if (!game || !game->UserID.empty()) return;
  Log::Info("UID is not assigned");
  std::string uid = Store().GetString(kUidKey);
  if (uid.empty()) {
    uid = GetUniqueID();
    // Stored at once so that the next run reads the same id. A fresh id on each run would give new
    // record suffixes and hide earlier progress.
    Store().SetString(kUidKey, uid);
    Log::Info(Cat("UID is generated ", uid));
  } else {
    Log::Info(Cat("UID is ", uid));
  }
  game->UserID = uid;
}

// Joins seconds, microseconds and a random draw as hex. The result holds only hex digits and
// hyphens, so it cannot clash with the commas of the stored lists or the underscores of the record
// suffixes. It serves for user ids and character keys alike.
std::string PlayerSave::GetUniqueID() {
  using namespace std::chrono;
  // The first number counts from 1970-01-01 08:00:00 UTC.
  constexpr int64_t kEpochOffsetSeconds = 8 * 3600;
  // Being a function static, this is set by the first call, and the middle part counts from there:
  // a call 1.5 s later has 1500000 microseconds, "16E360".
  static const steady_clock::time_point started = steady_clock::now();
  static std::mt19937_64 random(uint64_t(system_clock::now().time_since_epoch().count()));
  double seconds = duration<double>(system_clock::now().time_since_epoch()).count();
  int64_t sinceEpoch = std::llround(seconds) - kEpochOffsetSeconds;
  // The running time is kept in 64 bits, so it stays exact however long the program runs.
  auto running = duration_cast<microseconds>(steady_clock::now() - started).count();
  uint64_t draw = std::uniform_int_distribution<uint64_t>(0, 999'999'999)(random);
  // A system clock earlier than the offset gives a negative count, which is held at 0 because the
  // unsigned conversion would turn it into a huge number.
  return Cat(Hex(uint64_t(sinceEpoch < 0 ? 0 : sinceEpoch)), "-", Hex(uint64_t(running)), "-",
             Hex(draw));
}

// Each id is written with a comma after it, so "A," becomes "A,B,". False means that the id is
// already listed or that the store returned false; the callers below ignore the difference.
bool PlayerSave::PlayersRegister(const std::string& uid) {
  std::string players = Store().GetString(kPlayersKey);
  for (std::string_view known : SplitText(players, ','))
    if (known == uid) return false;
  return Store().SetString(kPlayersKey, Cat(players, uid, ","));
}

// The level is the one active at the time of the call, not r.LevelName, so a record that arrives
// as text is filed under the level running here. LoadPlayer builds the same suffix by hand and
// must keep this order.
std::string PlayerSave::RecordSuffix(const PlayerSaveData& r) {
  return Cat(r.UID, "_", ActiveLevelName(), "_", r.CharacterKey, "_", r.PlayerName);
}

void PlayerSave::WriteData(const PlayerSaveData& r) {
  PreferenceStore& store = Store();
  std::string s = RecordSuffix(r);
  store.SetString(Cat("PLAYER_", s), r.UID);
  store.SetString(Cat("NAME_", s), r.PlayerName);
  store.SetString(Cat("CHARACTERKEY_", s), r.CharacterKey);
  store.SetString(Cat("ITEM_", s), r.ItemData);
  store.SetString(Cat("EQUIP_", s), r.EquipData);
  // From here on the prefixes have no underscore before the suffix. ReadData spells them the same
  // way, and the two must change together.
  store.SetInt(Cat("FPSINDEX", s), r.FPSItemIndex);
  store.SetString(Cat("POS", s), r.Position);
  store.SetString(Cat("LEVELNAME", s), r.LevelName);
  store.SetInt(Cat("FOOD", s), r.Food);
  store.SetInt(Cat("WATER", s), r.Water);
  store.SetInt(Cat("HEALTH", s), r.Health);
}

// Takes a finished suffix instead of a record, so that GetDataFromServer can pass on the key it
// was given. FPSItemIndex is not clamped here; ApplyPlayerData checks it against the item list.
PlayerSaveData PlayerSave::ReadData(std::string_view s) const {
  const PreferenceStore& store = Store();
  PlayerSaveData r;
  r.UID = store.GetString(Cat("PLAYER_", s));
  r.PlayerName = store.GetString(Cat("NAME_", s));
  r.CharacterKey = store.GetString(Cat("CHARACTERKEY_", s));
  r.ItemData = store.GetString(Cat("ITEM_", s));
  r.EquipData = store.GetString(Cat("EQUIP_", s));
  r.FPSItemIndex = store.GetInt(Cat("FPSINDEX", s));
  r.Position = store.GetString(Cat("POS", s));
  r.LevelName = store.GetString(Cat("LEVELNAME", s));
  r.Food = ByteFrom(store.GetInt(Cat("FOOD", s)));
  r.Water = ByteFrom(store.GetInt(Cat("WATER", s)));
  r.Health = ByteFrom(store.GetInt(Cat("HEALTH", s)));
  return r;
}

std::string PlayerSave::PlayerSaveDataText(const PlayerSaveData& record) {
  // The qualifier selects the namespace function. Unqualified, the name would find this member and
  // call itself without end.
  return kelto::PlayerSaveDataText(record);
}

SaveTextRead PlayerSave::GetSaveDataFromText(std::string_view dataText) {
  return ReadSaveText(dataText);
}

// --- records of characters ---

std::optional<PlayerSaveData> PlayerSave::BuildRecord(CharacterSystem& character) {
  GameManager* game = Kelto::Current().gameManager.Get();
  if (!game) return std::nullopt;
  // This happens even when only the text is wanted, so GetPlayerSaveToText can write to the store
  // too.
  PlayersRegister(game->UserID);
  PlayerSaveData r;
  r.UID = game->UserID;
  r.PlayerName = game->UserName;
  // The key comes from the character but the name from the settings. LoadPlayer combines them in
  // the same way, which is what lets it find the record again.
  r.CharacterKey = character.CharacterKey();
  if (CharacterInventory* inventory = character.inventory.Get()) {
    r.ItemData = inventory->GetItemDataText();
    r.EquipData = inventory->GenStickerTextData();
    r.FPSItemIndex = inventory->GetCollectorFPSindex();
  }
  Vec3 p = character.gameObject().Position();
  r.Position = PositionText(p.x, p.y, p.z);
  r.LevelName = ActiveLevelName();
  r.Health = character.HP();
  // Food and water belong to the living component; a character without one saves 0.
  if (const CharacterLiving* living = character.gameObject().GetComponent<CharacterLiving>()) {
    r.Food = living->Hungry();
    r.Water = living->Water();
  }
  return r;
}

void PlayerSave::SavePlayer(CharacterSystem& character) {
  if (std::optional<PlayerSaveData> record = BuildRecord(character)) WriteData(*record);
}

std::string PlayerSave::GetPlayerSaveToText(CharacterSystem& character) {
  std::optional<PlayerSaveData> record = BuildRecord(character);
  return record ? PlayerSaveDataText(*record) : "";
}

void PlayerSave::LoadPlayer(CharacterSystem& character) {
  GameManager* game = Kelto::Current().gameManager.Get();
  if (!game) return;
  MainCharacter = &character;
  std::string suffix =
      Cat(game->UserID, "_", ActiveLevelName(), "_", character.CharacterKey(), "_", game->UserName);
  ApplyPlayerData(ReadData(suffix), character);
}

std::string PlayerSave::SaveToServer(std::string_view dataText, std::string_view ownerUid) {
  SaveTextRead read = GetSaveDataFromText(dataText);
  if (!read.record) return read.error;
  // An empty owner is refused before the comparison, since it would otherwise match a record whose
  // UID is blank. Returned text is an error; an empty string means the record was stored.
  if (ownerUid.empty() || read.record->UID != ownerUid)
    return "the record belongs to another player";
  PlayersRegister(read.record->UID);
  WriteData(*read.record);
  return "";
}

std::string PlayerSave::GetDataFromServer(std::string_view hasKey) {
  // The key's existence is not checked, so an unknown key still produces a text and no error.
  return PlayerSaveDataText(ReadData(hasKey));
}

std::string PlayerSave::ReceiveDataAndApply(std::string_view datatext, CharacterSystem& character) {
  SaveTextRead read = GetSaveDataFromText(datatext);
  if (!read.record) return read.error;
  ApplyPlayerData(*read.record, character);
  return "";
}

void PlayerSave::ApplyPlayerData(const PlayerSaveData& r, CharacterSystem& character) {
  CharacterInventory* inventory = character.inventory.Get();
  // Without an inventory nothing is applied, not even position or health.
  if (!inventory) return;
  if (std::optional<SavedPosition> at = ReadPositionText(r.Position))
    character.gameObject().SetPosition({at->x, at->y, at->z});
  // A blank or missing record (all three 0) is a fresh character at full values. The health
  // setter acts on the master client only, where it replicates.
  bool blank = r.Food == 0 && r.Water == 0 && r.Health == 0;
  if (blank)
    Log::Info(Cat("[PlayerSave] ", character.Name(), " starts fresh: no saved progress."));
  else
    Log::Info(Cat("[PlayerSave] ", character.Name(), " loaded its saved progress: health ",
                  int(r.Health), ", at ", r.Position.empty() ? "its spawn point" : r.Position,
                  ", items ", r.ItemData.empty() ? "as it starts" : r.ItemData, "."));
  // Only all three zeros together count as blank: food 0, water 0 and health 40 is real progress
  // and loads as it is. DeleteSave relies on this rule to reset a character.
  character.SetHP(blank ? character.HPmax : r.Health);
  if (CharacterLiving* living = character.gameObject().GetComponent<CharacterLiving>()) {
    living->SetHungry(blank ? living->HungryMax : r.Food);
    living->SetWater(blank ? living->WaterMax : r.Water);
  }

  // The stickers and the hand index below refer to the item list that these two calls leave, so
  // both must come before them.
  inventory->SetupStarterItem();
  inventory->SetItemsFromText(r.ItemData);
  // Stickers: each sticker gets back a slot of the catalogue entry it showed.
  std::vector<std::string_view> shown = SplitText(r.EquipData, ',');
  // Position k in the text belongs to sticker k: "5,-1,7" looks for item 5 for the first sticker,
  // skips the second and looks for item 7 for the third. Entries beyond the character's stickers
  // are ignored.
  for (std::size_t k = 0; k < shown.size() && k < inventory->itemStickers.size(); ++k) {
    int index = ParseIntOrZero(shown[k]);
    ItemSticker* sticker = inventory->itemStickers[k].Get();
    // Blank text needs its own test, because parsed as 0 it would pass for a valid catalogue
    // index.
    if (shown[k].empty() || index < 0 || !sticker) continue;
    for (const CollectorRef& slot : inventory->Items) {
      // Only a slot whose EquipIndex is still -1 is a candidate. If equipping it is refused, the
      // search goes on to the next matching slot; the first success ends it.
      if (slot->ItemIndex != index || slot->EquipIndex != -1) continue;
      if (inventory->EquipItemToStickerByCollector(slot, sticker)) break;
    }
  }
  // Sent once, after the loop, and generated from the stickers as they ended up, because some
  // saved entries may have found no slot.
  inventory->UpdateStickerToServer(inventory->GenStickerTextData());
  // The saved index may no longer fit the list: with 4 items, 3 is the last one accepted, and a
  // negative index leaves the hand alone.
  if (r.FPSItemIndex >= 0 && r.FPSItemIndex < int(inventory->Items.size())) {
    CollectorRef hand = inventory->Items[std::size_t(r.FPSItemIndex)];
    inventory->EquipItemByCollector(hand);
    inventory->ToggleUseEquipped(hand);
  }
}

void PlayerSave::DeleteSave(const std::string& userID, const std::string& characterKey,
                            const std::string& userName) {
  // The record is overwritten with a blank one, not removed, and its three zeros make the next
  // load a fresh start. The suffix includes the active level, so records of other levels stay.
  if (userID.empty()) return;
  PlayersRegister(userID);
  PlayerSaveData blank;
  blank.UID = userID;
  blank.CharacterKey = characterKey;
  blank.PlayerName = userName;
  WriteData(blank);
}

void PlayerSave::DeleteSave() {
  if (GameManager* game = Kelto::Current().gameManager.Get())
    DeleteSave(game->UserID, game->CharacterKey, game->UserName);
}

// --- the roster ---

bool PlayerSave::SaveCharacter(const CharacterSaveData& c) {
  std::string nameKey = Cat("CHARACTER_", c.CharacterKey);
  // The name entry decides whether a character exists: this method refuses a key that has one,
  // UpdateCharacter a key that has none.
  if (Store().HasKey(nameKey)) return false;
  // If storing the name fails, the index is not written.
  return Store().SetString(nameKey, c.PlayerName) &&
         Store().SetInt(Cat("CharacterIndex_", c.CharacterKey), c.CharacterIndex);
}

bool PlayerSave::UpdateCharacter(const CharacterSaveData& c) {
  std::string nameKey = Cat("CHARACTER_", c.CharacterKey);
  if (!Store().HasKey(nameKey)) return false;
  return Store().SetString(nameKey, c.PlayerName) &&
         Store().SetInt(Cat("CharacterIndex_", c.CharacterKey), c.CharacterIndex);
}

CreateResult PlayerSave::CreateCharacter(CharacterSaveData c) {
  std::string roster = Store().GetString(kRosterKey);
  // Replaces whatever key the caller's entry held. The entry is a copy, so the new key reaches the
  // caller only through the result.
  c.CharacterKey = GetUniqueID();
  CreateResult result{SaveCharacter(c), c.CharacterKey};
  // The key is listed only after its entries are stored. The comma goes in front, so the first key
  // gives ",K1" and the second ",K1,K2"; readers skip the empty piece at the start.
  if (result.IsSuccess) Store().SetString(kRosterKey, Cat(roster, ",", c.CharacterKey));
  return result;
}

void PlayerSave::RemoveCharacter(const CharacterSaveData& c) {
  std::string kept, roster = Store().GetString(kRosterKey);
  // Rebuilds the list in the same leading-comma form: ",A,B,C" without B becomes ",A,C".
  for (std::string_view key : SplitText(roster, ','))
    if (!key.empty() && key != c.CharacterKey) kept += Cat(",", key);
  Store().SetString(kRosterKey, kept);
  Store().DeleteKey(Cat("CHARACTER_", c.CharacterKey));
  Store().DeleteKey(Cat("CharacterIndex_", c.CharacterKey));
  // The name is part of the record suffix, so c.PlayerName must be the one the progress was saved
  // under; with another name a different record is blanked.
  if (GameManager* game = Kelto::Current().gameManager.Get(); game && !game->UserID.empty())
    DeleteSave(game->UserID, c.CharacterKey, c.PlayerName);
}

CharacterSaveData PlayerSave::LoadCharacter(const std::string& key) const {
  std::string nameKey = Cat("CHARACTER_", key);
  // A missing character comes back as a default entry, which LoadAllCharacters recognises by its
  // empty name.
  if (!Store().HasKey(nameKey)) return {};
  return {Store().GetString(nameKey), key, Store().GetInt(Cat("CharacterIndex_", key))};
}

std::vector<CharacterSaveData> PlayerSave::LoadAllCharacters() const {
  std::vector<CharacterSaveData> all;
  // The pieces are views into this text, so it has to outlive the loop.
  std::string roster = Store().GetString(kRosterKey);
  for (std::string_view key : SplitText(roster, ',')) {
    if (key.empty()) continue;
    CharacterSaveData entry = LoadCharacter(std::string(key));
    // A listed key whose name entry is missing or empty is left out of the result, while the
    // stored roster itself stays unchanged.
    if (!entry.PlayerName.empty()) all.push_back(std::move(entry));
  }
  return all;
}

}  // namespace kelto
