// The real kelto-server and client processes on loopback: two players meet in one room,
// exchange calls and properties, and the second sees the master role come to it when the first
// quits; a third is told why when the server is stopped with SIGTERM.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

struct Process {
  pid_t pid = -1;
  std::string output;  // file holding stdout and stderr

  static Process Start(std::vector<std::string> args, const std::string& output) {
    Process p;
    p.output = output;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    if (posix_spawn(&p.pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) p.pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return p;
  }
  // The exit code, or -1 when it did not end in time (it is then killed).
  int Wait(double seconds) {
    auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end) {
      int status = 0;
      if (waitpid(pid, &status, WNOHANG) == pid) {
        pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    Kill();
    return -1;
  }
  void Kill() {
    if (pid <= 0) return;
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    pid = -1;
  }
  std::string Output() const {
    std::ifstream in(output);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  ~Process() { Kill(); }
};

bool Contains(const std::string& text, const std::string& fragment) {
  return text.find(fragment) != std::string::npos;
}

TEST(ServerE2E, TwoClientsMeetExchangeAndSeeTheMasterSwitch) {
  // Ports from the process id, so parallel runs of the suite do not collide.
  int port = 20000 + int(getpid() % 20000);
  int httpPort = port + 20000;
  std::string dir = std::string(KELTO_E2E_WORK_DIR) + "/" + std::to_string(getpid());
  std::filesystem::create_directories(dir);

  Process server = Process::Start({KELTO_SERVER_BIN, "--port", std::to_string(port), "--bind",
                                   "127.0.0.1", "--http", std::to_string(httpPort)},
                                  dir + "/server.log");
  ASSERT_GT(server.pid, 0);
  httplib::Client http("127.0.0.1", httpPort);
  bool healthy = false;
  for (int i = 0; i < 100 && !healthy; ++i) {
    auto res = http.Get("/health");
    healthy = res && res->status == 200 && res->body == "ok\n";
    if (!healthy) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ASSERT_TRUE(healthy) << server.Output();

  Process waiter =
      Process::Start({KELTO_CLIENT_BIN, "waiter", std::to_string(port)}, dir + "/waiter.log");
  Process first =
      Process::Start({KELTO_CLIENT_BIN, "first", std::to_string(port)}, dir + "/first.log");
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  Process second =
      Process::Start({KELTO_CLIENT_BIN, "second", std::to_string(port)}, dir + "/second.log");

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

  auto metrics = http.Get("/metrics");
  ASSERT_TRUE(metrics && metrics->status == 200);
  EXPECT_TRUE(Contains(metrics->body, "\"messagesIn\":")) << metrics->body;
  EXPECT_FALSE(Contains(metrics->body, "\"messagesIn\":0,")) << metrics->body;

  // SIGTERM: the server says goodbye to whoever is still connected, then exits cleanly.
  kill(server.pid, SIGTERM);
  EXPECT_EQ(server.Wait(10), 0) << server.Output();
  EXPECT_EQ(waiter.Wait(10), 0) << waiter.Output();
  EXPECT_TRUE(
      Contains(waiter.Output(), "cause DisconnectByServerShutdown: The server is shutting down."))
      << waiter.Output();
}

TEST(ServerE2E, BadOptionsAreRefusedWithAReason) {
  std::string dir = std::string(KELTO_E2E_WORK_DIR) + "/" + std::to_string(getpid());
  std::filesystem::create_directories(dir);
  Process bad = Process::Start({KELTO_SERVER_BIN, "--max-players", "0"}, dir + "/bad.log");
  EXPECT_EQ(bad.Wait(10), 2);
  EXPECT_TRUE(Contains(bad.Output(), "--max-players must be 1..4095")) << bad.Output();
  std::ofstream(dir + "/bad.json") << R"({"port": 5055, "colour": "blue"})";
  Process config =
      Process::Start({KELTO_SERVER_BIN, "--config", dir + "/bad.json"}, dir + "/cfg.log");
  EXPECT_EQ(config.Wait(10), 2);
  EXPECT_TRUE(Contains(config.Output(), "unknown setting \"colour\"")) << config.Output();
  Process help = Process::Start({KELTO_SERVER_BIN, "--help"}, dir + "/help.log");
  EXPECT_EQ(help.Wait(10), 0);
  EXPECT_TRUE(Contains(help.Output(), "--app-id"));
}

}  // namespace
