// The player save on one offline peer: the save text, the store layout, the roster, and saving
// and loading a character.
#include <climits>
#include <filesystem>

#include "characters/character_living.h"
#include "items/inventory_text.h"
#include "persistence/save_fixture.h"
#include "platform/store/preference_store.h"

namespace kelto::testing {
namespace {

// A valid record that uses every field, as the base the other cases change. ItemData has four
// bar-separated columns with one entry per slot, here two slots. EquipData has one entry per
// sticker, with -1 for an empty one, so 4 sits on the third sticker and 0 on the fourth.
PlayerSaveData FullRecord() {
  PlayerSaveData r;
  r.UID = "5F1A-2B-3C";
  r.PlayerName = "Ann";
  r.ItemData = "KT0,KT1,|1,30,|12,-1,|0,1,";
  r.EquipData = "-1,-1,4,0,-1,-1,";
  r.FPSItemIndex = 1;
  r.CharacterKey = "K1";
  r.Position = PositionText(1.5f, -2.25f, 100.125f);
  r.LevelName = "Island";
  r.Food = 7;
  r.Water = 8;
  r.Health = 9;
  return r;
}

TEST(SaveText, EveryRecordReadsBackAsWritten) {
  PlayerSaveData empty;
  PlayerSaveData emptyInventory = FullRecord();
  // Three bars are four empty columns, an inventory with nothing in it. This is a different value
  // from an empty ItemData, which the default record covers.
  emptyInventory.ItemData = "|||";
  emptyInventory.EquipData = "";
  PlayerSaveData largest = FullRecord();
  largest.FPSItemIndex = INT_MAX;
  // 255 is the top of the range the reader takes for these three; 256 is refused in the bad text
  // test below.
  largest.Food = largest.Water = largest.Health = 255;
  // Position is held as text, so the comparison below is of strings. What is tried here is that
  // the reader accepts floats of extreme size and leaves their text unchanged.
  largest.Position = PositionText(3.4028235e38f, -3.4028235e38f, 1.17549435e-38f);
  PlayerSaveData lowest = FullRecord();
  lowest.FPSItemIndex = INT_MIN;
  for (const PlayerSaveData& record : {FullRecord(), empty, emptyInventory, largest, lowest}) {
    std::string text = PlayerSaveDataText(record);
    SCOPED_TRACE(text);
    SaveTextRead read = ReadSaveText(text);
    // The assertion ends the test when there is no record, which keeps the dereference below
    // valid.
    ASSERT_TRUE(read.record) << read.error;
    EXPECT_EQ(*read.record, record);
  }
}

class PlayerSaveTest : public ::testing::Test {
 protected:
  // The order matters: loading the level runs a frame in which the game settings get their user
  // id, and only then can the network client take it over. The offline room is joined last, so
  // characters can be instantiated as network objects.
  PlayerSaveTest() : library(std::make_shared<ContentLibrary>()), world(library), scope(world) {
    AddSaveContent(*library);
    LoadSaveLevel(world, "Ann");
    Net().SetUserId(Game().UserID);  // as the game network does before it starts a game
    Net().SetOfflineMode(true);
    Net().JoinRandomRoom();
    Step();
  }
  NetworkClient& Net() { return NetworkClient::Of(world); }
  PlayerSave& Save() { return *Kelto::Current().playerSave.Get(); }
  GameManager& Game() { return *Kelto::Current().gameManager.Get(); }
  PreferenceStore& Store() { return Preferences::Of(world); }
  ItemData* Item(std::string_view name) {
    return Kelto::Current().itemManager->GetItemDataByName(name);
  }
  void Step(int frames = 1) {
    for (int i = 0; i < frames; ++i) world.Frame(1.0f / 60);
  }
  // Spawns one more character on each call, under the same user, level and player name. A second
  // one therefore shares the first one's record, which is how the tests load what another
  // character saved.
  CharacterSystem& Keeper(Vec3 at = {}) {
    GameObject* o = Net().Instantiate("Keeper", at, QuatIdentity);
    EXPECT_NE(o, nullptr);
    Step(2);
    return *o->GetComponent<CharacterSystem>();
  }
  // The key ending of a stored record: user id, level name, character key, player name. The key is
  // empty here, hence the two underscores in a row. The level comes from the level manager, so
  // changing the current level changes the record in use.
  std::string Suffix() { return Cat(Game().UserID, "_Island__Ann"); }

