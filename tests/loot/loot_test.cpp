// The loot rules on one offline world: the crate opens once, loot boxes roll, spawners keep
// their counts over simulated minutes, and dying characters leave what they held.
#include <algorithm>
#include <set>

#include "loot/air_drop.h"
#include "loot/character_item_droper.h"
#include "loot/item_drop_after_dead.h"
#include "loot/item_spawner.h"
#include "loot/loot_fixture.h"
#include "loot/loot_placement.h"
#include "loot/objects_spawner.h"
#include "loot/treasure_box.h"
#include "platform/net/network_view.h"
#include "platform/physics/collider.h"

namespace kelto::testing {
namespace {

// A multiset keeps repeated names, so three separate Ammo items compare as three entries, and the
// order in which the world lists its items does not matter.
std::multiset<std::string> NamesOf(const std::vector<ItemData*>& items) {
  std::multiset<std::string> names;
  for (ItemData* item : items) names.insert(item->ItemName);
  return names;
}

// --- the supply crate ---

TEST_F(LootTest, CrateReachedByTwoPlayersAtOnceOpensOnce) {
  auto* crate = Net().InstantiateRoomObject("Crate", {10, 0.5f, 10}, QuatIdentity);
  Step(8);  // settles on the ground; nobody near yet
  AirDrop& drop = *crate->GetComponent<AirDrop>();
  EXPECT_FALSE(drop.unpackaged);
  EXPECT_TRUE(Items().empty());

  // Both players stand one unit from the crate and are placed before the next step, so neither
  // arrives first. Three items instead of six then show that two simultaneous visitors cause one
  // release.
  Player({11, 0, 10});
  Player({10, 0, 11});
  Step(8);
  EXPECT_TRUE(drop.unpackaged);
  EXPECT_EQ(NamesOf(Items()), (std::multiset<std::string>{"Ammo", "Ammo", "Ammo"}));
  Step(8);
  EXPECT_EQ(Items().size(), 3u);  // it stays open and releases nothing more
  for (ItemData* item : Items()) EXPECT_EQ(item->Quantity(), 5);  // the catalogue's quantity
}

TEST_F(LootTest, CrateWithoutItemListReleasesCatalogueItems) {
  auto* crate = Net().InstantiateRoomObject("Crate", {10, 0.5f, 10}, QuatIdentity);
  AirDrop& drop = *crate->GetComponent<AirDrop>();
  // The template's own list is emptied before the first step, so what the crate releases must come
  // from the catalogue.
  drop.Item.clear();
  // Thirty picks make it very unlikely that one of the three names is missing by chance. With an
  // even draw, a given name would be absent with probability (2/3)^30, about five in a million.
  drop.ItemNum = 30;
  Player({10, 0, 10});
  Step(8);
  std::multiset<std::string> names = NamesOf(Items());
  EXPECT_EQ(names.size(), 30u);
  for (const char* name : {"Rifle", "Ammo", "Medkit"}) EXPECT_GT(names.count(name), 0u) << name;
}

TEST_F(LootTest, ParachuteSlowsTheFallUntilTheCrateLands) {
  auto* slowed = Net().InstantiateRoomObject("Crate", {-20, 30, 0}, QuatIdentity);
  auto* free = Net().InstantiateRoomObject("Crate", {20, 30, 0}, QuatIdentity);
  free->GetComponent<AirDrop>()->FloatForce = 0;
  // The heights are compared after a few steps because both crates must still be in the air. Once
  // landed they rest at the same height and the difference is gone.
  Step(4);
  EXPECT_GT(slowed->Position().y, free->Position().y);
  EXPECT_TRUE(slowed->GetComponent<AirDrop>()->ParachuteShown());
  // This is long enough for the slowed crate too. Both end at height 0.5 with the parachute off,
  // so a FloatForce of 0 changes the speed of the fall but not the landing.
  Step(80);
  for (GameObject* crate : {slowed, free}) {
    EXPECT_NEAR(crate->Position().y, 0.5f, 0.1f);
    EXPECT_FALSE(crate->GetComponent<AirDrop>()->ParachuteShown());
  }
}

// --- loot boxes and the loot roll ---

struct RollCase {
  float rate;
  int roll;
  bool drops;
};

class LootRoll : public ::testing::TestWithParam<RollCase> {};

TEST_P(LootRoll, DropsFromThresholdOfRate) {
  EXPECT_EQ(LootRollDrops(GetParam().roll, GetParam().rate), GetParam().drops);
}

// The cases pin both sides of each threshold: high rolls drop, and a higher rate lowers the roll
// needed. They fit a limit of 99 * (1 - rate), which is 0 for rate 1, 49.5 for rate 0.5 (49 fails,
// 50 drops) and 99 for rate 0, where the top roll still drops.
INSTANTIATE_TEST_SUITE_P(Rates, LootRoll,
                         ::testing::Values(RollCase{1, 0, true}, RollCase{1, 99, true},
                                           RollCase{0.5f, 49, false}, RollCase{0.5f, 50, true},
                                           RollCase{0, 98, false}, RollCase{0, 99, true}));

TEST_F(LootTest, BrokenBoxDropsOnTheGroundOrWhereNothingIsBelow) {
  struct Case {
    Vec3 box;
    Vec3 item;
  };
  // The first box has ground below, so its item lies at height 0.1 under it. The second hangs
  // where nothing is below, so its item appears one unit above the box's position, at 6 instead of
  // 5.
  for (Case c : {Case{{3, 0.5f, 4}, {3, 0.1f, 4}}, Case{{500, 5, 500}, {500, 6, 500}}}) {
    GameObject* object = Net().InstantiateRoomObject("Rock", c.box, QuatIdentity);
    auto* box = object->AddComponent<TreasureBox>();
    object->AddComponent<BoxCollider>();
    // With a single entry the dropped item is known, whichever entry the box picks.
    box->Item = {TemplateRef{"Medkit"}};
    Step();
    box->ApplyDamage(255, {0, 0, 1}, -1, 0);
    Step();
    std::vector<ItemData*> items = Items();
    ASSERT_EQ(items.size(), 1u);
    Vec3 at = items[0]->gameObject().Position();
    EXPECT_NEAR(Distance(at, c.item), 0, 1e-3f) << at.x << " " << at.y << " " << at.z;
    // The item is removed and the world stepped so that the next case again finds exactly one
    // item.
    items[0]->RemoveItem();
    Step();
  }
}

// --- item spawners ---

TEST_F(LootTest, OnceSpawnerGivesOneOnStartAndOneBatchWhenFirstApproached) {
  // The flags stay at their defaults here: one batch, released by a player coming near. The
  // repeating test below switches both off.
  auto& spawner = Place<ItemSpawner>({0, 2, 0}, {6, 1, 6});
  Step();
  EXPECT_EQ(Items().size(), 1u);
  // Five minutes is more than two of the 120-second periods the repeating spawner uses, so an
  // unchanged count shows that time alone does not release the batch.
  StepSeconds(300);  // nobody comes near
  EXPECT_EQ(Items().size(), 1u);

  GameObject& walker = Player({4, 0, 0});  // within the spawner's x scale
  Step(4);
  std::size_t afterBatch = Items().size();
  // One item was there from the start, so a total of two to four means the batch added between one
  // and three.
  EXPECT_GE(afterBatch, 2u);
  EXPECT_LE(afterBatch, 4u);
  EXPECT_TRUE(spawner.alreadySpawned);
  for (ItemData* item : Items()) {
    Vec3 at = item->gameObject().Position();
    EXPECT_FLOAT_EQ(at.y, 0.1f);  // on the ground, lifted by Offset
    // Half of the scale 6 is 3, but the accepted offsets run from -3 to 2, so the upper edge of
    // the area is not reached.
    EXPECT_TRUE(at.x >= -3 && at.x <= 2 && at.z >= -3 && at.z <= 2) << at.x << " " << at.z;
  }

  // Leaving and coming back is a second approach. It must add nothing, because alreadySpawned
  // stays set after the first batch.
  walker.SetPosition({50, 0, 0});
  Step(4);
  walker.SetPosition({1, 0, 0});
  StepSeconds(300);
  EXPECT_EQ(Items().size(), afterBatch);
}

TEST_F(LootTest, RepeatingSpawnerRefillsOnePerPeriodAfterBeingEmptied) {
  auto& spawner = Place<ItemSpawner>({0, 2, 0}, {6, 1, 6});
  spawner.SpawnJustOnce = false;
  spawner.SpawnByPlayerEnter = false;
  Step();
  EXPECT_EQ(Items().size(), 1u);
  // The extra second puts each later check just past the moment an item is due: about 121 s for
  // the second item and 241 s for the third.
  StepSeconds(121);
  EXPECT_EQ(Items().size(), 2u);
  StepSeconds(120);
  EXPECT_EQ(Items().size(), 3u);
  StepSeconds(240);
  EXPECT_EQ(Items().size(), 3u);  // full
  EXPECT_TRUE(spawner.full);

  // These 60 seconds move the emptying away from a period boundary. The clock stands near 541 s,
  // so a timer that had kept running while full would fire at 600 s, only 59 seconds later, and
  // the 119-second wait below would catch it.
  StepSeconds(60);  // full for a while, then everything is picked up
  for (ItemData* item : Items()) item->RemoveItem();
  Step();
  StepSeconds(119);
  EXPECT_TRUE(Items().empty());  // the wait started afresh when it was emptied
  // The checks at 119 and 121 seconds after the emptying enclose the 120-second period from both
  // sides.
  StepSeconds(2);
  EXPECT_EQ(Items().size(), 1u);
  StepSeconds(120);
  EXPECT_EQ(Items().size(), 2u);
  StepSeconds(120);
  EXPECT_EQ(Items().size(), 3u);
  StepSeconds(240);
  EXPECT_EQ(Items().size(), 3u);
}

TEST_F(LootTest, SpawnerOverEmptySpacePlacesItemsAtTheirPoint) {
  auto& spawner = Place<ItemSpawner>({300, 7, 300});
  spawner.Item = {TemplateRef{"Rifle"}};
  Step();
  std::vector<ItemData*> items = Items();
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0]->ItemName, "Rifle");
  // With no ground beneath, the item keeps the spawner's height of 7 and does not get the 0.1 lift
  // seen on the ground.
  EXPECT_EQ(items[0]->gameObject().Position(), Vec3(300, 7, 300));
}

