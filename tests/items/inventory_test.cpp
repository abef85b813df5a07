/*
 * Exercises a character's inventory: a list of slots, each holding a catalogue entry, a count, a
 * tag and a quick slot, with stickers on the body that show what is attached. A slot's EquipIndex
 * and a sticker's itemCollector refer to each other, so adding, moving, dropping and removing have
 * to update both sides. Two texts carry this state: one writes the slots in four sections, the
 * other one number per sticker. Many tests compare these texts as a compact picture of the whole
 * state. The last part checks the slot text's reader and writer without a world.
 */
#include "items/inventory_text.h"
#include "items/items_fixture.h"

namespace kelto::testing {
namespace {

using ::testing::ElementsAre;

// The item helpers return shared catalogue entries, whose ids here are KT0 rifle, KT1 ammunition,
// KT2 pistol, KT3 medkit and KT4 helmet. Stickers are numbered 0 for the hand, 2 for the head, 3
// and 4 for the rifle holsters and 5 for the pistol.
class Inventory : public ItemsTest {
 protected:
  Inventory() : inv(Character()) {}
  ItemData* Rifle() { return Item("Rifle"); }
  ItemData* Ammo() { return Item("Ammo"); }
  ItemData* Pistol() { return Item("Pistol"); }
  ItemData* Medkit() { return Item("Medkit"); }
  ItemData* Helmet() { return Item("Helmet"); }
  std::vector<int> Nums() const {
    std::vector<int> out;
    for (auto& s : inv.Items) out.push_back(s->Num);
    return out;
  }
  std::vector<std::string> Ids() const {
    std::vector<std::string> out;
    for (auto& s : inv.Items) out.push_back(s->Item->ItemID);
    return out;
  }
  // World items spawned by drops, as "id xquantity tag".
  std::vector<std::string> Dropped() {
    std::vector<std::string> out;
    for (GameObject* o : world.FindGameObjectsWithTag("Item")) {
      auto* item = o->GetComponent<ItemData>();
      out.push_back(Cat(item->ItemID, " x", item->Quantity(), " tag", item->NumTag()));
    }
    return out;
  }

