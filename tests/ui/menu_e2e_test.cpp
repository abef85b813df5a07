// Two runs of the real kelto process on one profile: a character created through the main
// menu in the first run is listed in the roster and played, with its progress, in the next.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/engine/strings.h"
#include "support/child_process.h"

namespace kelto::testing {
namespace {

TEST(MenuE2E, ACharacterCreatedInOneRunIsListedAndPlayedInTheNext) {
  std::string dir = FreshProfile(KELTO_E2E_WORK_DIR, "roster", KELTO_CONTENT_DIR);
  setenv("KELTO_LOG_LEVEL", "info", 1);  // the save and load lines are information
  auto run = [&](const char* log) {
    ChildProcess player;
    EXPECT_TRUE(player.Start({KELTO_BIN, "match", "--headless", "--offline", "--fast",
                              "--character", "Rook", "--seconds", "8"},
                             Cat(dir, "/", log)));
    EXPECT_EQ(player.Wait(60), 0) << player.Output();
    return player.Output();
  };
  auto has = [](const std::string& output, const std::string& line) {
    return output.find(line) != std::string::npos;
  };

  std::string first = run("first.log");
  EXPECT_TRUE(has(first, "[match] roster: (empty)")) << first;
  EXPECT_TRUE(has(first, "[match] created the character Rook")) << first;
  EXPECT_TRUE(has(first, "starts fresh: no saved progress")) << first;

  std::string second = run("second.log");
  EXPECT_TRUE(has(second, "[match] roster: Rook\n")) << second;
  EXPECT_TRUE(has(second, "[match] playing Rook from the roster")) << second;
  EXPECT_TRUE(has(second, "loaded its saved progress")) << second;
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace kelto::testing
