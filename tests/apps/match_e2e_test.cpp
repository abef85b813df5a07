// The real kelto-server and kelto match processes on loopback: two headless players meet in one
// room through matchmaking and report the same room, level and players; an offline run needs no
// server at all; a run that cannot connect, loses its server or cannot load its level says so
// and fails; a player who joins while the master's process hangs still gets its character.
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <sstream>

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
  // Ports of this test process: eight from a block chosen by the process id, so tests running
  // side by side do not meet (the server's HTTP port is the next one).
  static int Port(int slot) { return 20000 + int(getpid() % 4000) * 8 + slot; }
  bool StartServer(ChildProcess& server, int port) {
    return server.Start({KELTO_SERVER_BIN, "--port", std::to_string(port), "--bind", "127.0.0.1",
                         "--http", std::to_string(port + 1)},
                        dir + "/server.log") &&
           server.WaitForOutput("Listening on", 10);
  }
  bool StartPlayer(ChildProcess& player, const std::string& name, int port, double seconds,
                   std::vector<std::string> more = {}) {
    std::vector<std::string> args = {KELTO_BIN,  "match",       "--headless",
                                     "--server", Address(port), "--name",
                                     name,       "--seconds",   std::to_string(seconds)};
    args.insert(args.end(), more.begin(), more.end());
    // Each player has a profile of its own: the profile keeps the device's user id, and two
    // processes on one profile are one user to the server.
    std::string home = dir + "/" + name;
    std::filesystem::create_directories(home);
    setenv("KELTO_HOME", home.c_str(), 1);
    return player.Start(args, dir + "/" + name + ".log");
  }
  static std::string Address(int port) { return "127.0.0.1:" + std::to_string(port); }
  static bool Has(const std::string& output, const std::string& fragment) {
    return output.find(fragment) != std::string::npos;
  }
  std::string dir;
};