  CharacterInventory& inv;
};

TEST_F(Inventory, AddMergesIntoAStackEvenWhenFull) {
  inv.Limited = true;
  inv.LimitedSlot = 1;
  CollectorRef ammo = inv.AddItemByItemData(Ammo(), 5, -1, -1);
  ASSERT_TRUE(ammo);
  EXPECT_TRUE(inv.IsFull());
  EXPECT_EQ(inv.AddItemByItemData(Rifle(), 1, -1, -1), nullptr) << "full: no new slot";
  // The limit counts slots, not units: 5, 5 and then 2 by index all go into the one allowed slot,
  // giving 12.
  EXPECT_EQ(inv.AddItemByItemData(Ammo(), 5, -1, -1), ammo);
  EXPECT_EQ(inv.AddItemByIndex(1, 2, -1), ammo) << "by index merges on the catalogue index";
  EXPECT_THAT(Nums(), ElementsAre(12));
  EXPECT_TRUE(inv.AddItemTest(Ammo(), 1)) << "a stack of it exists";
  EXPECT_FALSE(inv.AddItemTest(Medkit(), 1));
  // The slot always points at the catalogue entry, whichever copy was given.
  GameObject* worldAmmo = Net().InstantiateRoomObject("Ammo", {}, QuatIdentity);
  EXPECT_EQ(inv.AddItemByItemData(worldAmmo->GetComponent<ItemData>(), 1, -1, -1), ammo);
  EXPECT_EQ(ammo->Item.Get(), Ammo());
}

TEST_F(Inventory, ANonStackableItemIsOneUnitPerSlot) {
  // The counts 3 and 9 are cut to one unit instead of being spread over several slots, so one add
  // never yields three rifles.
  CollectorRef first = inv.AddItemByItemData(Rifle(), 3, 17, 4);
  CollectorRef second = inv.AddItemByItemDataNoLimit(Rifle(), 9, -1, -1);
  ASSERT_TRUE(first && second);
  EXPECT_NE(first, second);
  EXPECT_THAT(Nums(), ElementsAre(1, 1));
  EXPECT_EQ(first->NumTag, 17);
  EXPECT_EQ(first->Shortcut, 4);
  EXPECT_EQ(first->ItemIndex, 0);
}

TEST_F(Inventory, TheSlotLimitRefusesAThirdDistinctItem) {
  inv.Limited = true;
  inv.LimitedSlot = 2;
  ASSERT_TRUE(inv.AddItemByItemData(Rifle(), 1, -1, -1));
  ASSERT_TRUE(inv.AddItemByItemData(Pistol(), 1, -1, -1));
  EXPECT_FALSE(inv.AddItemTest(Helmet(), 1));
  EXPECT_EQ(inv.AddItemByItemData(Helmet(), 1, -1, -1), nullptr);
  EXPECT_FALSE(inv.AddItemTest(Rifle(), 1)) << "not stackable, so a second rifle needs a slot";
  ItemCollector record;
  record.Item = Helmet();
  record.Num = 1;
  EXPECT_EQ(inv.AddItemByCollector(record), nullptr);
  EXPECT_TRUE(inv.AddItemByItemDataNoLimit(Helmet(), 1, -1, -1)) << "the unlimited add ignores it";
  EXPECT_EQ(inv.OccupiedSlots(), 3);
}

TEST_F(Inventory, AddsRefuseWhatDoesNotResolve) {
  GameObject* stray = world.CreateObject("Stray");
  auto* unknown = stray->AddComponent<ItemData>();
  unknown->ItemID = "KT99";
  EXPECT_EQ(inv.AddItemByItemData(unknown, 1, -1, -1), nullptr);
  EXPECT_EQ(inv.AddItemByItemData(nullptr, 1, -1, -1), nullptr);
  EXPECT_EQ(inv.AddItemByItemData(Ammo(), 0, -1, -1), nullptr);
  EXPECT_EQ(inv.AddItemByIndex(42, 1, -1), nullptr);
  EXPECT_FALSE(inv.AddItemTest(Ammo(), 0));
  EXPECT_FALSE(inv.AddItemTest(unknown, 1));
  EXPECT_TRUE(inv.Items.empty());
}

TEST_F(Inventory, RemovingMoreThanASlotHoldsEmptiesOnlyThatSlot) {
  inv.AddItemByItemData(Ammo(), 4, -1, -1);
  inv.AddItemByItemData(Medkit(), 1, -1, -1);
  ItemCollector six;
  six.Item = Ammo();
  six.Num = 6;
  // PutCollector overwrites slot 1, so the medkit is gone and ammunition lies in two stacks of 4
  // and 6, a state that the merging adds above would not reach.
  inv.PutCollector(six, 1);  // a second stack of the same item
  ASSERT_THAT(Ids(), ElementsAre("KT1", "KT1"));
  EXPECT_TRUE(inv.CheckItem(Ammo(), 4));
  EXPECT_FALSE(inv.CheckItem(Ammo(), 5)) << "only the first slot counts";
  EXPECT_EQ(inv.GetItemNum(Ammo()), 4);

  // Asks for 10 with 4 in the first stack: that stack is removed, the result is still true and the
  // 6 stay. A caller that needs the full amount has to check for it beforehand.
  EXPECT_TRUE(inv.RemoveItem(Ammo(), 10));
  EXPECT_THAT(Nums(), ElementsAre(6)) << "the shortfall is not taken from the other slot";
  EXPECT_TRUE(inv.RemoveItemByIndex(1, 2));
  EXPECT_THAT(Nums(), ElementsAre(4));

  EXPECT_FALSE(inv.RemoveItem(Medkit(), 1));
  EXPECT_FALSE(inv.RemoveItem(Ammo(), 0));
  EXPECT_FALSE(inv.RemoveItemByCollectorIndex(5, 1));
  EXPECT_FALSE(inv.RemoveItemByCollectorIndex(-1, 1));
  // The copy has equal contents but a different address. Slots are matched by identity, so a
  // record that only looks the same removes nothing.
  CollectorRef foreign = std::make_shared<ItemCollector>(*inv.Items[0]);
  EXPECT_FALSE(inv.RemoveItemByCollector(foreign, 1)) << "not a slot of this inventory";
  EXPECT_TRUE(inv.RemoveItemByCollectorIndex(0, 4));
  EXPECT_TRUE(inv.Items.empty());
}

TEST_F(Inventory, AnEmptiedSlotTakesItsEquipmentAlong) {
  CollectorRef rifle = inv.AddItemByItemData(Rifle(), 1, -1, -1);
  ItemSticker& gunA = Sticker(inv, 3);
  ASSERT_FALSE(gunA.IsEmpty()) << "the rifle auto-equips on its holster";
  EXPECT_EQ(rifle->EquipIndex, 3);
  EXPECT_EQ(gunA.ItemIndex, 0);
  // The test still holds the slot after it has left the list, which is how its EquipIndex can be
  // checked. The sticker lets go at once, while the attached model is looked for only after the
  // next step.
  EXPECT_TRUE(inv.RemoveItemByCollector(rifle, 1));
  EXPECT_TRUE(gunA.IsEmpty());
  EXPECT_EQ(gunA.ItemIndex, -1);
  EXPECT_EQ(rifle->EquipIndex, -1);
  Step();
  EXPECT_TRUE(gunA.gameObject().Children().empty());
}

TEST_F(Inventory, TheEmptyInventoryTextRoundTrips) {
  EXPECT_EQ(inv.GetItemDataText(), "|||");
  inv.AddItemByItemData(Ammo(), 3, -1, -1);
  // Nothing readable and nothing held are different: an empty text or one with too few sections
  // leaves the slots alone, while three bare separators mean an empty inventory and clear it.
  inv.SetItemsFromText("");
  EXPECT_THAT(Nums(), ElementsAre(3)) << "an empty text changes nothing";
  inv.SetItemsFromText("KT1,|2,|-1,");
  EXPECT_THAT(Nums(), ElementsAre(3)) << "fewer than four sections: nothing";
  inv.SetItemsFromText("|||");
  EXPECT_TRUE(inv.Items.empty());
  EXPECT_EQ(inv.GetItemDataText(), "|||");
}

TEST_F(Inventory, TheInventoryTextWritesAndReadsEverySlot) {
  CollectorRef rifle = inv.AddItemByItemData(Rifle(), 1, 30, 0);
  inv.AddItemByItemData(Ammo(), 25, -1, -1);
  const std::string text = "KT0,KT1,|1,25,|30,-1,|0,-1,";
  EXPECT_EQ(inv.GetItemDataText(), text);

  CharacterInventory& other = Character();
  other.SetItemsFromText(text);
  EXPECT_EQ(other.GetItemDataText(), text);
  EXPECT_EQ(other.Items[0]->Shortcut, 0);
  EXPECT_EQ(other.Items[0]->NumTag, 30);

  // Adding from a text merges, skips the quick slots and ignores the slot limit.
  other.Limited = true;
  other.LimitedSlot = 2;
  // KT1 grows from 25 to 30 in its old slot; KT3 and KT4 get new ones although the limit is 2. The
  // fourth section, 7, 8, 9, is not used, so incoming items cannot take over quick slots.
  other.AddItemFromText("KT1,KT3,KT4,|5,2,1,|-1,-1,-1,|7,8,9,");
  EXPECT_EQ(other.GetItemDataText(), "KT0,KT1,KT3,KT4,|1,30,2,1,|30,-1,-1,-1,|0,-1,-1,-1,");
  other.AddItemFromText("KT1,|5,");
  EXPECT_EQ(other.GetItemNum(Ammo()), 30) << "fewer than three sections: nothing";
}

TEST_F(Inventory, TextsLoseOnlyTheEntriesTheyCannotRead) {
  // Five columns go in. The empty id still uses up its column, so KT3 in the last one gets count 2
  // and quick slot 4; dropping the blank before matching would shift the numbers. The warning
  // counts KT99 alone.
  inv.SetItemsFromText("KT0,KT99,,KT1,KT3,|1,5,0,x,2,|30,-1,-1,-1,-1,|0,1,2,3,4,");
  // KT99 is unknown, the empty id is skipped, KT1's count does not parse (reads 0: no units).
  EXPECT_EQ(inv.GetItemDataText(), "KT0,KT3,|1,2,|30,-1,|0,4,");
  EXPECT_TRUE(log.Contains(LogLevel::Warning, "1 slot(s) of an inventory text name items"));

  // Number sections shorter than the ids: slots without a count are left out; a missing
  // auxiliary number or quick slot reads as none.
  inv.SetItemsFromText("KT0,KT1,KT3,|1,4,|30,|");
  EXPECT_EQ(inv.GetItemDataText(), "KT0,KT1,|1,4,|30,-1,|-1,-1,");
  EXPECT_TRUE(log.Contains(LogLevel::Warning, "1 slot(s) of an inventory text have no count"));
}

TEST_F(Inventory, StarterItemsTakeQuickSlotsInOrderAndArmTheFirstWeapon) {
  inv.StarterItems = {{TemplateRef{"Ammo"}, 30},
                      {TemplateRef{}, 5},
                      {TemplateRef{"Rifle"}, 1},
                      {TemplateRef{"Pistol"}, 1}};
  inv.AddItemByItemData(Helmet(), 1, -1, -1);
  // The helmet is cleared first. The entry without a template is passed over and uses no quick
  // slot, so the rifle gets 1 and the pistol 2.
  inv.SetupStarterItem();
  EXPECT_THAT(Ids(), ElementsAre("KT1", "KT0", "KT2")) << "what was there is gone";
  std::vector<int> shortcuts;
  for (auto& s : inv.Items) shortcuts.push_back(s->Shortcut);
  EXPECT_THAT(shortcuts, ElementsAre(0, 1, 2));
  // The rifle is holstered on GunA, in hand, and shown in first person.
  CollectorRef rifle = inv.Items[1];
  EXPECT_TRUE(rifle->InUse);
  EXPECT_EQ(rifle->EquipIndex, 3);
  EXPECT_EQ(Sticker(inv, 0).ItemIndex, 0);
  ASSERT_TRUE(inv.FPSEquipment);
  EXPECT_EQ(inv.FPSEquipment->ItemID, "KT0");
  EXPECT_EQ(inv.collectorAttachedTemp, rifle);
  EXPECT_TRUE(Sticker(inv, 2).IsEmpty()) << "the helmet went with RemoveAllItem";
  EXPECT_TRUE(Sticker(inv, 5).IsEmpty()) << "the pistol only auto-toggles";
  // Only the hand shows the rifle: its holster is hidden while the rifle is in use and is written
  // as -1.
  EXPECT_EQ(inv.GenStickerTextData(), "0,-1,-1,-1,-1,-1,");
}

TEST_F(Inventory, ACharacterStartingWithStarterItemsPublishesItsStickers) {
  library->AddScene("soldier", Json(R"({"objects": [{"template": "Character", "name": "Soldier",
      "overrides": [{"component": "CharacterInventory", "fields": {"EquipStarter": true,
        "StarterItems": [{"item": "Helmet"}, {"item": "Rifle"}, {"item": "Ammo", "Num": 60}]}}]}]})"));
  // Only the template's description is used here: the soldier comes over the network.
  library->AddTemplate("Soldier", library->Scene("soldier")->root.Find("objects")->Items()[0]);
  GameObject* soldier = Net().Instantiate("Soldier", {}, QuatIdentity);
  auto& s = *soldier->GetComponent<CharacterInventory>();
  EXPECT_FALSE(s.IsReady);
  // The inventory is not ready straight after spawning; the starter items are given and the
  // stickers published by the end of the first step.
  Step();
  EXPECT_TRUE(s.IsReady);
  // The rifle in hand keeps its rounds in its slot's tag.
  EXPECT_EQ(s.GetItemDataText(), "KT4,KT0,KT1,|1,1,60,|-1,30,-1,|0,1,2,");
  EXPECT_EQ(s.GenStickerTextData(), "0,-1,4,-1,-1,-1,") << "helmet worn, rifle in hand";
  EXPECT_EQ(s.StickerTextData(), s.GenStickerTextData()) << "published to the master (here)";