TEST_F(LootTest, ObjectSpawnerKeepsAtMostObjMaxEveryPeriod) {
  auto& spawner = Place<ObjectsSpawner>({0, 3, 0});
  spawner.Obj = {TemplateRef{"Rock"}};
  spawner.ObjMax = 2;
  spawner.timeSpawn = 10;
  spawner.PlaceOnGround = false;
  // Rocks are counted in the world and not through the spawner's itemList, so the check does not
  // depend on the spawner's own bookkeeping. Objects already being destroyed are left out.
  auto rocks = [&] {
    int n = 0;
    for (NetworkView* view : world.FindObjectsOfType<NetworkView>())
      n += view->TemplateName() == "Rock" && !view->gameObject().IsDestroying();
    return n;
  };
  Step();
  EXPECT_EQ(rocks(), 1);
  // Half a second past the 10-second period allows for the second rock. The 30 seconds after it
  // cover three more periods, in which ObjMax holds the count at two.
  StepSeconds(10.5f);
  EXPECT_EQ(rocks(), 2);
  StepSeconds(30);
  EXPECT_EQ(rocks(), 2);
  EXPECT_EQ(spawner.itemList.at(0)->Position(), Vec3(0, 3, 0));  // PlaceOnGround false
}

// --- death drops ---

class DeathDrop : public LootTest {
 protected:
  // A hero at (5, 0, 5) carrying a rifle holding 30 rounds, 25 ammo and 2 medkits.
  CharacterSystem& ArmedHero() {
    CharacterSystem& hero = Hero({5, 0, 5});
    CharacterInventory& inv = Inventory(hero);
    // The second and third arguments come back as the dropped item's Quantity and NumTag. Each
    // slot has its own pair, such as 2 and 7 for the medkits, so a mix-up between slots would
    // show.
    inv.AddItemByItemDataNoLimit(Item("Rifle"), 1, 30, -1);
    inv.AddItemByItemDataNoLimit(Item("Ammo"), 25, -1, -1);
    inv.AddItemByItemDataNoLimit(Item("Medkit"), 2, 7, -1);
    return hero;
  }
  static void Kill(CharacterSystem& hero) { hero.ApplyDamage(255, {0, 0, 1}, -1, 0); }
  void Die(CharacterSystem& hero) {
    // The damage must come first, because DropItem refuses while the character is alive.
    Kill(hero);
    hero.gameObject().SendMessage("DropItem");  // what the character's death hook sends
    Step();
  }
};

