// The real kelto-server and kelto match processes on loopback: two headless players meet in one
// room through matchmaking and report the same room, level and players; an offline run needs no
// server at all; a run that cannot connect says so and fails.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>

#include "support/child_process.h"

namespace kelto::testing {
namespace {

std::string Field(const std::string& output, const std::string& key) {
  std::smatch match;
  std::regex pattern("\"" + key + "\": (\"[^\"]*\"|[0-9.]+)");
  return std::regex_search(output, match, pattern) ? match[1].str() : "";
}

class MatchE2E : public ::testing::Test {
 protected:
  MatchE2E() {
    dir = std::string(KELTO_E2E_WORK_DIR) + "/" + std::to_string(getpid()) + "-" +
          ::testing::UnitTest::GetInstance()->current_test_info()->name();
    std::filesystem::create_directories(dir);
    // Each run keeps its preferences (user id) in a profile of its own.
    setenv("KELTO_HOME", dir.c_str(), 1);
    setenv("KELTO_CONTENT", KELTO_CONTENT_DIR, 1);
  }
  std::string dir;
};

TEST_F(MatchE2E, TwoPlayersMatchmakeIntoOneRoomOnTheServer) {
  int port = 21000 + int(getpid() % 20000);
  std::string address = "127.0.0.1:" + std::to_string(port);
  ChildProcess server, first, second;
  ASSERT_TRUE(
      server.Start({KELTO_SERVER_BIN, "--port", std::to_string(port), "--bind", "127.0.0.1",
                    "--http", std::to_string(port + 1)},
                   dir + "/server.log"));
  ASSERT_TRUE(server.WaitForOutput("Listening on", 10)) << server.Output();

  ASSERT_TRUE(first.Start(
      {KELTO_BIN, "match", "--headless", "--server", address, "--seconds", "8", "--json"},
      dir + "/first.log"));
  ASSERT_TRUE(first.WaitForOutput("[match] joined room", 10)) << first.Output();
  ASSERT_TRUE(second.Start(
      {KELTO_BIN, "match", "--headless", "--server", address, "--seconds", "5", "--json"},
      dir + "/second.log"));
  EXPECT_EQ(second.Wait(30), 0) << second.Output();
  EXPECT_EQ(first.Wait(30), 0) << first.Output();
  std::string a = first.Output(), b = second.Output();
  EXPECT_NE(Field(a, "room"), "\"\"");
  EXPECT_EQ(Field(a, "room"), Field(b, "room")) << a << b;
  EXPECT_EQ(Field(a, "level"), "\"Island\"");
  EXPECT_EQ(Field(b, "level"), "\"Island\"");
  EXPECT_EQ(Field(a, "scene"), "\"island\"");
  EXPECT_EQ(Field(b, "scene"), "\"island\"");
  EXPECT_EQ(Field(a, "peak_players"), "2");
  EXPECT_EQ(Field(b, "peak_players"), "2");
  EXPECT_EQ(Field(b, "characters"), "2") << "both characters exist on the second player's peer";
}

TEST_F(MatchE2E, OfflineRunLoadsTheLevelAndCreatesTheCharacter) {
  ChildProcess run;
  ASSERT_TRUE(run.Start(
      {KELTO_BIN, "match", "--headless", "--offline", "--fast", "--seconds", "3", "--json"},
      dir + "/offline.log"));
  ASSERT_EQ(run.Wait(30), 0) << run.Output();
  std::string out = run.Output();
  EXPECT_EQ(Field(out, "scene"), "\"island\"");
  EXPECT_EQ(Field(out, "characters"), "1");
}

TEST_F(MatchE2E, ARunThatCannotConnectSaysSoAndFails) {
  ChildProcess run;
  int port = 23000 + int(getpid() % 20000);  // nobody listens here
  ASSERT_TRUE(run.Start({KELTO_BIN, "match", "--headless", "--server",
                         "127.0.0.1:" + std::to_string(port), "--seconds", "30"},
                        dir + "/refused.log"));
  EXPECT_EQ(run.Wait(30), 1);
  EXPECT_NE(run.Output().find("cannot connect to 127.0.0.1"), std::string::npos) << run.Output();
}

}  // namespace
}  // namespace kelto::testing