  // Dropping the holstered weapon in hand takes its first-person view along.
  EXPECT_TRUE(s.DropItemByCollector(s.Items[1], 1));
  EXPECT_TRUE(s.FPSObject->IsEmpty());
  // A medkit in hand has no holster: its view stays until someone asks whether it still exists.
  CollectorRef medkit = s.AddItemByItemData(Medkit(), 1, -1, -1);
  s.ToggleUseEquipped(medkit);
  s.RemoveItem(Medkit(), 1);
  EXPECT_FALSE(s.FPSObject->IsEmpty());
  // This reads like a question but also acts: finding the held slot gone, it empties the
  // first-person view.
  s.IsPrimaryCollectorStillExist();
  EXPECT_TRUE(s.FPSObject->IsEmpty());
}

TEST_F(Inventory, TwoHolstersFillInOrderAndAThirdRifleReplacesTheSecond) {
  CollectorRef a = inv.AddItemByItemData(Rifle(), 1, -1, -1);
  CollectorRef b = inv.AddItemByItemData(Rifle(), 1, -1, -1);
  EXPECT_EQ(a->EquipIndex, 3);
  EXPECT_EQ(b->EquipIndex, 4);
  // Matching holsters are filled from the lowest number up. With 3 and 4 taken, the newcomer goes
  // to 4, where the earlier model must be removed or two would hang on one sticker.
  CollectorRef c = inv.AddItemByItemData(Rifle(), 1, -1, -1);
  EXPECT_EQ(c->EquipIndex, 4);
  EXPECT_EQ(b->EquipIndex, -1) << "the replaced rifle is no longer attached";
  EXPECT_EQ(a->EquipIndex, 3);
  EXPECT_EQ(Sticker(inv, 4).Attached().size(), 1u);
  EXPECT_EQ(Sticker(inv, 4).itemCollector, c);
  EXPECT_EQ(inv.GenStickerTextData(), "-1,-1,-1,0,0,-1,");
  EXPECT_EQ(inv.GetItemCollectorByEquipIndex(4), c);
}

