#pragma once
// A child process for end-to-end tests: started with its stdout and stderr in a file, waited
// for with a time bound, and killed when the test ends early.
#include <fcntl.h>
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

namespace kelto::testing {

class ChildProcess {
 public:
  ChildProcess() = default;
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  ~ChildProcess() { Kill(); }

  bool Start(std::vector<std::string> args, std::string outputFile) {
    output = std::move(outputFile);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid > 0;
  }
  // The exit code, or -1 when it did not end within `seconds` (it is killed then).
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
  // Waits until the output holds `fragment`; false after `seconds`.
  bool WaitForOutput(const std::string& fragment, double seconds) const {
    auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end) {
      if (Output().find(fragment) != std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }
  // Sends a signal (SIGTERM for a clean stop).
  void Signal(int signal) {
    if (pid > 0) ::kill(pid, signal);
  }
  void Kill() {
    if (pid <= 0) return;
    ::kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    pid = -1;
  }
  std::string Output() const {
    std::ifstream in(output);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

 private:
  pid_t pid = -1;
  std::string output;
};

// An empty profile directory `workDir/<pid>-<name>` that every kelto process started after this
// call uses (KELTO_HOME), reading the content tree at `contentDir`; returns its path.
inline std::string FreshProfile(const std::string& workDir, const std::string& name,
                                const char* contentDir) {
  std::string dir = workDir + "/" + std::to_string(getpid()) + "-" + name;
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  setenv("KELTO_HOME", dir.c_str(), 1);
  setenv("KELTO_CONTENT", contentDir, 1);
  return dir;
}

}  // namespace kelto::testing
