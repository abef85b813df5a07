// The third-person toggle: replaying a use sets its part to the view's IsActive, whatever the
// part showed before, and a view without a part only plays its sound.
#include <gtest/gtest.h>

#include "platform/engine/content.h"
#include "platform/engine/game_object.h"
#include "platform/engine/world.h"
#include "weapons/item_toggle_equipment.h"
#include "weapons/register.h"

namespace kelto::testing {
namespace {

TEST(ItemToggle, AnActionShowsThePartExactlyWhenTheViewIsActive) {
  RegisterWeaponTypes();
  World world(std::make_shared<ContentLibrary>());
  World::Scope scope(world);
  GameObject* light = world.CreateObject("Light");
  auto* view = light->AddComponent<ItemToggleEquipment>();
  GameObject* beam = world.CreateObject("Beam");
  beam->SetParent(light);
  view->ItemToggle = beam;
  world.Frame(1.0f / 60);
  for (bool active : {true, true, false, true}) {
    SCOPED_TRACE(active);
    view->IsActive = active;
    view->Action({0, 0, 1}, 1, 0, 0);
    EXPECT_EQ(beam->ActiveSelf(), active);
  }
  view->ItemToggle = Handle<GameObject>();
  view->Action({0, 0, 1}, 1, 0, 0);  // nothing to switch: only the (absent) sound
  EXPECT_TRUE(beam->ActiveSelf());
}

}  // namespace
}  // namespace kelto::testing