TEST_F(Inventory, TheHolsteredCopyOfTheItemInHandIsHidden) {
  CollectorRef rifle = inv.AddItemByItemData(Rifle(), 1, 17, -1);
  auto* probe = inv.gameObject().GetComponent<CharacterProbe>();
  probe->usingTypes.clear();
  inv.ToggleUseEquipped(rifle);
  EXPECT_FALSE(Sticker(inv, 3).IsVisible);
  ASSERT_FALSE(Sticker(inv, 3).IsEmpty());
  auto* holstered = Sticker(inv, 3).Attached()[0]->GetComponentInChildren<ModelRenderer>(true);
  // The holster keeps its model and only stops drawing it, so showing it again later needs no new
  // instance.
  EXPECT_FALSE(holstered->Enabled());
  EXPECT_TRUE(Sticker(inv, 0).Attached()[0]->GetComponentInChildren<ModelRenderer>()->Enabled());
  EXPECT_EQ(inv.GenStickerTextData(), "0,-1,-1,-1,-1,-1,");
  EXPECT_THAT(probe->usingTypes, ElementsAre(3)) << "the hand view announces the rifle's type";
  ASSERT_TRUE(inv.TDEquipment);
  auto* weapon = dynamic_cast<FPSWeaponEquipment*>(inv.FPSEquipment.Get());
  ASSERT_NE(weapon, nullptr);
  EXPECT_EQ(weapon->Ammo, 17) << "the weapon starts with the rounds its slot stored";
  EXPECT_EQ(weapon->CollectorSlot, rifle);
  EXPECT_EQ(inv.previousPrimaryItem, rifle);

  // A medkit in hand: the rifle's holster shows again; the medkit is not remembered.
  CollectorRef medkit = inv.AddItemByItemData(Medkit(), 2, -1, -1);
  inv.ToggleUseEquipped(medkit);
  EXPECT_TRUE(Sticker(inv, 3).IsVisible);
  EXPECT_TRUE(holstered->Enabled());
  EXPECT_EQ(inv.GenStickerTextData(), "3,-1,-1,0,-1,-1,");
  EXPECT_EQ(inv.previousPrimaryItem, rifle);
  inv.EquipPreviousPrimary();
  EXPECT_TRUE(rifle->InUse);
  EXPECT_FALSE(medkit->InUse);
  EXPECT_EQ(inv.GetCollectorFPSindex(), 0);
}

