/*
 * Loads the game's own content and checks that it fits the code that relies on it. Validation
 * errors about items are collected first, then the library is loaded into a world where an item
 * manager builds its entries, and last a player body is put together from the sticker template.
 * Ids come from list position, so order is part of what is checked: an item inserted in the middle
 * would shift each later id.
 */
#include <filesystem>

#include "items/items_fixture.h"
#include "platform/animation/register.h"
#include "platform/physics/register.h"
#include "platform/render/register.h"

namespace kelto::testing {
namespace {

using ::testing::ElementsAre;

// The game's own content: the default catalogue, its templates and the player's stickers.
TEST(DefaultContent, ValidatesAndBuildsTheCatalogueInOrder) {
  // Types are registered before any content is read, because templates name their components as
  // text and need the types to be known.
  RegisterCoreTypes();
  RegisterItemTypes();
  RegisterWeaponTypes();
  RegisterPhysicsTypes();
  RegisterRenderTypes();
  RegisterAnimationTypes();  // the first-person weapons play their own clips
  std::filesystem::path dir = ContentLibrary::DefaultDirectory();
  std::vector<std::string> errors;
  // Only errors that mention the catalogue or a path under items/ count here; other content
  // problems do not fail this test.
  for (auto& e : ValidateContent(dir))
    if (e.find("catalogue") != std::string::npos || e.find("items/") != std::string::npos)
      errors.push_back(e);
  EXPECT_THAT(errors, ::testing::IsEmpty());

  std::vector<std::string> loadErrors;
  auto content = ContentLibrary::Load(dir, loadErrors);
  World world(content);
  World::Scope scope(world);
  GameObject* managers = world.CreateObject("Managers");
  auto* catalogue = managers->AddComponent<ItemManager>();
  Kelto::Current().itemManager.Set(catalogue);
  ASSERT_EQ(catalogue->Count(), 30);
  const char* names[] = {
      "Assault Rifle", "Pistol",       "Shotgun",     "Sniper Rifle", "Knife",
      "Axe",           "Frag Grenade", "5.56 Rounds", "9mm Rounds",   "12 Gauge Shells",
      "Pills",         "Medkit",       "Bandage",     "Water Bottle", "Canned Food",
      "Raw Meat",      "Cooked Meat",  "Apple",       "Helmet",       "Armour Vest",
      "Backpack",      "Wood",         "Stone",       "Metal Scrap",  "Wooden Wall",
      "Wooden Floor",  "Wooden Door",  "Storage Box", "Campfire",     "Fuel Can"};
  for (int i = 0; i < 30; ++i) {
    ItemData* item = catalogue->GetItem(i);
    ASSERT_NE(item, nullptr) << i;
    EXPECT_EQ(item->ItemName, names[i]);
    EXPECT_EQ(item->ItemID, Cat("KT", i));
    EXPECT_FALSE(item->Description.empty()) << names[i];
  }
  // Every weapon's third-person view took the first-person UsingType.
  for (int i = 0; i < 6; ++i) {
    auto* weapon = dynamic_cast<FPSWeaponEquipment*>(catalogue->GetFPSitem(i));
    ASSERT_NE(weapon, nullptr) << names[i];
    EXPECT_EQ(catalogue->GetEquipment(i)->UsingType, weapon->UsingType);
  }
  EXPECT_EQ(catalogue->GetFPSitem(2)->ItemID, "KT2");
  for (int i = 24; i <= 28; ++i) EXPECT_NE(catalogue->PlacedObjectTemplate(i), nullptr) << i;

  // The player's body: ten attachment points, one first-person view holder.
  GameObject* body = world.CreateObject("Body");
  // The body stays inactive until the stickers hang below it, so the inventory wakes with its
  // attachment points in place.
  body->SetActive(false);
  body->AddComponent<CharacterInventory>();
  world.Instantiate("PlayerStickers", {}, QuatIdentity, body);
  body->SetActive(true);
  auto* inv = body->GetComponent<CharacterInventory>();
  ASSERT_EQ(inv->itemStickers.size(), 10u);
  ASSERT_TRUE(inv->FPSObject);
  std::vector<EquipType> types;
  for (auto& s : inv->itemStickers) types.push_back(s->equipType);
  // The order matters because sticker text addresses stickers by position; the two PrimaryGun
  // places are numbers 5 and 6.
  EXPECT_THAT(types, ElementsAre(EquipType::PrimaryUse, EquipType::FPSItemView, EquipType::Head,
                                 EquipType::Armor, EquipType::BackPack, EquipType::PrimaryGun,
                                 EquipType::PrimaryGun, EquipType::SecondaryGun,
                                 EquipType::MeleeWeapon, EquipType::Grenade));
}

}  // namespace
}  // namespace kelto::testing
