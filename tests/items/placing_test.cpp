// What a placed object is and where it may go: the unique id's text, and which keys an area
// takes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "items/items_fixture.h"
#include "items/object_placing.h"
#include "items/placing_area.h"

namespace kelto::testing {
namespace {

// These tests pin down the text of a placed object's unique id, the rule by which an area accepts
// keys, and how a placeholder hands over to the real object. The first two are tables of cases
// that call the code directly, with no world. The last one steps a world from the shared fixture
// until the placeholder has been replaced.
constexpr double kEightAm1970 = 8 * 3600;  // the ids count seconds from 1970-01-01 08:00 UTC

// The id is seconds since the constant above, game time in microseconds and the random number,
// each in hexadecimal and joined by dashes. For example, 2.5 s is 2500000 microseconds, written
// 2625A0. In the last case 2^31 microseconds drop out and the remaining 1500000 give 16E360.
TEST(PlacedObjectId, ThreeHexadecimalNumbersOfClockGameTimeAndChance) {
  struct Case {
    const char* what;
    double unixSeconds, gameTime;
    int32_t random;
    const char* id;
  };
  for (const Case& c : {
           Case{"game time 2.5 s", kEightAm1970 + 1, 2.5, 0, "1-2625A0-0"},
           Case{"no leading zeros, upper case", kEightAm1970 + 255, 0.000255, 999999999,
                "FF-FF-3B9AC9FF"},
           Case{"seconds round half to even (down)", kEightAm1970 + 2.5, 0, 7, "2-0-7"},
           Case{"seconds round half to even (up)", kEightAm1970 + 3.5, 0, 7, "4-0-7"},
           Case{"a day of 2026", 1798099200.0, 1, 42, "6B2C6080-F4240-2A"},
           Case{"past 2^31 microseconds the game time counts from 0 again", kEightAm1970 + 16,
                2147.483648 + 1.5, 1, "10-16E360-1"},
       }) {
    EXPECT_EQ(ObjectPlacing::FormatUniqueID(c.unixSeconds, c.gameTime, c.random), c.id) << c.what;
  }
}

TEST(PlacingAreaKeys, AnAreaTakesAnItemThatSharesAKey) {
  using Keys = std::vector<std::string>;
  struct Case {
    const char* what;
    Keys area, item;
    bool accepted;
  };
  for (const Case& c : {
           Case{"a wall on an area of floors and walls", {"floor", "wall"}, {"wall"}, true},
           Case{"a wall on a default area", {""}, {"wall"}, false},
           Case{"a default item on a default area", {""}, {""}, true},
           Case{"keys are case-sensitive", {"Wall"}, {"wall"}, false},
           Case{"both lists empty", {}, {}, true},
           Case{"an empty area list takes nothing", {}, {"wall"}, false},
       }) {
    PlacingArea area;
    area.KeyPair = c.area;
    EXPECT_EQ(area.KeyPairChecker(c.item), c.accepted) << c.what;
  }
}

TEST_F(ItemsTest, PlaceholderCreatesItsObjectWithItsIdsAndLeaves) {
  library->AddTemplate("WallSpot", Json(R"({"name": "WallSpot", "components": [
      {"type": "ObjectSpawn", "fields": {"Item": "WallPlaced", "ItemID": "KT5",
                                         "ItemUID": "1-2-3"}}]})"));
  Quat turned = Euler(0, 90, 0);
  // A handle rather than a pointer, because the placeholder may already be destroyed after the
  // step, and a handle can still be asked.
  Handle<GameObject> spot = world.Instantiate("WallSpot", {4, 0, 2}, turned);
  Step();
  EXPECT_TRUE(!spot.Get() || spot->IsDestroying());  // gone, or leaving at the frame's end
  std::vector<ObjectPlacing*> placed = world.FindObjectsOfType<ObjectPlacing>();
  ASSERT_EQ(placed.size(), 1u);
  EXPECT_EQ(placed[0]->ItemID(), "KT5");
  EXPECT_EQ(placed[0]->ItemUID(), "1-2-3");
  EXPECT_EQ(placed[0]->gameObject().Position(), Vec3(4, 0, 2));
  // A quaternion and its negative describe the same rotation, so the dot product may be 1 or -1;
  // its absolute value accepts both.
  EXPECT_NEAR(std::abs(glm::dot(placed[0]->gameObject().Rotation(), turned)), 1, 1e-5f);
}

}  // namespace
}  // namespace kelto::testing