  // Declared first so that it already captures while the constructor body loads the level; the
  // user id test looks for a line logged then. The library must likewise precede the world built
  // from it, and the world its scope.
  CapturedLog log;
  std::shared_ptr<ContentLibrary> library;
  World world;
  World::Scope scope;
};

TEST_F(PlayerSaveTest, StartGivesTheDeviceOneUserIdThatStays) {
  std::string uid = Game().UserID;
  EXPECT_EQ(std::count(uid.begin(), uid.end(), '-'), 2) << uid;
  EXPECT_EQ(Store().GetString("UID"), uid);
  EXPECT_TRUE(log.Contains(LogLevel::Info, Cat("UID is generated ", uid)));
  // The next start on the same store reads it back.
  Game().UserID.clear();
  // Calling the start by hand stands in for a restart. The id was just cleared, so it can only
  // come back from the store.
  Save().OnStart();
  EXPECT_EQ(Game().UserID, uid);
  // Two calls differ, so the equality above can't be the result of generating the id again.
  EXPECT_NE(PlayerSave::GetUniqueID(), PlayerSave::GetUniqueID());
}

TEST_F(PlayerSaveTest, ABadSaveTextIsRefusedAndTheStoredRecordStays) {
  PlayerSaveData stored = FullRecord();
  // The record must carry the sender's id, or it would be refused for its owner before the cases
  // could show their own reasons.
  stored.UID = Game().UserID;
  stored.CharacterKey = "";  // the record of Suffix()
  Save().WriteData(stored);
  std::string good = PlayerSaveDataText(stored);
  // Cutting at the last separator drops exactly one part, 11 to 10.
  std::string truncated = good.substr(0, good.rfind('^'));
  std::string withHat = good;
  // A hat inside the name reads as one more separator, 11 parts to 12.
  withHat.replace(withHat.find("Ann"), 3, "A^n");
  // Puts one value in place of a part, counted from 0, and joins the rest again. The count stays
  // 11, so the refusal has to come from the check of that field.
  auto replacePart = [&](int part, std::string_view value) {
    std::vector<std::string_view> parts = SplitText(good, '^');
    std::string out;
    for (int i = 0; i < int(parts.size()); ++i)
      out += Cat(i ? "^" : "", i == part ? value : parts[std::size_t(i)]);
    return out;
  };
  // The reason is a piece of the expected message, not all of it. An empty text still splits into
  // one empty part. The oversized text only lengthens the last part, so its part count is right
  // and its size alone is wrong.
  struct Case {
    std::string text;
    std::string reason;
  } cases[] = {
      {truncated, "10 parts instead of 11"},
      {"", "1 parts instead of 11"},
      {withHat, "12 parts instead of 11"},
      {replacePart(2, "KT0,|1,"), "inventory text does not read"},
      {replacePart(3, "-1,x,"), "sticker text does not read"},
      {replacePart(4, "1.5"), "hand slot is not a number"},
      {replacePart(5, "1,2"), "position is not three numbers"},
      {replacePart(5, "nan,0,0"), "position is not three numbers"},
      {replacePart(7, "256"), "food is not a number from 0 to 255"},
      {replacePart(8, "-1"), "water is not a number from 0 to 255"},
      {replacePart(9, ""), "health is not a number from 0 to 255"},
      {good + std::string(kMaxSaveTextBytes, 'x'), "more than 16384"},
  };
  for (const Case& c : cases) {
    // Cut short because the oversized case would flood the trace.
    SCOPED_TRACE(c.text.substr(0, 200));
    // The result is empty when the record was written and holds the reason when it was refused.
    // The second argument is the user the record has to belong to.
    std::string refused = Save().SaveToServer(c.text, Game().UserID);
    EXPECT_NE(refused.find(c.reason), std::string::npos) << refused;
    // Read after every refusal, so a text that was partly written before its bad field was found
    // would show up.
    EXPECT_EQ(Save().ReadData(Suffix()), stored);
  }
  // Another user's record is refused too, however well formed.
  PlayerSaveData other = stored;
  other.UID = "someone-else";
  EXPECT_EQ(Save().SaveToServer(PlayerSaveDataText(other), Game().UserID),
            "the record belongs to another player");
  // A suffix that was never written reads as a default record, not as an error.
  EXPECT_EQ(Save().ReadData(Cat("someone-else_Island__Ann")), PlayerSaveData{});
  // A good one is written.
  stored.Health = 77;
  EXPECT_EQ(Save().SaveToServer(PlayerSaveDataText(stored), Game().UserID), "");
  EXPECT_EQ(Save().ReadData(Suffix()).Health, 77);
}

TEST_F(PlayerSaveTest, ALoadedCharacterGetsBackItsInventoryStickersHandAndHealth) {
  CharacterSystem& saved = Keeper({3, 0, 4});
  CharacterInventory& inv = *saved.inventory;
  inv.AddItemByItemData(Item("Helmet"), 1, -1, -1);
  inv.AddItemByItemData(Item("Rifle"), 1, 12, 0);
  // The index is the place in the item manager's list, where 0 is the rifle and 4 the helmet.
  CollectorRef rifle = inv.GetItemCollectorByItemIndex(0);
  ASSERT_TRUE(rifle);
  inv.ToggleUseEquipped(rifle);
  saved.SetHP(40);
  Step();
  std::string items = inv.GetItemDataText(), stickers = inv.GenStickerTextData();
  int hand = inv.GetCollectorFPSindex();
  ASSERT_NE(stickers.find("4,"), std::string::npos) << stickers;  // the helmet is worn
  // False saves straight to this peer's store; the peer tests pass true to go through the master
  // client.
  saved.SaveCharacterData(false);
  EXPECT_EQ(Store().GetString("PLAYERS"), Cat(Game().UserID, ","));
  EXPECT_EQ(Store().GetInt(Cat("HEALTH", Suffix())), 40);

  // Spawned at the origin, so the position checked at the end can only come from the record.
  CharacterSystem& loaded = Keeper();
  // Makes sure the two inventories differ before the load; otherwise the equality after it would
  // prove nothing.
  EXPECT_NE(loaded.inventory->GetItemDataText(), items);  // the starter ammo
  loaded.LoadCharacterData(false);
  Step();
  EXPECT_EQ(loaded.inventory->GetItemDataText(), items);
  EXPECT_EQ(loaded.inventory->GenStickerTextData(), stickers);
  EXPECT_EQ(loaded.inventory->GetCollectorFPSindex(), hand);
  EXPECT_EQ(loaded.HP(), 40);
  EXPECT_EQ(loaded.gameObject().Position(), Vec3(3, 0, 4));
}

TEST_F(PlayerSaveTest, ThePlayerManagerLoadsAndSavesAtItsInterval) {
  PlayerSaveData record;
  record.UID = Game().UserID;
  record.PlayerName = "Ann";
  record.ItemData = "KT3,|2,|-1,|0,";
  record.Health = 42;
  Save().WriteData(record);
  CharacterSystem& c = Keeper();
  // The player manager loads the record once the game is playing, within the single frame that
  // follows.
  Game().IsPlaying = true;
  Step();
  PlayerManager& players = *Kelto::Current().playerManager.Get();
  EXPECT_EQ(players.PlayingCharacter.Get(), &c);
  EXPECT_EQ(c.HP(), 42);
  EXPECT_EQ(c.inventory->GetItemDataText(), record.ItemData);
  c.inventory->AddItemByItemData(Item("Ammo"), 9, -1, -1);
  c.SetHP(41);
  // Nothing is written before a whole interval has passed since the load.
  Step(int(4.5 * 60));
  EXPECT_EQ(Save().ReadData(Suffix()).Health, 42);
  Step(60);
  PlayerSaveData saved = Save().ReadData(Suffix());
  EXPECT_EQ(saved.Health, 41);
  EXPECT_EQ(saved.ItemData, c.inventory->GetItemDataText());
  // The record written above had no level name, so this one was filled in while saving.
  EXPECT_EQ(saved.LevelName, "Island");
}

TEST_F(PlayerSaveTest, BlankRecordsLoadAsFreshCharacters) {
  CharacterSystem& c = Keeper();
  std::string starter = c.inventory->GetItemDataText();
  PlayerSaveData r;
  r.UID = Game().UserID;
  // The rows share one character and depend on their order: the first two expect the starters,
  // which the third removes. In the last, one slot makes 0 the only valid hand index, so 1 is just
  // past the end.
  struct Case {
    const char* items;
    uint8_t health, food;
    int hand;
    uint8_t hpAfter;
    std::string itemsAfter;
  } cases[] = {
      {"", 10, 0, 0, 10, starter},      // an empty inventory text keeps the starters
      {"", 0, 0, 0, c.HPmax, starter},  // all zero: a fresh character at full health
      {"|||", 10, 0, 0, 10, "|||"},     // an empty inventory empties the starters
      {"KT0,|1,|-1,|-1,", 10, 0, 1, 10, "KT0,|1,|-1,|-1,"},  // hand = slot count: nothing
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.items);
    // Set to a value no row expects, so each result has to come from the record applied.
    c.SetHP(50);
    r.ItemData = k.items;
    r.Health = k.health;
    r.Food = k.food;
    r.FPSItemIndex = k.hand;
    Save().ApplyPlayerData(r, c);
    Step();
    EXPECT_EQ(c.HP(), k.hpAfter);
    EXPECT_EQ(c.inventory->GetItemDataText(), k.itemsAfter);
  }
  EXPECT_FALSE(c.inventory->FPSEquipment && c.inventory->collectorAttachedTemp);
}

TEST_F(PlayerSaveTest, ANameTheSaveTextCannotCarryStillSavesAndLoadsLocally) {
  // The hat would break the save text into too many parts, but a local save and load still have to
  // work with it.
  Game().UserName = "A^n";
  CharacterSystem& c = Keeper();
  c.SetHP(33);
  c.SaveCharacterData(false);
  CharacterSystem& loaded = Keeper();
  loaded.LoadCharacterData(false);
  EXPECT_EQ(loaded.HP(), 33);
}

TEST_F(PlayerSaveTest, FoodAndWaterTravelWithTheRecordAndABlankOneFillsThem) {
  (void)CharacterLiving::StaticType();
  library->AddTemplate("Forager", Json(R"({"name": "Forager", "tag": "Player", "components": [
      {"type": "NetworkView"}, {"type": "CharacterSystem", "fields": {"DestroyOnDead": false}},
      {"type": "CharacterInventory"}, {"type": "CharacterLiving"}]})"));
  auto forager = [&] {
    GameObject* o = Net().Instantiate("Forager", {}, QuatIdentity);
    Step(2);
    // Hunger and thirst change through timed calls; with these cancelled, the exact values below
    // hold across frames.
    o->GetComponent<CharacterLiving>()->CancelInvoke();  // no ticks in between
    return o;
  };
  GameObject* saved = forager();
  CharacterLiving& needs = *saved->GetComponent<CharacterLiving>();
  needs.SetHungry(30);
  needs.SetWater(40);
  saved->GetComponent<CharacterSystem>()->SaveCharacterData(false);
  EXPECT_EQ(Store().GetInt(Cat("FOOD", Suffix())), 30);
  EXPECT_EQ(Store().GetInt(Cat("WATER", Suffix())), 40);

