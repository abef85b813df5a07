// Two runs of the real kelto match process, offline, on one profile directory: the character
// the first run saved is loaded by the second.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/engine/strings.h"
#include "platform/store/preference_store.h"
#include "support/child_process.h"

namespace kelto::testing {
namespace {

TEST(SaveE2E, ACharacterSavedInOneRunIsLoadedInTheNext) {
  std::string dir = FreshProfile(KELTO_E2E_WORK_DIR, "save", KELTO_CONTENT_DIR);
  setenv("KELTO_LOG_LEVEL", "info", 1);  // the save and load lines are information
  auto run = [&](const char* log) {
    ChildProcess player;
    EXPECT_TRUE(player.Start({KELTO_BIN, "match", "--headless", "--offline", "--fast", "--name",
                              "Ann", "--seconds", "12"},
                             Cat(dir, "/", log)));
    EXPECT_EQ(player.Wait(60), 0) << player.Output();
    return player.Output();
  };

  std::string first = run("first.log");
  EXPECT_NE(first.find("starts fresh: no saved progress"), std::string::npos) << first;
  // The first run left a record of Ann's character on the first level in the profile.
  std::string position;
  {
    PreferenceStore::OpenResult opened = PreferenceStore::Open(dir + "/preferences.db");
    ASSERT_TRUE(opened) << opened.error;
    std::string uid = opened.store->GetString("UID");
    ASSERT_FALSE(uid.empty());
    EXPECT_EQ(opened.store->GetString("PLAYERS"), uid + ",");
    std::string suffix = Cat(uid, "_Island__Ann");
    EXPECT_EQ(opened.store->GetString(Cat("LEVELNAME", suffix)), "Island");
    EXPECT_GT(opened.store->GetInt(Cat("HEALTH", suffix)), 0);
    position = opened.store->GetString(Cat("POS", suffix));
    ASSERT_FALSE(position.empty());
  }

  std::string second = run("second.log");
  EXPECT_NE(second.find(Cat("loaded its saved progress: health 100, at ", position)),
            std::string::npos)
      << second;
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace kelto::testing
