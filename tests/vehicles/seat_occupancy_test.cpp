// The seat occupancy text: what the master writes and what every peer reads.
#include "vehicles/seat_occupancy.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace kelto {
namespace {

using ::testing::ElementsAre;
using ::testing::Optional;

TEST(SeatOccupancy, EachSeatIsItsIdFollowedByAComma) {
  EXPECT_EQ(FormatSeatOccupancy({1001, -1}), "1001,-1,");
  EXPECT_EQ(FormatSeatOccupancy({-1}), "-1,");
  EXPECT_EQ(FormatSeatOccupancy({}), "");
}

TEST(SeatOccupancy, ReadersApplyTheFirstPartsAndIgnoreTextsTheyCannotUse) {
  EXPECT_THAT(ParseSeatOccupancy("1001,-1,", 2), Optional(ElementsAre(1001, -1)));
  EXPECT_THAT(ParseSeatOccupancy("1001,-1", 2), Optional(ElementsAre(1001, -1)));
  EXPECT_THAT(ParseSeatOccupancy("7,8,9,", 2), Optional(ElementsAre(7, 8)));
  struct Case {
    const char* text;
    std::size_t seats;
  };
  for (const Case& c : {Case{"", 1}, Case{"1001,", 2}, Case{"x,-1,", 2}, Case{",,", 2},
                        Case{"12a,", 1}, Case{"99999999999,", 1}})
    EXPECT_EQ(ParseSeatOccupancy(c.text, c.seats), std::nullopt) << c.text;
}

}  // namespace
}  // namespace kelto