TEST_F(DeathDrop, SplitDropLeavesEverySlotAtTheFeet) {
  CharacterSystem& hero = ArmedHero();
  Die(hero);
  std::vector<ItemData*> items = Items();
  ASSERT_EQ(items.size(), 3u);
  // A set makes the comparison independent of the drop order. It would merge identical drops,
  // which is why the number of items is asserted first.
  std::set<std::tuple<std::string, int, int>> dropped;
  for (ItemData* item : items) {
    dropped.insert({item->ItemName, item->Quantity(), item->NumTag()});
    EXPECT_EQ(item->gameObject().Position(), Vec3(5, 0, 5));
  }
  EXPECT_EQ(dropped, (std::set<std::tuple<std::string, int, int>>{
                         {"Rifle", 1, 30}, {"Ammo", 25, -1}, {"Medkit", 2, 7}}));
}

TEST_F(DeathDrop, DropsOncePerDeathAndNeverWhileAlive) {
  CharacterSystem& hero = ArmedHero();
  auto& droper = *hero.gameObject().GetComponent<CharacterItemDroper>();
  droper.DropItem();  // alive: refused
  Step();
  EXPECT_TRUE(Items().empty());
  EXPECT_TRUE(log.Contains("the character is alive"));
  Die(hero);
  // This is the second request for the same death. The count stays at three and the refusal is
  // logged.
  droper.DropItem();
  Step();
  EXPECT_EQ(Items().size(), 3u);
  EXPECT_TRUE(log.Contains("dropped already"));
}

