/*
 * Checks how items get their identity from the catalogue and keep it while they are placed,
 * dropped and picked up. The catalogue builds an id from its suffix and the entry's position, and
 * look-ups answer with the shared entry, not a copy. World items are separate networked objects
 * that carry the same id and are driven by messages; what a pickup hands over is read from the
 * probe on the receiving character. Removal is checked after a step, so the tests send, then step,
 * then search.
 */
#include "items/item_spawn.h"
#include "items/items_fixture.h"
#include "items/object_placing.h"
#include "items/web_link.h"

namespace kelto::testing {
namespace {

using ::testing::ElementsAre;

class ItemCatalogue : public ItemsTest {};

TEST_F(ItemCatalogue, IdentifiersFollowCatalogueOrder) {
  ItemManager& c = Catalogue();
  ASSERT_EQ(c.Count(), 6);
  for (int i = 0; i < c.Count(); ++i) {
    EXPECT_EQ(c.GetItem(i)->ItemID, Cat("KT", i));
    EXPECT_EQ(c.GetItem(i)->ItemIndex, i);
  }
  EXPECT_EQ(c.GetItem(0)->ItemName, "Rifle");
  EXPECT_EQ(c.GetItem(5)->ItemName, "Wall");
  // Look-ups by id: only the exact generated form names an entry.
  struct Case {
    const char* id;
    int index;
  };
  // Six entries make KT5 the last valid id and KT6 one past it. KT02 and KT+1 could be read as
  // numbers in range, so a look-up that only parsed the digits would wrongly accept them.
  for (Case k : {Case{"KT2", 2}, Case{"KT5", 5}, Case{"KT6", -1}, Case{"KT02", -1},
                 Case{"KT-1", -1}, Case{"KT+1", -1}, Case{"KT", -1}, Case{"", -1}, Case{"XX1", -1},
                 Case{"kt1", -1}, Case{"KT1 ", -1}}) {
    EXPECT_EQ(c.GetIndexByID(k.id), k.index) << k.id;
    // For a refused id the index is -1, for which GetItem gives null, so one table covers both
    // look-ups.
    EXPECT_EQ(c.GetItemDataByID(k.id), c.GetItem(k.index)) << k.id;
  }
  EXPECT_EQ(c.GetItem(-1), nullptr);
  EXPECT_EQ(c.GetItem(6), nullptr);
  EXPECT_EQ(c.GetIndexByName("Pistol"), 2);
  EXPECT_EQ(c.GetIndexByName("pistol"), -1);
  EXPECT_EQ(c.GetItemDataByName("Nothing"), nullptr);
  // CloneItemDataByIndex takes an id and makes no copy: it returns the shared entry, so changing
  // the result would change the catalogue.
  EXPECT_EQ(c.CloneItemDataByIndex("KT3"), c.GetItem(3));
  EXPECT_EQ(c.GetItemIndexByItemData(nullptr), -1);
}

TEST_F(ItemCatalogue, StartUpStampsTheEquipmentTemplates) {
  ItemManager& c = Catalogue();
  std::vector<int> withFirstPerson;
  // The keys are catalogue indices. Entries without a first-person view, 1 and 4, are absent from
  // the map instead of holding null.
  for (auto& [index, fps] : c.ItemEquipments) withFirstPerson.push_back(index);
  EXPECT_THAT(withFirstPerson, ElementsAre(0, 2, 3, 5));
  ASSERT_NE(c.GetFPSitem(0), nullptr);
  EXPECT_EQ(c.GetFPSitem(0)->ItemID, "KT0");
  EXPECT_EQ(c.GetFPSitem(5)->ItemIndex, 5);
  EXPECT_EQ(c.GetFPSitem(1), nullptr) << "ammunition has no first-person view";
  EXPECT_EQ(c.GetFPSitem(99), nullptr);
  // The third-person view animates as the first-person weapon does.
  EXPECT_EQ(c.GetEquipment(0)->UsingType, 3);
  EXPECT_EQ(c.GetEquipment(2)->UsingType, 2);
  EXPECT_EQ(c.GetEquipment(3)->UsingType, 0) << "not a weapon: left as authored";
  ASSERT_NE(c.PlacedObjectTemplate(5), nullptr);
  EXPECT_EQ(c.PlacedObjectTemplate(5)->name, "WallPlaced");
  EXPECT_EQ(c.PlacedObjectTemplate(0), nullptr);
  // The catalogue's copies are records: inactive, so no hook runs and no search finds them.
  EXPECT_FALSE(c.GetItem(0)->gameObject().ActiveInHierarchy());
  EXPECT_TRUE(world.FindGameObjectsWithTag("Item").empty());
}

// Broken entries still take up an index: Ammo2 is 0, Missing 1, Ammo 2, Plain 3 and Rifle 4.
// Closing the gaps would renumber the later items and so change their ids.
TEST_F(ItemCatalogue, DuplicateNamesAndBrokenEntries) {
  library->AddTemplate("Ammo2", Json(R"({"name": "Ammo2", "components": [
      {"type": "ItemData", "fields": {"ItemName": "Ammo"}}]})"));
  library->AddTemplate("Plain", Json(R"({"name": "Plain"})"));
  ASSERT_TRUE(world.Scenes().LoadSceneFromValue("other", Json(R"({"objects": [
      {"name": "Managers", "components": [{"type": "KeltoManager"}, {"type": "ItemManager",
        "fields": {"Suffix": "IT", "ItemsList": ["Ammo2", "Missing", "Ammo", "Plain", "Rifle"]}}]}]})")));
  // Fetched after the scene load, since the new scene brings its own manager with the suffix IT.
  ItemManager& c = Catalogue();
  EXPECT_EQ(c.Count(), 5);
  EXPECT_EQ(c.GetIndexByName("Ammo"), 0) << "the lower index wins";
  EXPECT_EQ(c.GetItem(1), nullptr);
  EXPECT_EQ(c.GetItem(3), nullptr);
  EXPECT_EQ(c.GetItem(2)->ItemID, "IT2") << "indices keep their place past broken entries";
  // IT1 is well formed but its template is missing, and KT4 carries a suffix this catalogue does
  // not use; both fail, while IT4 finds the rifle.
  EXPECT_EQ(c.GetIndexByID("IT1"), -1);
  EXPECT_EQ(c.GetIndexByID("KT4"), -1);
  EXPECT_EQ(c.GetIndexByID("IT4"), 4);
  EXPECT_TRUE(log.Contains(LogLevel::Warning, "no item template \"Missing\""));
  EXPECT_TRUE(log.Contains(LogLevel::Warning, "Entry 3 (Plain) has no ItemData"));
}

TEST_F(ItemCatalogue, AWorldItemFindsItsIdentityAndClonesToTheEntry) {
  GameObject* rifle = Net().InstantiateRoomObject("Rifle", {1, 0, 0}, QuatIdentity);
  auto* world_item = rifle->GetComponent<ItemData>();
  EXPECT_EQ(world_item->ItemID, "KT0");
  EXPECT_EQ(world_item->ItemIndex, 0);
  // The clone goes by the item's identity, not its address: the world rifle and entry 0 are two
  // objects with the same id.
  ItemData* entry = Catalogue().CloneItemData(world_item);
  EXPECT_EQ(entry, Catalogue().GetItem(0));
  EXPECT_NE(entry, world_item) << "the shared entry, never the world item";
  EXPECT_EQ(Catalogue().GetItemIndexByItemData(world_item), 0);
  EXPECT_THAT(world.FindGameObjectsWithTag("Item"), ElementsAre(rifle));
}

TEST_F(ItemCatalogue, PlacingSpawnsThePlacedObjectWithItsIdentity) {
  Catalogue().PlacingObject("KT5", {1, 0, 2}, {1, 0, 0});
  auto placed = world.FindObjectsOfType<ObjectPlacing>();
  ASSERT_EQ(placed.size(), 1u);
  EXPECT_EQ(placed[0]->ItemID(), "KT5");
  EXPECT_EQ(placed[0]->gameObject().Position(), Vec3(1, 0, 2));
  EXPECT_NEAR(glm::dot(placed[0]->gameObject().Forward(), Vec3(1, 0, 0)), 1.0f, 1e-5f);
  EXPECT_TRUE(placed[0]->gameObject().GetComponent<NetworkView>()->IsRoomObject());

  Quat turned = Euler(0, 90, 0);
  Catalogue().DirectPlacingObject("KT5", "5F3A-2625A0-1", {4, 0, 4}, turned);
  placed = world.FindObjectsOfType<ObjectPlacing>();
  ASSERT_EQ(placed.size(), 2u);
  EXPECT_EQ(placed[1]->ItemUID(), "5F3A-2625A0-1");
  EXPECT_EQ(placed[1]->ItemID(), "KT5");
  EXPECT_LT(Angle(placed[1]->gameObject().Rotation(), turned), 0.01f);

  // Nothing to place: not placeable, unknown.
  Catalogue().PlacingObject("KT0", {}, {0, 0, 1});
  // KT0 exists but has no placed object, and KT77 lies past the six entries; the count of two
  // shows that neither spawned anything.
  Catalogue().DirectPlacingObject("KT77", "x", {}, QuatIdentity);
  EXPECT_EQ(world.FindObjectsOfType<ObjectPlacing>().size(), 2u);
}

class WorldItem : public ItemsTest {
 protected:
  GameObject* Spawn(const char* name, Vec3 at = {}) {
    return Net().InstantiateRoomObject(name, at, QuatIdentity);
  }
};

TEST_F(WorldItem, PickupHandsTheItemOverOnceAndRemovesIt) {
  GameObject* rifle = Spawn("Rifle");
  CharacterInventory& inv = Character();
  auto* probe = inv.gameObject().GetComponent<CharacterProbe>();
  GameObject* who = &inv.gameObject();
  // The item has to remember that it was taken, because it can still receive messages before the
  // step; otherwise two of them in one frame would hand over two rifles.
  rifle->SendMessage("Pickup", who);
  rifle->SendMessage("Pickup", who);  // the same frame: already taken
  EXPECT_THAT(probe->picked, ElementsAre("KT0"));
  Step();
  EXPECT_TRUE(world.FindGameObjectsWithTag("Item").empty());
}

TEST_F(WorldItem, SetupDropAndTheInfoPrompt) {
  GameObject* ammo = Spawn("Ammo", {3, 0, 1});
  auto* item = ammo->GetComponent<ItemData>();
  EXPECT_EQ(item->Quantity(), 1);
  EXPECT_EQ(item->NumTag(), -1);
  // SetupDrop takes the tag first and the quantity second, as does SpawnWorldItem below. Both are
  // plain numbers, so swapping them would quietly give 12 rounds with a tag of 40.
  ammo->SendMessage("SetupDrop", 12, 40);
  EXPECT_EQ(item->NumTag(), 12);
  EXPECT_EQ(item->Quantity(), 40);
  ammo->SendMessage("GetInfo");
  HudInterface* hud = Kelto::Current().Hud.Get();
  EXPECT_EQ(hud->InfoText(), "Press F to Pickup\nAmmo x 40");
  EXPECT_EQ(hud->InfoPosition(), Vec3(3, 0, 1));

  ItemData* dropped = SpawnWorldItem(world, "Ammo", 5, 9, {}, QuatIdentity);
  ASSERT_NE(dropped, nullptr);
  EXPECT_EQ(dropped->Quantity(), 9);
  EXPECT_EQ(dropped->NumTag(), 5);
}

TEST_F(WorldItem, ABackpackHandsOverItsInventoryText) {
  GameObject* bag = Spawn("Bag");
  // The bag's content travels as inventory text, here 30 units of KT1, and reaches the character
  // by a separate path: picked stays empty because the bag itself is not handed over.
  bag->SendMessage("SetDropItem", std::string("KT1,|30,|-1,|-1,"));
  CharacterInventory& inv = Character();
  GameObject* who = &inv.gameObject();
  bag->SendMessage("Pickup", who);
  auto* probe = inv.gameObject().GetComponent<CharacterProbe>();
  EXPECT_THAT(probe->bags, ElementsAre("KT1,|30,|-1,|-1,"));
  EXPECT_TRUE(probe->picked.empty());
  Step();
  EXPECT_TRUE(world.FindGameObjectsWithTag("Item").empty());
}

TEST(WebLink, OnlyHttpAndHttpsAddressesCount) {
  struct Case {
    const char* address;
    bool ok;
  };
  for (Case k : {Case{"https://kelto.example/news", true}, Case{"http://a.b/c?d=1#e", true},
                 Case{"HTTPS://KELTO.EXAMPLE", true}, Case{"https://", false},
                 Case{"https:///path", false}, Case{"ftp://host/x", false},
                 Case{"file:///etc/passwd", false}, Case{"javascript:alert(1)", false},
                 Case{"https://a.b/$(reboot)", true},  // harmless: no shell ever sees it
                 Case{"https://a.b/x y", false}, Case{"https://a.b/\nrm", false},
                 Case{"https://a.b\\evil", false}, Case{"-https://a.b", false}, Case{"", false}}) {
    EXPECT_EQ(IsWebAddress(k.address), k.ok) << k.address;
  }
  // Each character here is acceptable; the length alone, over 3000, makes it fail.
  EXPECT_FALSE(IsWebAddress("https://a.b/" + std::string(3000, 'x')));
}

TEST_F(WorldItem, ALinkOpensForTheLocalPickerOnly) {
  library->AddTemplate("Flyer", Json(R"({"name": "Flyer", "tag": "Item", "components": [
      {"type": "NetworkView"}, {"type": "LinkActive",
       "fields": {"ItemName": "Flyer", "Link": "https://kelto.example/event"}}]})"));
  library->AddTemplate("BadFlyer", Json(R"({"name": "BadFlyer", "tag": "Item", "components": [
      {"type": "NetworkView"}, {"type": "LinkActive",
       "fields": {"ItemName": "Flyer", "Link": "file:///etc/passwd"}}]})"));
  std::vector<std::string> opened;
  world.Local<LinkOpener>().launch = [&](const std::string& a) {
    opened.push_back(a);
    return true;
  };
  CharacterInventory& inv = Character();
  GameObject* who = &inv.gameObject();
  // The picker's own ray tells the item first, then the master's pickup takes it.
  for (const char* name : {"Flyer", "BadFlyer"}) {
    GameObject* item = Spawn(name);
    // Sent twice to show that the item opens its link once; the refused file address only logs a
    // warning and does not block the pickup.
    item->SendMessage("PickupLocal", who);
    item->SendMessage("PickupLocal", who);
    item->SendMessage("Pickup", who);
  }
  EXPECT_THAT(opened, ElementsAre("https://kelto.example/event")) << "once per item";
  EXPECT_TRUE(log.Contains(LogLevel::Warning, "is not an http or https address"));
  EXPECT_EQ(inv.gameObject().GetComponent<CharacterProbe>()->picked.size(), 2u)
      << "a refused link is still picked up";

  // A character owned by someone else (a room object here) opens nothing on this peer.
  GameObject* bot = Net().InstantiateRoomObject("Character", {}, QuatIdentity);
  GameObject* flyer = Spawn("Flyer");
  flyer->SendMessage("PickupLocal", bot);
  flyer->SendMessage("Pickup", bot);
  EXPECT_EQ(opened.size(), 1u);
}

}  // namespace
}  // namespace kelto::testing
