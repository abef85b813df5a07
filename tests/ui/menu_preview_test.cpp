// The character screen's 3D preview on the game's own content: the real player template (with
// its inventory, stickers, network view and the rest of the game in it) shown in its preset's
// colours, wearing the preview items where its inventory would attach them, and keeping
// nothing but its looks.
#include <gtest/gtest.h>

#include "apps/kelto/register_types.h"
#include "platform/animation/animator.h"
#include "platform/engine/content.h"
#include "platform/engine/scene_manager.h"
#include "platform/engine/world.h"
#include "platform/net/network_view.h"
#include "platform/render/color_swatch.h"
#include "platform/render/mesh_renderer.h"
#include "support/captured_log.h"
#include "support/level_json.h"
#include "ui/menu/character_creator_canvas.h"

namespace kelto {
namespace {

using testing::Json;

// Loads the game's own content, adds a small scene with one preset and five preview items, selects
// a character and inspects the figure that then hangs under the Spot object. ExpectOnlyLooks walks
// that figure from its root down through the children, so the worn items are checked along with
// the body. A component passes if its type is, or derives from, a mesh renderer, a colour swatch
// or an animator. The checks are non-fatal, so one run names each object that keeps something
// else.
void ExpectOnlyLooks(const GameObject& object) {
  for (const auto& component : object.Components()) {
    const ComponentType& type = component->Type();
    EXPECT_TRUE(type.IsA(MeshRenderer::StaticType()) || type.IsA(ColorSwatch::StaticType()) ||
                type.IsA(Animator::StaticType()))
        << object.name << " keeps a " << type.name;
  }
  for (const GameObject* child : object.Children()) ExpectOnlyLooks(*child);
}

TEST(MenuPreview, WearsTheItemsWhereTheInventoryWouldAndKeepsOnlyLooks) {
  RegisterAllTypes();
  std::vector<std::string> errors;
  auto library = ContentLibrary::Load(ContentLibrary::DefaultDirectory(), errors);
  ASSERT_TRUE(errors.empty()) << errors.front();
  library->AddScene("preview", Json(R"({"objects": [
    {"name": "Managers", "components": [{"type": "KeltoManager"}, {"type": "GameManager"},
      {"type": "ItemManager"},
      {"type": "CharacterManager", "fields": {"CharacterPresets": [
        {"CharacterPrefab": "Player", "Name": "Raider", "Palette": 1}]}}]},
    {"name": "Spot"},
    {"name": "Characters", "components": [{"type": "CharacterCreatorCanvas", "fields": {
      "previewSpot": "Spot", "ItemsPreview": [{"item": "Helmet"}, {"item": "ArmourVest"},
        {"item": "Backpack"}, {"item": "AssaultRifle"}, {"item": "RifleAmmo"}]}}]}]})"));
  World world(library);
  World::Scope scope(world);
  // Captured from before the scene loads, so that the warning raised while the figure is dressed
  // can be looked up at the end.
  testing::CapturedLog log;
  ASSERT_TRUE(world.Scenes().LoadSceneNow("preview"));
  world.Frame(1.0f / 60);
  world.Find("Characters")
      ->GetComponent<CharacterCreatorCanvas>()
      ->SelectCharacter({"Ann", "K1", 0});
  for (int i = 0; i < 3; ++i) world.Frame(1.0f / 60);

  GameObject* spot = world.Find("Spot");
  ASSERT_EQ(spot->ChildCount(), 1u);
  GameObject& preview = *spot->Child(0);
  struct Worn {
    const char* place;
    const char* view;
  };
  // Four of the five items have a place. Each place must hold exactly one child, the item's TPS
  // view, with at least one mesh renderer in it; an empty object of the right name would not do.
  for (Worn worn : {Worn{"Stickers/Head", "HelmetTPS"}, Worn{"Stickers/Armour", "ArmourVestTPS"},
                    Worn{"Stickers/Backpack", "BackpackTPS"},
                    Worn{"Stickers/PrimaryGun1", "AssaultRifleTPS"}}) {
    SCOPED_TRACE(worn.place);
    GameObject* place = preview.Find(worn.place);
    ASSERT_TRUE(place);
    ASSERT_EQ(place->ChildCount(), 1u);
    EXPECT_EQ(place->Child(0)->name, worn.view);
    EXPECT_FALSE(place->Child(0)->GetComponentsInChildren<MeshRenderer>(true).empty());
  }
  EXPECT_EQ(preview.Find("Stickers/PrimaryGun2")->ChildCount(), 0u) << "one rifle, one place";
  // The ammunition is in the list to be refused: it has no place on the body, and the refusal must
  // be logged while the other items are still worn.
  EXPECT_TRUE(log.Contains(LogLevel::Warning, "cannot wear \"RifleAmmo\""));

  ExpectOnlyLooks(preview);
  EXPECT_TRUE(preview.GetComponentsInChildren<NetworkView>(true).empty());
  // The expected colour comes from the figure's own swatch. The scene's preset has palette 1, so
  // the torso must wear the colour at index 1 of the first part.
  const ColorSwatch& swatch = *preview.GetComponent<ColorSwatch>();
  EXPECT_EQ(preview.Find("Body/Torso/TorsoMesh")->GetComponent<MeshRenderer>()->Color,
            swatch.Parts.at(0).Colors.at(1))
      << "the preset's palette";
}

}  // namespace
}  // namespace kelto