  GameObject* loaded = forager();
  // Moved away from the saved 30 so that the load has to bring it back.
  loaded->GetComponent<CharacterLiving>()->SetHungry(90);
  loaded->GetComponent<CharacterSystem>()->LoadCharacterData(false);
  EXPECT_EQ(loaded->GetComponent<CharacterLiving>()->Hungry(), 30);
  EXPECT_EQ(loaded->GetComponent<CharacterLiving>()->Water(), 40);

  GameObject* fresh = forager();
  CharacterLiving& freshNeeds = *fresh->GetComponent<CharacterLiving>();
  freshNeeds.SetHungry(5);
  freshNeeds.SetWater(5);
  // All fields are zero, which counts as a fresh character, so the needs go from 5 to their
  // maximum and not to 0.
  Save().ApplyPlayerData(PlayerSaveData{}, *fresh->GetComponent<CharacterSystem>());
  EXPECT_EQ(freshNeeds.Hungry(), freshNeeds.HungryMax);
  EXPECT_EQ(freshNeeds.Water(), freshNeeds.WaterMax);
}

TEST_F(PlayerSaveTest, EachLevelKeepsARecordOfItsOwn) {
  CharacterSystem& c = Keeper();
  c.SetHP(30);
  c.SaveCharacterData(false);
  // This is a scene name; the record uses the level name that the presets give for it, "Desert".
  // No scene is loaded.
  Kelto::Current().levelManager->currentLevel = "desert";
  c.SetHP(60);
  c.SaveCharacterData(false);
  EXPECT_EQ(Save().ReadData(Suffix()).Health, 30);
  EXPECT_EQ(Save().ReadData(Cat(Game().UserID, "_Desert__Ann")).Health, 60);
  EXPECT_EQ(Save().ReadData(Cat(Game().UserID, "_Desert__Ann")).LevelName, "Desert");
}