TEST_F(DeathDrop, BackpackGivesEverySlotToPickerBeyondSlotLimit) {
  CharacterSystem& hero = ArmedHero();
  hero.gameObject().GetComponent<CharacterItemDroper>()->DropSplit = false;
  Die(hero);
  std::vector<ItemBackpack*> bags = world.FindObjectsOfType<ItemBackpack>();
  ASSERT_EQ(bags.size(), 1u);
  EXPECT_EQ(Items().size(), 1u);  // the backpack alone

  CharacterSystem& picker = Hero({6, 0, 5});
  CharacterInventory& held = Inventory(picker);
  held.AddItemByItemData(Item("Ammo"), 3, -1, -1);  // its one slot is taken
  ASSERT_EQ(held.Items.size(), 1u);
  // The handle is taken before the pickup, since the pointers in bags cannot tell whether their
  // object still exists afterwards, while the handle can be asked.
  Handle<GameObject> bag = &bags[0]->gameObject();
  bags[0]->Pickup(&picker.gameObject());
  Step();
  // The picker had room for one slot and ends with three: its 3 ammo grow to 28 with the 25 from
  // the backpack, and the rifle and medkits get slots of their own.
  EXPECT_EQ(held.Items.size(), 3u);
  EXPECT_EQ(held.GetItemNum(Item("Ammo")), 28);  // merged into the stack it held
  EXPECT_EQ(held.GetItemNum(Item("Rifle")), 1);
  EXPECT_EQ(held.GetItemNum(Item("Medkit")), 2);
  EXPECT_FALSE(bag.Get()) << "the backpack left the world";
}

TEST_F(LootTest, AfterDeathLootFallsToGroundBelowUnitScaleObject) {
  GameObject* bystander = world.CreateObject("Bystander");  // stands right below it
  bystander->layer = 8;                                     // "Character"
  bystander->SetPosition({2, 1, 3});
  bystander->AddComponent<BoxCollider>();
  auto& loot = Place<ItemDropAfterDead>({2, 4, 3});
  loot.Item = {TemplateRef{"Medkit"}, TemplateRef{"Ammo"}};
  loot.DropNum = {4};  // shorter than Item: every entry drops one unit
  Step();
  // The first step rewrites the mismatched list as a whole. The 4 is not kept for the first entry
  // either, so {4} becomes {1, 1}.
  EXPECT_EQ(loot.DropNum, (std::vector<int>{1, 1}));
  loot.DropItem();
  Step();
  std::vector<ItemData*> items = Items();
  // Two entries are listed but one drop yields one item. Which entry it was is left open, so the
  // name is not checked.
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0]->Quantity(), 1);
  EXPECT_EQ(items[0]->gameObject().Position(), Vec3(2, 0.1f, 3));  // past the bystander
}

}  // namespace
}  // namespace kelto::testing