TEST_F(MatchE2E, TwoPlayersMatchmakeIntoOneRoomOnTheServer) {
  int port = Port(0);
  ChildProcess server, first, second;
  ASSERT_TRUE(StartServer(server, port)) << server.Output();

  ASSERT_TRUE(StartPlayer(first, "Ann", port, 8, {"--json"}));
  ASSERT_TRUE(first.WaitForOutput("[match] joined room", 10)) << first.Output();
  EXPECT_TRUE(first.WaitForOutput("master: Ann (this player)", 1)) << first.Output();
  // A lone player is told how long it waits before the match starts without company.
  EXPECT_TRUE(first.WaitForOutput("Waiting for 1 more player: the match starts alone in 60 s", 1))
      << first.Output();
  // Finding no room to join is normal: the player opens one, and nothing warns about it.
  EXPECT_TRUE(Has(first.Output(), "[match] no open match to join yet: opened one"));
  EXPECT_FALSE(Has(first.Output(), "[warning]") || Has(first.Output(), "[error]"))
      << first.Output();
  ASSERT_TRUE(StartPlayer(second, "Bob", port, 5, {"--json"}));
  EXPECT_EQ(second.Wait(30), 0) << second.Output();
  EXPECT_TRUE(Has(second.Output(), "master: Ann\n")) << second.Output();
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

// What an offline run played: the match's stderr story (the bots' walks, finds and bursts with
// their positions, the stages and kills) and the match's part of the JSON summary, without the
// run's timings.
std::string PlayedMatch(const std::string& output) {
  std::istringstream lines(output);
  std::string line, played;
  while (std::getline(lines, line))
    if (line.rfind("[info] [Bot]", 0) == 0 || line.rfind("[match] kill", 0) == 0)
      played += line + "\n";
  std::size_t match = output.find("\"winner\"");
  return played +
         (match == std::string::npos ? std::string("no match summary") : output.substr(match)) +
         Field(output, "objects");
}

TEST_F(MatchE2E, OfflineRunsWithTheSameSeedPlayTheSameMatch) {
  auto play = [&](const std::string& name, const std::string& seed) {
    std::string home = dir + "/" + name;  // a fresh profile each: no saved progress to load
    std::filesystem::create_directories(home);
    setenv("KELTO_HOME", home.c_str(), 1);
    ChildProcess run;
    EXPECT_TRUE(run.Start({KELTO_BIN, "match", "--headless", "--fast", "--bots", "6", "--seconds",
                           "8", "--seed", seed, "--json"},
                          dir + "/" + name + ".log"));
    EXPECT_EQ(run.Wait(60), 0) << run.Output();
    return run.Output();
  };
  std::string first = play("first", "9"), again = play("again", "9"), other = play("other", "10");
  EXPECT_TRUE(Has(first, "[info] [Bot]")) << "the bots play: " << first;
  EXPECT_TRUE(Has(first, "\"kills\": [{")) << first;
  EXPECT_EQ(PlayedMatch(first), PlayedMatch(again));
  EXPECT_NE(PlayedMatch(first), PlayedMatch(other)) << "the seed is what repeats the match";
}

TEST_F(MatchE2E, ARunThatCannotConnectSaysWhyInWordsAndFails) {
  ChildProcess run;
  int port = Port(2);  // nobody listens here
  ASSERT_TRUE(StartPlayer(run, "Ann", port, 30));
  EXPECT_EQ(run.Wait(30), 1);
  EXPECT_TRUE(Has(run.Output(), "cannot connect: no answer from " + Address(port) +
                                    " — is kelto-server running?"))
      << run.Output();
  EXPECT_FALSE(Has(run.Output(), "TransportError")) << "causes in words, not enum names";
}

TEST_F(MatchE2E, AnAnsweringProbeStartsNoSecondConnectBesideTheRunnersOwn) {
  int port = Port(0);
  ChildProcess server, run;
  ASSERT_TRUE(StartServer(server, port)) << server.Output();
  std::string health = "http://127.0.0.1:" + std::to_string(port + 1) + "/health";
  ASSERT_TRUE(StartPlayer(run, "Ann", port, 4, {"--probe-url", health}));
  EXPECT_EQ(run.Wait(30), 0) << run.Output();
  std::string out = run.Output();
  EXPECT_TRUE(Has(out, "[match] joined room")) << out;
  EXPECT_EQ(out.find("connecting to the server"), out.rfind("connecting to the server")) << out;
  EXPECT_FALSE(Has(out, "Networking is loading")) << out;
}

// --fast runs frames faster than real time; the server and the network do not speed up.
TEST_F(MatchE2E, AFastRunCountsItsNetworkDeadlinesInRealTime) {
  int port = Port(4);
  ChildProcess server, run;
  ASSERT_TRUE(StartServer(server, port)) << server.Output();
  ASSERT_TRUE(StartPlayer(run, "Ann", port, 600, {"--fast", "--json"}));
  EXPECT_EQ(run.Wait(60), 0) << run.Output();
  EXPECT_TRUE(Has(run.Output(), "[match] joined room")) << run.Output();
  EXPECT_NE(Field(run.Output(), "room"), "\"\"") << run.Output();
  // 600 simulated seconds take well under a minute here: the lone player's 60 s wait for
  // company has not run out, so it is still in the menu's room.
  EXPECT_EQ(Field(run.Output(), "scene"), "\"mainmenu\"") << run.Output();
}

TEST_F(MatchE2E, AFastRunThatNeverReachesARoomFails) {
  ChildProcess run;
  int port = Port(6);  // nobody listens here
  ASSERT_TRUE(StartPlayer(run, "Ann", port, 2, {"--fast"}));
  EXPECT_EQ(run.Wait(30), 1) << run.Output();
  EXPECT_TRUE(Has(run.Output(), "never got into a room on " + Address(port))) << run.Output();
}

TEST_F(MatchE2E, ALevelWhoseSceneCannotBeLoadedFails) {
  // The content with one more level whose scene does not exist.
  std::string content = dir + "/content";
  std::filesystem::remove_all(content);
  std::filesystem::copy(KELTO_CONTENT_DIR, content, std::filesystem::copy_options::recursive);
  std::string menuPath = content + "/scenes/mainmenu.json";
  std::ifstream in(menuPath);
  std::string menu((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  in.close();
  std::string island = R"("LevelPresets": [)";
  ASSERT_NE(menu.find(island), std::string::npos);
  menu.replace(menu.find(island), island.size(),
               island + R"({"LevelName": "Nowhere", "SceneName": "nowhere"},)");
  std::ofstream(menuPath) << menu;
  setenv("KELTO_CONTENT", content.c_str(), 1);

  ChildProcess run;
  ASSERT_TRUE(run.Start({KELTO_BIN, "match", "--headless", "--offline", "--fast", "--level",
                         "Nowhere", "--seconds", "2", "--json"},
                        dir + "/nowhere.log"));
  EXPECT_EQ(run.Wait(30), 1) << run.Output();
  EXPECT_TRUE(Has(run.Output(), "the level \"Nowhere\" could not be loaded")) << run.Output();
}

TEST_F(MatchE2E, PlayersWhoLoseTheServerSaySoPrintTheSummaryAndFail) {
  int port = Port(0);
  ChildProcess server, first, second;
  ASSERT_TRUE(StartServer(server, port)) << server.Output();
  ASSERT_TRUE(StartPlayer(first, "Ann", port, 60, {"--json"}));
  ASSERT_TRUE(first.WaitForOutput("[match] joined room", 10)) << first.Output();
  ASSERT_TRUE(StartPlayer(second, "Bob", port, 60, {"--json"}));
  ASSERT_TRUE(second.WaitForOutput("[match] scene island loaded", 10)) << second.Output();
  ASSERT_TRUE(first.WaitForOutput("[match] scene island loaded", 10)) << first.Output();
  server.Kill();
  for (ChildProcess* player : {&first, &second}) {
    EXPECT_EQ(player->Wait(20), 1) << player->Output();  // the link times out within 5 s
    std::string out = player->Output();
    EXPECT_TRUE(Has(out, "lost the server after ")) << out;
    EXPECT_TRUE(Has(out, "the server at " + Address(port) + " stopped answering")) << out;
    EXPECT_FALSE(Has(out, "cannot connect")) << out;
    EXPECT_EQ(Field(out, "level"), "\"Island\"") << "the summary comes anyway: " << out;
    EXPECT_EQ(Field(out, "peak_players"), "2") << out;
    EXPECT_EQ(Field(out, "scene"), "\"island\"") << "the world as it was played: " << out;
    EXPECT_LT(out.find("\"level\""), out.find("lost the server")) << "summary, then verdict";
  }
}

TEST_F(MatchE2E, APlayerJoiningWhileTheMasterHangsGetsItsCharacter) {
  int port = Port(0);
  ChildProcess server, ann, bob, cid;
  ASSERT_TRUE(StartServer(server, port)) << server.Output();
  ASSERT_TRUE(StartPlayer(ann, "Ann", port, 60));
  ASSERT_TRUE(ann.WaitForOutput("[match] joined room", 10)) << ann.Output();
  ASSERT_TRUE(StartPlayer(bob, "Bob", port, 30, {"--json"}));
  ASSERT_TRUE(bob.WaitForOutput("[match] scene island loaded", 10)) << bob.Output();
  ASSERT_TRUE(ann.WaitForOutput("[match] scene island loaded", 10)) << ann.Output();

  // Ann's process stops answering; the server notices only when her link times out, and
  // meanwhile Cid joins and reports its scene to her.
  ann.Signal(SIGSTOP);
  ASSERT_TRUE(StartPlayer(cid, "Cid", port, 12, {"--json"}));
  EXPECT_EQ(cid.Wait(40), 0) << cid.Output();
  ann.Kill();
  std::string out = cid.Output();
  EXPECT_TRUE(Has(out, "master: Ann\n")) << out;
  EXPECT_TRUE(Has(out, "the master is now Bob")) << out;
  EXPECT_EQ(Field(out, "characters"), "2") << "Bob's character and Cid's own: " << out;
  EXPECT_TRUE(bob.WaitForOutput("the master is now Bob (this player)", 5)) << bob.Output();
}

// The battle royale online: three players matchmake into one room with three bots and a zone
// at a twentieth of its time; every player reports the same end, the same winner (there is
// one) and the same player table. With
// `killMaster` the master's process is killed once the battle is on: the two left agree on a
// new master and their match still ends.
class BattleRoyaleOnline : public MatchE2E, public ::testing::WithParamInterface<bool> {
 protected:
  // The level's navigation mesh, baked once offline and given to each player's profile: a
  // fresh profile bakes it while connected, a pause of seconds that a loaded machine stretches
  // past the link's time-out.
  void BakeTheNavigationMeshFor(const std::vector<std::string>& names) {
    std::string home = dir + "/bake";
    std::filesystem::create_directories(home);
    setenv("KELTO_HOME", home.c_str(), 1);
    ChildProcess bake;
    ASSERT_TRUE(bake.Start({KELTO_BIN, "match", "--headless", "--fast", "--level", "battleroyale",
                            "--bots", "0", "--seconds", "0.2"},
                           dir + "/bake.log"));
    ASSERT_EQ(bake.Wait(60), 0) << bake.Output();
    for (const std::string& name : names) {
      std::filesystem::create_directories(dir + "/" + name);
      std::filesystem::copy(home + "/navmesh", dir + "/" + name + "/navmesh",
                            std::filesystem::copy_options::recursive |
                                std::filesystem::copy_options::overwrite_existing);
    }
  }
};

TEST_P(BattleRoyaleOnline, EveryPlayerReportsTheSameWinner) {
  const bool killMaster = GetParam();
  int port = Port(0);
  ChildProcess server;
  ASSERT_TRUE(StartServer(server, port)) << server.Output();
  const std::vector<std::string> names = {"Ann", "Bob", "Cid"};
  BakeTheNavigationMeshFor(names);
  std::vector<std::unique_ptr<ChildProcess>> players;
  for (const std::string& name : names) {
    players.push_back(std::make_unique<ChildProcess>());
    ASSERT_TRUE(
        StartPlayer(*players.back(), name, port, 240,
                    {"--level", "battleroyale", "--bots", "3", "--zone-time", "0.05", "--json"}));
    if (name == "Ann") {
      ASSERT_TRUE(players[0]->WaitForOutput("[match] joined room", 20));
    }
  }
  std::size_t survivors = players.size();
  if (killMaster) {
    ASSERT_TRUE(players[0]->WaitForOutput("master: Ann (this player)", 5)) << players[0]->Output();
    // Once Bob has seen the battle going for a while: the aeroplane, the bots and the zone
    // are the new master's to run.
    ASSERT_TRUE(players[1]->WaitForOutput(" s: playing, ", 90)) << players[1]->Output();
    players[0]->Kill();
    players.erase(players.begin());
    survivors = players.size();
  }
  std::vector<std::string> winners, tables;
  for (auto& player : players) {
    EXPECT_EQ(player->Wait(240), 0) << player->Output();
    std::string out = player->Output();
    EXPECT_TRUE(Has(out, "\"match_ended\": true")) << out;
    EXPECT_EQ(Field(out, "peak_players"), "3") << out;
    if (killMaster) {
      EXPECT_TRUE(Has(out, "the master is now")) << out;
    }
    winners.push_back(Field(out, "winner"));
    // The alive count and the player table (every character's kills and deaths) at the end.
    tables.push_back(Field(out, "alive") + " " +
                     out.substr(std::min(out.size(), out.find("\"kills\": ["))));
  }
  ASSERT_EQ(winners.size(), survivors);
  // The zone at this pace overtakes everyone, in the air or on the ground; its ticks run as
  // much faster as its stages, so the characters it catches at different moments mostly fall
  // at different moments and the last one standing wins. On a slow machine a tick lasts about
  // a frame, and the last characters can fall in the same one: then the match ends without a
  // winner and with nobody alive, and every peer says so.
  if (winners[0] == "\"\"") {
    EXPECT_EQ(Field(players[0]->Output(), "alive"), "0")
        << "no winner only when nobody is left: " << players[0]->Output();
  }
  for (std::size_t i = 1; i < players.size(); ++i) {
    EXPECT_EQ(winners[i], winners[0]);
    EXPECT_EQ(tables[i], tables[0]);
  }
}

INSTANTIATE_TEST_SUITE_P(Match, BattleRoyaleOnline, ::testing::Bool(), [](const auto& info) {
  return std::string(info.param ? "MasterKilled" : "AllStay");
});

}  // namespace
}  // namespace kelto::testing