TEST_F(PlayerSaveTest, TheRosterKeepsCreationOrderAndForgetsRemovedCharacters) {
  // The key is left empty in the request; creating the character makes one and returns it.
  CreateResult first = Save().CreateCharacter({"Ann", "", 1});
  CreateResult second = Save().CreateCharacter({"Bea", "", 5});
  ASSERT_TRUE(first.IsSuccess && second.IsSuccess);
  // Here a comma precedes each key, while the PLAYERS list has one after each id.
  EXPECT_EQ(Store().GetString("CHARACTERS"),
            Cat(",", first.CharacterKey, ",", second.CharacterKey));
  EXPECT_FALSE(Save().SaveCharacter({"Ann", first.CharacterKey, 2}));  // exists already
  EXPECT_TRUE(Save().UpdateCharacter({"Anne", first.CharacterKey, 2}));
  EXPECT_FALSE(Save().UpdateCharacter({"Zed", "no-such-key", 0}));
  EXPECT_EQ(Save().LoadAllCharacters(),
            (std::vector<CharacterSaveData>{{"Anne", first.CharacterKey, 2},
                                            {"Bea", second.CharacterKey, 5}}));

  PlayerSaveData progress;
  progress.UID = Game().UserID;
  progress.CharacterKey = first.CharacterKey;
  progress.PlayerName = "Anne";
  progress.Health = 50;
  Save().WriteData(progress);
  Save().RemoveCharacter({"Anne", first.CharacterKey, 2});
  EXPECT_EQ(Store().GetString("CHARACTERS"), Cat(",", second.CharacterKey));
  EXPECT_EQ(Save().LoadCharacter(first.CharacterKey), CharacterSaveData{});
  // Removing a roster entry also reaches the progress stored under its key, which held health 50 a
  // moment ago.
  EXPECT_EQ(Save().ReadData(Save().RecordSuffix(progress)).Health, 0);  // blanked

  // A roster key whose name entry is gone is skipped.
  Store().SetString("CHARACTERS", Cat(",", "lost", ",", second.CharacterKey));
  EXPECT_EQ(Save().LoadAllCharacters().size(), 1u);
}