TEST_F(Inventory, ReceivedStickerTextIgnoresWhatItCannotUse) {
  // Ten elements for six stickers: the last four have no sticker and are dropped, and x leaves
  // sticker 4 as it was. Sticker 3 shows its rifle even with one in hand, because here the text
  // decides what is visible.
  inv.onReceivedStickers("0,-1,4,0,x,2,0,0,0,7,");
  EXPECT_EQ(Sticker(inv, 0).ItemIndex, 0);
  EXPECT_EQ(Sticker(inv, 2).ItemIndex, 4);
  EXPECT_FALSE(Sticker(inv, 2).IsEmpty());
  EXPECT_EQ(Sticker(inv, 3).ItemIndex, 0);
  EXPECT_TRUE(Sticker(inv, 4).IsEmpty()) << "an element that does not parse";
  EXPECT_EQ(Sticker(inv, 5).ItemIndex, 2);
  EXPECT_EQ(inv.GenStickerTextData(), "0,-1,4,0,-1,2,");
  GameObject* holstered = Sticker(inv, 3).Attached().at(0);

  // -1 clears; a value naming no entry leaves the sticker alone; the same value keeps the
  // instance it already shows.
  inv.onReceivedStickers("-1,,99,0,");
  EXPECT_TRUE(Sticker(inv, 0).IsEmpty());
  EXPECT_EQ(Sticker(inv, 2).ItemIndex, 4);
  EXPECT_EQ(Sticker(inv, 3).Attached().at(0), holstered);
  inv.onReceivedStickers("");
  // Stickers 4 and 5 had no element in the shorter text, and an empty text has none at all, so the
  // pistol is still on 5.
  EXPECT_EQ(inv.GenStickerTextData(), "-1,-1,4,0,-1,2,");
}

