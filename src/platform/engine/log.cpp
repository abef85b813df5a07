/*
 * Routes a log message first to one sink, the innermost capture on the calling thread or else
 * stderr, and then to the listeners of the current world. The shorthand calls just build a message
 * and leave the routing to Write. The console level filters stderr alone, so captures and
 * listeners also receive messages below it. Captures belong to a thread, listeners to a world, and
 * the console level to the whole process.
 */
#include "platform/engine/log.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/engine/world.h"

namespace kelto {
namespace {

// Per thread, so messages written on other threads bypass a capture and still go to stderr.
thread_local LogCapture* activeCapture = nullptr;

LogLevel InitialConsoleLevel() {
  const char* setting = std::getenv("KELTO_LOG_LEVEL");
  if (!setting) return LogLevel::Info;
  std::string_view level = setting;
  if (level == "warning") return LogLevel::Warning;
  if (level == "error") return LogLevel::Error;
  return LogLevel::Info;
}

LogLevel consoleLevel = InitialConsoleLevel();

const char* LevelLabel(LogLevel level) {
  switch (level) {
    case LogLevel::Info: return "info";
    case LogLevel::Warning: return "warning";
    case LogLevel::Error: return "error";
  }
  return "info";
}

// The listeners of one world; a world-local value so several peers in one process keep apart.
struct LogListeners {
  struct Entry {
    int id;
    LogListener listener;
  };
  std::vector<Entry> entries;
  int nextId = 1;
};

}  // namespace

namespace Log {

void Write(const LogMessage& message) {
  if (activeCapture) {
    activeCapture->messages.push_back(message);
  } else if (message.level >= consoleLevel) {
    std::fprintf(stderr, "[%s] %s\n", LevelLabel(message.level), message.text.c_str());
    if (!message.stackTrace.empty()) std::fprintf(stderr, "%s\n", message.stackTrace.c_str());
  }
  World* world = World::CurrentOrNull();
  if (!world) return;
  // Copy so that a listener may add or remove listeners while it runs.
  auto entries = world->Local<LogListeners>().entries;
  // A listener removed during this loop still gets this message from the copy; one added meanwhile
  // does not.
  for (auto& entry : entries) entry.listener(message);
}

void Info(std::string_view text) {
  Write({LogLevel::Info, std::string(text), {}});
}
void Warning(std::string_view text) {
  Write({LogLevel::Warning, std::string(text), {}});
}
void Error(std::string_view text) {
  Write({LogLevel::Error, std::string(text), {}});
}
void Exception(std::string_view text, std::string_view stackTrace) {
  Write({LogLevel::Error, std::string(text), std::string(stackTrace)});
}

int AddListener(LogListener listener) {
  auto& listeners = World::Current().Local<LogListeners>();
  // Ids count up from 1 within a world, so remove a listener while the same world is current: in
  // another world the id may name a different one.
  int id = listeners.nextId++;
  listeners.entries.push_back({id, std::move(listener)});
  return id;
}

void RemoveListener(int id) {
  World* world = World::CurrentOrNull();
  if (!world) return;
  auto& entries = world->Local<LogListeners>().entries;
  std::erase_if(entries, [id](const LogListeners::Entry& e) { return e.id == id; });
}

void SetConsoleLevel(LogLevel level) {
  consoleLevel = level;
}

}  // namespace Log

LogCapture::LogCapture() : outer(activeCapture) {
  activeCapture = this;
}
// Restores the capture that was active before, so captures must end in reverse order of creation,
// on the thread that made them.
LogCapture::~LogCapture() {
  activeCapture = outer;
}

bool LogCapture::Contains(std::string_view fragment) const {
  for (auto& m : messages)
    if (m.text.find(fragment) != std::string::npos) return true;
  return false;
}

bool LogCapture::Contains(LogLevel level, std::string_view fragment) const {
  for (auto& m : messages)
    if (m.level == level && m.text.find(fragment) != std::string::npos) return true;
  return false;
}

}  // namespace kelto