TEST_F(PlayerSaveTest, TheCharacterManagerCreatesSelectsAndRemovesRosterEntries) {
  CharacterManager& characters = *Kelto::Current().characterManager.Get();
  characters.SelectCreateCharacter(1);
  EXPECT_FALSE(characters.CreateCharacter(""));
  EXPECT_FALSE(characters.CreateCharacter("B^a"));  // cannot travel in a save text
  ASSERT_TRUE(characters.CreateCharacter("Bea"));
  EXPECT_EQ(Game().UserName, "Bea");
  std::string key = Game().CharacterKey;
  // One entry also shows that the two refused names left nothing behind. Its index 1 is the preset
  // selected at the top.
  EXPECT_EQ(Save().LoadAllCharacters(), (std::vector<CharacterSaveData>{{"Bea", key, 1}}));

  // The index is clamped to the two presets, 0 and 1: 7 becomes 1 and -3 becomes 0.
  struct Case {
    int index;
    int selected;
    const char* prefab;
  } cases[] = {{1, 1, "Character"}, {7, 1, "Character"}, {-3, 0, "Keeper"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.index);
    // Overwritten in each round so that the name checked below has to be set by this call.
    Game().UserName = "someone";
    characters.SetupCharacter({"Bea", key, c.index});
    EXPECT_EQ(characters.CharacterIndex, c.selected);
    EXPECT_EQ(characters.CharacterSelected.name, c.prefab);
    EXPECT_EQ(Game().UserName, "Bea");
    EXPECT_EQ(Game().CharacterKey, key);
  }
  // Without presets only the selection changes.
  characters.CharacterPresets.clear();
  characters.SetupCharacter({"Cid", "k", 0});
  EXPECT_EQ(characters.SelectedCharacter.PlayerName, "Cid");
  EXPECT_EQ(Game().UserName, "Bea");

  characters.RemoveCharacter({"Bea", key, 1});
  EXPECT_TRUE(Save().LoadAllCharacters().empty());
}