TEST_F(Inventory, AddressedAttachAndSwap) {
  CollectorRef rifle = inv.AddItemByItemData(Rifle(), 1, -1, -1);
  CollectorRef pistol = inv.AddItemByItemData(Pistol(), 1, -1, -1);
  EXPECT_EQ(pistol->EquipIndex, -1) << "AddItemByItemData attaches AutoEquip items only";
  EXPECT_FALSE(inv.EquipItemToStickerByCollector(pistol, std::string("A")))
      << "no SecondaryGun sticker is tagged A";
  // A tag picks one holster among those of the right type. The rifle moves from 3 to 4, so 3 has
  // to be cleared or one slot would show two models.
  EXPECT_TRUE(inv.EquipItemToStickerByCollector(rifle, std::string("B")));
  EXPECT_EQ(rifle->EquipIndex, 4);
  EXPECT_TRUE(Sticker(inv, 3).IsEmpty()) << "moving the rifle leaves no copy behind";
  EXPECT_FALSE(inv.EquipItemToStickerByCollector(pistol, &Sticker(inv, 3)));
  EXPECT_TRUE(inv.EquipItemToStickerByCollector(pistol, &Sticker(inv, 5)));

  // Swapping with an empty sticker is a move. The next swap would put the rifle on the pistol's
  // place, so it is refused whole and neither item changes.
  inv.SwapEquppedSticker(&Sticker(inv, 4), &Sticker(inv, 3));
  EXPECT_EQ(rifle->EquipIndex, 3);
  EXPECT_TRUE(Sticker(inv, 4).IsEmpty());
  EXPECT_EQ(inv.GenStickerTextData(), "-1,-1,-1,0,-1,2,");
  inv.SwapEquppedSticker(&Sticker(inv, 3), &Sticker(inv, 5));
  EXPECT_EQ(inv.GenStickerTextData(), "-1,-1,-1,0,-1,2,") << "a rifle does not fit a pistol's";

  inv.UnEquipItem(rifle);
  EXPECT_EQ(rifle->EquipIndex, -1);
  EXPECT_TRUE(Sticker(inv, 3).IsEmpty());
  // A second pistol is added and takes sticker 5 from the first, unlike the add by item data
  // above, which left the pistol unattached.
  CollectorRef byIndex = inv.AddItemByIndex(2, 1, -1);
  EXPECT_EQ(byIndex->EquipIndex, 5) << "the by-index add honours AutoToggle";
  EXPECT_EQ(pistol->EquipIndex, -1);
}

TEST_F(Inventory, TheUniqueItemRuleDropsTheOldOne) {
  CollectorRef worn = inv.AddItemByItemData(Helmet(), 1, -1, -1);
  ASSERT_EQ(worn->EquipIndex, 2);
  EXPECT_TRUE(inv.DropItemBySameEquipType(Helmet()));
  EXPECT_TRUE(log.Contains("Drop from slot Helmet"));
  EXPECT_TRUE(inv.Items.empty());
  EXPECT_THAT(Dropped(), ElementsAre("KT4 x1 tag-1"));
  EXPECT_FALSE(inv.DropItemBySameEquipType(Helmet())) << "nothing left of that type";

  // A helmet that is not worn goes first.
  CollectorRef a = inv.AddItemByItemData(Helmet(), 1, -1, -1);
  // Despite its name this helmet is worn: it pushed the first one off the head. The drop must
  // therefore take a, which is on no sticker, and leave this one.
  CollectorRef loose = inv.AddItemByItemData(Helmet(), 1, -1, -1);
  ASSERT_EQ(loose->EquipIndex, 2);  // the newer one took the only Head sticker
  ASSERT_EQ(a->EquipIndex, -1);
  EXPECT_TRUE(inv.DropItemBySameEquipType(Helmet()));
  EXPECT_TRUE(log.Contains("Drop from inventory Helmet"));
  ASSERT_EQ(inv.Items.size(), 1u);
  EXPECT_EQ(inv.Items[0], loose);
  EXPECT_FALSE(inv.DropItemBySameEquipType(Ammo())) << "no equipment";
}

TEST_F(Inventory, DroppingSpawnsOnlyTheUnitsThatWereThere) {
  inv.gameObject().SetPosition({2, 0, 3});
  inv.AddItemByItemData(Ammo(), 4, 9, -1);
  // Ten are requested but the slot holds 4, and the world gets those 4 with tag 9. Spawning the
  // requested number would create ammunition out of nothing.
  EXPECT_TRUE(inv.DropItemByCollector(inv.Items[0], 10));
  EXPECT_TRUE(inv.Items.empty());
  ASSERT_THAT(Dropped(), ElementsAre("KT1 x4 tag9"));
  EXPECT_EQ(world.FindGameObjectsWithTag("Item")[0]->Position(), Vec3(2, 0, 3));
  EXPECT_FALSE(inv.DropItem(Ammo(), 1, -1));
  CollectorRef rifle = inv.AddItemByItemData(Rifle(), 1, 22, -1);
  EXPECT_TRUE(inv.DropItemBySticker(&Sticker(inv, 3)));
  EXPECT_FALSE(inv.DropItemBySticker(&Sticker(inv, 3)));
  EXPECT_EQ(Dropped().back(), "KT0 x1 tag22");
}

