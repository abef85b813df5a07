// Matchmaking with real processes on loopback: players who start at once share rooms. The
// README's two-player example ends in one room, and twenty matchmakers started within 50 ms
// fill two rooms of ten, the first ten the server hears in the first room.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "support/child_process.h"

namespace kelto::testing {
namespace {

// The value after `"key": ` in the run's JSON summary (a quoted text keeps its quotes).
std::string Field(const std::string& output, const std::string& key) {
  std::size_t at = output.find("\"" + key + "\": ");
  if (at == std::string::npos) return "";
  at += key.size() + 4;
  std::size_t end =
      output[at] == '"' ? output.find('"', at + 1) + 1 : output.find_first_of(",}", at);
  return output.substr(at, end - at);
}

// Each text that follows `before` and ends at `after`, in order.
std::vector<std::string> Between(const std::string& text, const std::string& before,
                                 const std::string& after) {
  std::vector<std::string> found;
  for (std::size_t at = text.find(before); at != std::string::npos; at = text.find(before, at)) {
    at += before.size();
    std::size_t end = text.find(after, at);
    if (end == std::string::npos) break;
    found.push_back(text.substr(at, end - at));
  }
  return found;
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
  for (auto& p : players) {
    EXPECT_EQ(p->Wait(30), 0) << p->Output();
    for (auto& room : Between(p->Output(), "in room ", " as actor")) ++sizes[room];
  }
  ASSERT_EQ(sizes.size(), 2u);
  for (auto& [room, count] : sizes) EXPECT_EQ(count, 10) << room;

  // The server's join lines, in the order it heard the players: ten into one room, then ten
  // into the next.
  std::vector<std::string> order = Between(server.Output(), "joined room \"", "\"");
  const std::string log = server.Output();
  ASSERT_EQ(order.size(), std::size_t(kPlayers)) << log;
  for (int i = 0; i < kPlayers; ++i) EXPECT_EQ(order[i], order[i / 10 * 10]) << i;
  EXPECT_NE(order[0], order[10]);
}

}  // namespace
}  // namespace kelto::testing
