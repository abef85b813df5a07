// The real kelto-server and client processes on loopback: two players meet in one room,
// exchange calls and properties, and the second sees the master role come to it when the first
// quits; a third is told why when the server is stopped with SIGTERM.
#include <gtest/gtest.h>
#include <httplib.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "support/child_process.h"

namespace {

using kelto::testing::ChildProcess;

bool Contains(const std::string& text, const std::string& fragment) {
  return text.find(fragment) != std::string::npos;
}

// This process's folder for logs, so parallel runs of the suite keep theirs apart.
std::string TestDirectory() {
  std::string dir = std::string(KELTO_E2E_WORK_DIR) + "/" + std::to_string(getpid());
  std::filesystem::create_directories(dir);
  return dir;
}

// A kelto-server on loopback with no health port, started and listening.
::testing::AssertionResult StartServerWithoutHealth(ChildProcess& server, int port,
                                                    const std::string& log) {
  if (!server.Start(
          {KELTO_SERVER_BIN, "--port", std::to_string(port), "--bind", "127.0.0.1", "--http", "0"},
          log))
    return ::testing::AssertionFailure() << "kelto-server did not start";
  if (!server.WaitForOutput("Listening on", 10))
    return ::testing::AssertionFailure() << server.Output();
  return ::testing::AssertionSuccess();
}

TEST(ServerE2E, TwoClientsMeetExchangeAndSeeTheMasterSwitch) {
  // Ports from the process id, so parallel runs of the suite do not collide.
  int port = 20000 + int(getpid() % 20000);
  int httpPort = port + 20000;
  const std::string dir = TestDirectory();

  ChildProcess server;
  ASSERT_TRUE(server.Start({KELTO_SERVER_BIN, "--port", std::to_string(port), "--bind", "127.0.0.1",
                            "--http", std::to_string(httpPort)},
                           dir + "/server.log"));
  httplib::Client http("127.0.0.1", httpPort);
  bool healthy = false;
  for (int i = 0; i < 100 && !healthy; ++i) {
    auto res = http.Get("/health");
    healthy = res && res->status == 200 && res->body == "ok\n";
    if (!healthy) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ASSERT_TRUE(healthy) << server.Output();

  ChildProcess waiter;
  ASSERT_TRUE(
      waiter.Start({KELTO_CLIENT_BIN, "waiter", std::to_string(port)}, dir + "/waiter.log"));
  ChildProcess first;
  ASSERT_TRUE(first.Start({KELTO_CLIENT_BIN, "first", std::to_string(port)}, dir + "/first.log"));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  ChildProcess second;
  ASSERT_TRUE(
      second.Start({KELTO_CLIENT_BIN, "second", std::to_string(port)}, dir + "/second.log"));

  EXPECT_EQ(first.Wait(30), 0) << first.Output();
  EXPECT_EQ(second.Wait(30), 0) << second.Output();
  std::string a = first.Output(), b = second.Output();
  EXPECT_TRUE(Contains(a, "in room e2e"));
  EXPECT_TRUE(Contains(a, "heard \"hello from second\" from second"));
  EXPECT_TRUE(Contains(a, "second player's St = 1"));
  EXPECT_TRUE(Contains(b, "joined e2e with master first"));
  EXPECT_TRUE(Contains(b, "heard \"hello from first\" from first"));
  EXPECT_TRUE(Contains(b, "room R = Arena"));
  EXPECT_TRUE(Contains(b, "master is now second"));
  EXPECT_TRUE(Contains(b, "room object still here"));

  // Metrics are published ten times a second: the first snapshot may predate the exchange.
  auto metrics = http.Get("/metrics");
  for (int i = 0; i < 20 && metrics && Contains(metrics->body, "\"messagesIn\":0,"); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    metrics = http.Get("/metrics");
  }
  ASSERT_TRUE(metrics && metrics->status == 200);
  // The server's own count (the first "messagesIn"; a room's count follows in "perRoom", and
  // the waiter's room may have heard nothing yet).
  const std::size_t count = metrics->body.find("\"messagesIn\":");
  ASSERT_NE(count, std::string::npos) << metrics->body;
  EXPECT_NE(metrics->body.compare(count, 15, "\"messagesIn\":0,"), 0) << metrics->body;

  // SIGTERM: the server says goodbye to whoever is still connected, then exits cleanly.
  server.Signal(SIGTERM);
  EXPECT_EQ(server.Wait(10), 0) << server.Output();
  EXPECT_EQ(waiter.Wait(10), 0) << waiter.Output();
  EXPECT_TRUE(
      Contains(waiter.Output(), "cause DisconnectByServerShutdown: The server is shutting down."))
      << waiter.Output();
}

// A server that stops answering (stopped, not closed): the client notices the time-out, is no
// longer connected, and connects again once the server answers.
TEST(ServerE2E, AClientThatTimesOutConnectsAgain) {
  int port = 26000 + int(getpid() % 20000);
  const std::string dir = TestDirectory();
  ChildProcess server, client;
  ASSERT_TRUE(StartServerWithoutHealth(server, port, dir + "/stalled-server.log"));
  ASSERT_TRUE(client.Start({KELTO_CLIENT_BIN, "reconnector", std::to_string(port)},
                           dir + "/reconnector.log"));
  ASSERT_TRUE(client.WaitForOutput("waiting", 10)) << client.Output();
  server.Signal(SIGSTOP);
  bool lost = client.WaitForOutput("lost: ServerTimeout, connected no", 15);
  server.Signal(SIGCONT);
  ASSERT_TRUE(lost) << client.Output();
  EXPECT_EQ(client.Wait(30), 0) << client.Output();
  EXPECT_TRUE(Contains(client.Output(), "reconnected")) << client.Output();
  // The server, resumed, lets the silent first connection go: either the new connection, on
  // which the player proved its id again, takes over, or the old one's time-out ran out first
  // (the stop lasted the five seconds the client needed to notice it, and the server's clock
  // went on meanwhile). Either way no room holds the player twice.
  auto firstGone = [&] {
    const std::string out = server.Output();
    return Contains(out, "connection 1 (reconnector) replaced by connection 2") ||
           Contains(out, "connection 1 (reconnector) timed out");
  };
  for (int i = 0; i < 150 && !firstGone(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_TRUE(firstGone()) << server.Output();
}

// A client whose loop stalls for seconds (loading a big level on a busy machine) keeps its
// connection: the server waits out a silence shorter than its time-out.
TEST(ServerE2E, AClientThatStallsForSecondsStaysConnected) {
  int port = 23000 + int(getpid() % 20000);
  const std::string dir = TestDirectory();
  ChildProcess server, client;
  ASSERT_TRUE(StartServerWithoutHealth(server, port, dir + "/staller-server.log"));
  ASSERT_TRUE(
      client.Start({KELTO_CLIENT_BIN, "staller", std::to_string(port)}, dir + "/staller.log"));
  EXPECT_EQ(client.Wait(30), 0) << client.Output() << server.Output();
  EXPECT_TRUE(Contains(client.Output(), "in a room after the stall")) << client.Output();
}

// The health answer is on the game port's address, where a probe from a player's host finds it
// (127.0.0.2 stands for such an address here: loopback, yet not 127.0.0.1).
TEST(ServerE2E, HealthIsServedWhereTheGamePortListens) {
  int port = 27000 + int(getpid() % 20000);
  const std::string dir = TestDirectory();
  ChildProcess server;
  ASSERT_TRUE(server.Start({KELTO_SERVER_BIN, "--port", std::to_string(port), "--bind", "127.0.0.2",
                            "--http", std::to_string(port + 1)},
                           dir + "/health-server.log"));
  ASSERT_TRUE(server.WaitForOutput("Listening on", 10)) << server.Output();
  EXPECT_TRUE(Contains(server.Output(), "HTTP on 127.0.0.2:")) << server.Output();
  httplib::Client http("127.0.0.2", port + 1);
  auto health = http.Get("/health");
  ASSERT_TRUE(health) << server.Output();
  EXPECT_EQ(health->status, 200);
  EXPECT_EQ(health->body, "ok\n");
  auto metrics = http.Get("/metrics");  // this host asks: answered
  ASSERT_TRUE(metrics);
  EXPECT_EQ(metrics->status, 200);
  server.Signal(SIGTERM);
  EXPECT_EQ(server.Wait(10), 0);
}

TEST(ServerE2E, BadOptionsAreRefusedWithAReason) {
  const std::string dir = TestDirectory();
  ChildProcess bad;
  ASSERT_TRUE(bad.Start({KELTO_SERVER_BIN, "--max-players", "0"}, dir + "/bad.log"));
  EXPECT_EQ(bad.Wait(10), 2);
  EXPECT_TRUE(Contains(bad.Output(), "--max-players must be 1..4095")) << bad.Output();
  std::ofstream(dir + "/bad.json") << R"({"port": 5055, "colour": "blue"})";
  ChildProcess config;
  ASSERT_TRUE(config.Start({KELTO_SERVER_BIN, "--config", dir + "/bad.json"}, dir + "/cfg.log"));
  EXPECT_EQ(config.Wait(10), 2);
  EXPECT_TRUE(Contains(config.Output(), "unknown setting \"colour\"")) << config.Output();
  ChildProcess help;
  ASSERT_TRUE(help.Start({KELTO_SERVER_BIN, "--help"}, dir + "/help.log"));
  EXPECT_EQ(help.Wait(10), 0);
  EXPECT_TRUE(Contains(help.Output(), "--app-id"));
}

}  // namespace