TEST_F(Inventory, QuickSlotsAndSlotMoves) {
  CollectorRef a = inv.AddItemByItemData(Ammo(), 4, -1, 0);
  CollectorRef m = inv.AddItemByItemData(Medkit(), 1, -1, 1);
  int before = inv.UpdateCount();
  inv.SwarpShortcut(*a, *m);
  EXPECT_EQ(a->Shortcut, 1);
  EXPECT_EQ(m->Shortcut, 0);
  EXPECT_GT(inv.UpdateCount(), before) << "the master's counter moves";
  // Despite the name, this gives quick slot 0 to a and takes it from the medkit, so the two do not
  // share a number.
  inv.DeleteShortcut(*a, 0);
  EXPECT_EQ(a->Shortcut, 0);
  EXPECT_EQ(m->Shortcut, -1);
  EXPECT_EQ(inv.GetItemCollectorByShortCutIndex(0), a);
  // Exchanges the contents, quick slots included, while both slot objects keep their place: a now
  // names the medkit and m the ammunition. References held elsewhere therefore see a different
  // item.
  inv.SwarpCollector(*a, *m);
  EXPECT_EQ(a->Item.Get(), Medkit());
  EXPECT_EQ(m->Num, 4);
  EXPECT_EQ(m->Shortcut, 0);
  ItemCollector rifle;
  rifle.Item = Rifle();
  rifle.Num = 1;
  inv.PutCollector(rifle, 2);
  inv.PutCollector(rifle, -1);
  EXPECT_EQ(inv.GetItemDataText(), "KT3,KT1,|1,4,|-1,-1,|-1,0,") << "outside the list: nothing";
  inv.PutCollector(rifle, 0);
  EXPECT_EQ(inv.GetItemDataText(), "KT0,KT1,|1,4,|-1,-1,|-1,0,");
  EXPECT_EQ(inv.Items[0]->ItemIndex, 0);
}

TEST_F(Inventory, WorldItemsAroundAreListedAndPickedUp) {
  GameObject* near = Net().InstantiateRoomObject("Ammo", {1, 0, 1}, QuatIdentity);
  near->SendMessage("SetupDrop", 3, 15);
  Net().InstantiateRoomObject("Rifle", {8, 0, 0}, QuatIdentity);
  world.CreateObject("Crate")->tag = "Item";  // tagged, but no item on it
  // The ammunition is about 1.4 away, inside the radius of 5, and the rifle at 8 is outside. The
  // crate has the tag but no ItemData, so the search must check for the component before using it.
  std::vector<ItemCollector> around = inv.GetAllItemAround(5);
  ASSERT_EQ(around.size(), 1u);
  EXPECT_EQ(around[0].Item.Get(), near->GetComponent<ItemData>());
  EXPECT_EQ(around[0].Num, 15);
  EXPECT_EQ(around[0].NumTag, 3);
  EXPECT_EQ(around[0].ItemIndex, 1);
  inv.PickUpAllAround(5);
  EXPECT_THAT(inv.gameObject().GetComponent<CharacterProbe>()->picked, ElementsAre("KT1"));
}

TEST_F(Inventory, BareHandsFillAnEmptyView) {
  inv.DefaultHand = TemplateRef{"Hands"};
  Step();
  ASSERT_TRUE(inv.FPSEquipment);
  EXPECT_EQ(inv.FPSEquipment->gameObject().name, "Hands");
  // IsFreeHanded means that the view is empty. Showing the bare hands counts as holding something,
  // so below it is true after RemoveAllItem, before the next step brings the hands back.
  EXPECT_FALSE(inv.IsFreeHanded());
  inv.ToggleUseEquipped(inv.AddItemByItemData(Rifle(), 1, -1, -1));
  Step();
  EXPECT_EQ(inv.FPSEquipment->gameObject().name, "RifleFPS");
  EXPECT_EQ(inv.FPSObject->Attached().size(), 1u);

  inv.RemoveAllItem();
  EXPECT_TRUE(inv.IsFreeHanded());
  EXPECT_EQ(inv.GenStickerTextData(), "-1,-1,-1,-1,-1,-1,");
  Step();
  EXPECT_EQ(inv.FPSEquipment->gameObject().name, "Hands");
}

