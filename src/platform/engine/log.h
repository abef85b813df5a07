#pragma once
// The debug log. Messages go to the process sink (stderr, unless a capture is active) and to the
// listeners of the current world, on the calling thread, before the call returns. Game code writes
// its subsystem in square brackets at the start of the text ("[GameNetwork] ...").
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace kelto {

enum class LogLevel { Info, Warning, Error };

struct LogMessage {
  LogLevel level = LogLevel::Info;
  std::string text;
  std::string stackTrace;  // empty except for reported exceptions
};

using LogListener = std::function<void(const LogMessage&)>;

namespace Log {
void Info(std::string_view text);
void Warning(std::string_view text);
void Error(std::string_view text);
void Exception(std::string_view text, std::string_view stackTrace);
void Write(const LogMessage& message);

// Listeners of the current world (the diagnostics overlay, tests). The id removes it again.
int AddListener(LogListener listener);
void RemoveListener(int id);

// The lowest level written to stderr (Info by default; KELTO_LOG_LEVEL=warning|error raises it).
void SetConsoleLevel(LogLevel level);
}  // namespace Log

// Collects every message written while it lives and keeps them off stderr, so a test can check
// the lines a failure path must write. Captures nest; the innermost one receives the messages.
class LogCapture {
 public:
  LogCapture();
  ~LogCapture();
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  const std::vector<LogMessage>& Messages() const { return messages; }
  bool Contains(std::string_view fragment) const;
  bool Contains(LogLevel level, std::string_view fragment) const;
  void Clear() { messages.clear(); }

 private:
  friend void Log::Write(const LogMessage& message);
  std::vector<LogMessage> messages;
  LogCapture* outer = nullptr;
};

}  // namespace kelto
