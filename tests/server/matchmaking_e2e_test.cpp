// Matchmaking with real processes on loopback: players who start at once share rooms. The
// README's two-player example ends in one room, and twenty matchmakers started within 50 ms
// fill two rooms of ten, the first ten the server hears in the first room.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "support/child_process.h"

namespace kelto::testing {
namespace {

std::string Field(const std::string& output, const std::string& key) {
  std::smatch match;
  std::regex pattern("\"" + key + "\": (\"[^\"]*\"|[0-9.]+)");
  return std::regex_search(output, match, pattern) ? match[1].str() : "";
}

class MatchmakingE2E : public ::testing::Test {
 protected:
  MatchmakingE2E() {
    dir = std::string(KELTO_E2E_WORK_DIR) + "/" + std::to_string(getpid()) + "-" +
          ::testing::UnitTest::GetInstance()->current_test_info()->name();
    std::filesystem::create_directories(dir);
    setenv("KELTO_CONTENT", KELTO_CONTENT_DIR, 1);
    setenv("KELTO_LOG_LEVEL", "info", 1);
  }
  // A server on loopback, ready when it says it listens.
  bool StartServer(int port) {
    return server.Start({KELTO_SERVER_BIN, "--port", std::to_string(port), "--bind", "127.0.0.1",
                         "--http", "0"},
                        dir + "/server.log") &&
           server.WaitForOutput("Listening on", 10);
  }
  std::string dir;
  ChildProcess server;
};

TEST_F(MatchmakingE2E, TwoPlayersStartedAtOnceMeetInOneRoom) {
  int port = 24000 + int(getpid() % 20000);
  ASSERT_TRUE(StartServer(port)) << server.Output();
  std::string address = "127.0.0.1:" + std::to_string(port);
  ChildProcess first, second;
  for (auto [player, name] : {std::pair{&first, "first"}, std::pair{&second, "second"}}) {
    // Each player keeps its preferences (user id) in a profile of its own.
    std::string home = dir + "/" + name;
    std::filesystem::create_directories(home);
    setenv("KELTO_HOME", home.c_str(), 1);
    ASSERT_TRUE(player->Start(
        {KELTO_BIN, "match", "--headless", "--server", address, "--seconds", "6", "--json"},
        dir + "/" + name + ".log"));
  }
  EXPECT_EQ(first.Wait(40), 0) << first.Output();
  EXPECT_EQ(second.Wait(40), 0) << second.Output();
  std::string a = first.Output(), b = second.Output();
  EXPECT_NE(Field(a, "room"), "\"\"") << a;
  EXPECT_EQ(Field(a, "room"), Field(b, "room")) << a << b;
  EXPECT_EQ(Field(a, "peak_players"), "2") << a;
  EXPECT_EQ(Field(b, "peak_players"), "2") << b;
}

TEST_F(MatchmakingE2E, TwentyMatchmakersStartedTogetherFillRoomsInJoinOrder) {
  int port = 25000 + int(getpid() % 20000);
  ASSERT_TRUE(StartServer(port)) << server.Output();
  constexpr int kPlayers = 20;
  std::vector<std::unique_ptr<ChildProcess>> players;
  for (int i = 0; i < kPlayers; ++i) {
    players.push_back(std::make_unique<ChildProcess>());
    ASSERT_TRUE(players.back()->Start({KELTO_CLIENT_BIN, "matchmaker", std::to_string(port)},
                                      dir + "/player" + std::to_string(i) + ".log"));
  }
  std::map<std::string, int> sizes;
  std::regex inRoom("in room (\\S+) as actor");
  for (auto& p : players) {
    EXPECT_EQ(p->Wait(30), 0) << p->Output();
    std::smatch match;
    std::string out = p->Output();
    if (std::regex_search(out, match, inRoom)) ++sizes[match[1].str()];
  }
  ASSERT_EQ(sizes.size(), 2u);
  for (auto& [room, count] : sizes) EXPECT_EQ(count, 10) << room;

  // The server's join lines, in the order it heard the players: ten into one room, then ten
  // into the next.
  std::string log = server.Output();
  std::regex joined("joined room \"([^\"]+)\"");
  std::vector<std::string> order;
  for (auto it = std::sregex_iterator(log.begin(), log.end(), joined); it != std::sregex_iterator();
       ++it)
    order.push_back((*it)[1].str());
  ASSERT_EQ(order.size(), std::size_t(kPlayers)) << log;
  for (int i = 0; i < kPlayers; ++i) EXPECT_EQ(order[i], order[i / 10 * 10]) << i;
  EXPECT_NE(order[0], order[10]);
}

}  // namespace
}  // namespace kelto::testing
