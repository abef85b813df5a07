// The set-up aid that fills a view's body parts, run on the game's own Player template: it finds
// every drawn part the template lists by hand, and adds the item stickers other than the
// first-person item view's holder, leaving out the camera rig and the name label.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "apps/kelto/register_types.h"
#include "characters/player_view.h"
#include "characters/player_view_objects_helper.h"
#include "platform/engine/content.h"
#include "platform/engine/game_object.h"
#include "platform/engine/world.h"
#include "support/captured_log.h"

namespace kelto::testing {
namespace {

std::string PathBelow(const GameObject& root, const GameObject& part) {
  std::string path = part.name;
  for (const GameObject* o = part.Parent(); o && o != &root; o = o->Parent())
    path = o->name + "/" + path;
  return path;
}

std::set<std::string> Paths(const GameObject& root, const std::vector<Handle<GameObject>>& parts) {
  std::set<std::string> paths;
  for (const auto& part : parts)
    if (const GameObject* o = part.Get()) paths.insert(PathBelow(root, *o));
  return paths;
}

TEST(PlayerViewObjects, TheHelperFindsThePlayersBodyPartsAndItsWornStickers) {
  CapturedLog log;
  RegisterAllTypes();
  std::vector<std::string> errors;
  auto library = ContentLibrary::Load(ContentLibrary::DefaultDirectory(), errors);
  ASSERT_TRUE(errors.empty()) << errors.front();
  World world(library);
  World::Scope scope(world);
  GameObject* player = world.Instantiate("Player");
  ASSERT_NE(player, nullptr);
  PlayerView& view = *player->GetComponent<PlayerView>();
  std::set<std::string> listed = Paths(*player, view.PlayerObjects);
  ASSERT_EQ(listed.size(), view.PlayerObjects.size()) << "every listed part resolves";

  player->AddComponent<PlayerViewObjectsHelper>()->SetObjects();
  std::set<std::string> found = Paths(*player, view.PlayerObjects);
  std::set<std::string> expected = listed;
  // The worn stickers, wherever they hang (the hand's on the right forearm).
  for (const char* sticker : {"Hand", "Head", "Armour", "Backpack", "PrimaryGun1", "PrimaryGun2",
                              "SecondaryGun", "Melee", "Grenade"}) {
    const GameObject* o = player->Find(std::string("Stickers/") + sticker);
    if (!o) o = player->Find(std::string("Body/Torso/Chest/RightArm/RightForearm/") + sticker);
    ASSERT_NE(o, nullptr) << sticker;
    expected.insert(PathBelow(*player, *o));
  }
  EXPECT_EQ(found, expected);
}

}  // namespace
}  // namespace kelto::testing