TEST(PlayerSaveFile, ARemovedCharacterIsGoneAfterARestart) {
  // The process id keeps test runs at the same time out of each other's directory.
  auto dir = std::filesystem::temp_directory_path() /
             Cat("kelto-save-", ::testing::UnitTest::GetInstance()->random_seed(), "-", getpid());
  std::filesystem::remove_all(dir);
  auto path = dir / "preferences.db";
  auto library = std::make_shared<ContentLibrary>();
  AddSaveContent(*library);
  std::string kept, removed;
  {
    World world(library);
    World::Scope scope(world);
    // The profile is opened before the level loads, because the start already reads and writes the
    // store.
    ASSERT_TRUE(Preferences::OpenProfile(world, path));
    LoadSaveLevel(world, "Ann");
    world.Frame(1.0f / 60);
    PlayerSave& save = *Kelto::Current().playerSave.Get();
    removed = save.CreateCharacter({"Ann", "", 0}).CharacterKey;
    kept = save.CreateCharacter({"Bea", "", 0}).CharacterKey;
    // Nothing steps or saves after the removal; the world ends here, and the file must already
    // reflect it for the second world.
    save.RemoveCharacter({"Ann", removed, 0});
  }
  {
    World world(library);
    World::Scope scope(world);
    ASSERT_TRUE(Preferences::OpenProfile(world, path));
    LoadSaveLevel(world, "Ann");
    world.Frame(1.0f / 60);
    PlayerSave& save = *Kelto::Current().playerSave.Get();
    EXPECT_EQ(save.LoadAllCharacters(), (std::vector<CharacterSaveData>{{"Bea", kept, 0}}));
    // The entry itself has to be gone from the file, not merely its key from the roster list.
    EXPECT_FALSE(Preferences::Of(world).HasKey(Cat("CHARACTER_", removed)));
  }
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace kelto::testing