TEST_F(Inventory, TradeRequestsNeedAnOpenLink) {
  GameObject* boxObject = Net().InstantiateRoomObject("Character", {}, QuatIdentity);
  auto& box = *boxObject->GetComponent<CharacterInventory>();
  // What is offered must be held: the master checks its own copy of the sender's inventory.
  inv.AddItemByItemData(Ammo(), 8, -1, -1);
  inv.AddItemByItemData(Medkit(), 3, -1, -1);
  ItemCollector ammo;
  ammo.Item = Ammo();
  ammo.Num = 6;
  // The request is refused although all 6 are held, because neither side has the other as
  // PeerTrade yet.
  inv.AddItemByCollectorSync(ammo);
  EXPECT_TRUE(box.Items.empty());
  EXPECT_TRUE(log.Contains(LogLevel::Warning,
                           "CmdAddItemSync on Character from player 1 refused: no trade is open."));

  inv.PeerTrade = &box;
  box.PeerTrade = &inv;
  inv.AddItemByCollectorSync(ammo);
  // The explicit 2 replaces the record's count of 6, so the box ends with 6 + 2 = 8 in one slot.
  inv.AddItemByCollectorSync(ammo, 2, 5);
  ASSERT_EQ(box.Items.size(), 1u);
  EXPECT_EQ(box.Items[0]->Num, 8);
  ItemCollector medkit;
  medkit.Item = Medkit();
  medkit.Num = 3;
  inv.PutCollectorSync(medkit, 0);
  EXPECT_EQ(box.GetItemDataText(), "KT3,|3,|-1,|-1,");
  inv.RemoveItemByCollectorSync(*box.Items[0], 1);
  EXPECT_EQ(box.Items[0]->Num, 2);
  inv.RemoveItemByCollectorSync(ammo, 1);  // not one of the box's slots: index -1
  EXPECT_EQ(box.Items[0]->Num, 2);
  // The sender's own peer moves its own slots (here: the master's own, in the same copy).
  EXPECT_EQ(inv.GetItemNum(Ammo()), 8) << "the trade requests act on the other inventory only";
}

// --- the text format by itself ---

TEST(InventoryText, ReadsAndWritesTheFourSections) {
  std::vector<InventoryTextSlot> slots = {{"KT3", 1, 30, 0}, {"KT7", 25, -1, -1}};
  EXPECT_EQ(WriteInventoryText(slots), "KT3,KT7,|1,25,|30,-1,|0,-1,");
  EXPECT_EQ(WriteInventoryText({}), "|||");
  auto read = ReadInventoryText("KT3,KT7,|1,25,|30,-1,|0,-1,", 4);
  ASSERT_TRUE(read);
  EXPECT_EQ(read->slots, slots);

  struct Case {
    const char* text;
    int sections;
    bool usable;
    std::size_t slots;
    int withoutCount;
  };
  // The section count is a minimum: || is enough for 3 but not for 4, and a fifth section is
  // ignored. Trailing commas are optional. A,B,C with one count yields one slot and two reported
  // as lacking a count, while an empty id is dropped without being reported.
  for (Case k : {Case{"", 4, false, 0, 0}, Case{"||", 4, false, 0, 0}, Case{"||", 3, true, 0, 0},
                 Case{"|||", 4, true, 0, 0}, Case{"A,|1,|2,|3,|extra", 4, true, 1, 0},
                 Case{"A,B,C,|1,|", 3, true, 1, 2}, Case{"A,,B,|1,2,3,|||", 4, true, 2, 0},
                 Case{"A|1|2|3", 4, true, 1, 0}, Case{",,,|,,,|,,,|,,,", 4, true, 0, 0}}) {
    auto r = ReadInventoryText(k.text, k.sections);
    ASSERT_EQ(bool(r), k.usable) << k.text;
    if (!r) continue;
    EXPECT_EQ(r->slots.size(), k.slots) << k.text;
    EXPECT_EQ(r->slotsWithoutCount, k.withoutCount) << k.text;
  }
  auto odd = ReadInventoryText("A,B,|-3,+4,|x,,|99999999999,7,", 4);
  ASSERT_EQ(odd->slots.size(), 2u);
  // Elements that are present but unreadable become 0, not the -1 of absent ones: x, the empty
  // tag, +4 with its sign, and 99999999999, which is too large for a 32-bit int. A negative count
  // is read as it stands.
  EXPECT_EQ(odd->slots[0], (InventoryTextSlot{"A", -3, 0, 0}));
  EXPECT_EQ(odd->slots[1], (InventoryTextSlot{"B", 0, 0, 7}));
}

}  // namespace
}  // namespace kelto::testing
