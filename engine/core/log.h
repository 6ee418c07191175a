#pragma once
// The engine log: short free-text lines with a level, handed to every sink.
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace stage {

enum class LogLevel { Debug, Info, Warning, Error, Exception };

const char* logLevelName(LogLevel level);

struct LogLine {
  LogLevel level;
  std::string text;
};

using LogSink = std::function<void(const LogLine&)>;

// Process-wide log. Sinks are called on the thread that logs, in the order they were added.
class Log {
 public:
  static void write(LogLevel level, std::string_view text);

  // Adds a sink; the returned id removes it. The sink is copied and owned by the log.
  static int addSink(LogSink sink);
  static void removeSink(int id);

  // The stderr sink is on by default; tests and the headless runner may turn it off.
  static void setStderrEnabled(bool enabled);
  static bool stderrEnabled();
  static void setMinStderrLevel(LogLevel level);
};

void logDebug(std::string_view text);
void logInfo(std::string_view text);
void logWarning(std::string_view text);
void logError(std::string_view text);
// An exception line: the exception's type-free message, prefixed with the context given.
void logException(std::string_view context, const std::exception& e);

// Records every line written while it lives. Stderr output is silenced unless asked for.
class LogCapture {
 public:
  explicit LogCapture(bool echoToStderr = false);
  ~LogCapture();
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  const std::vector<LogLine>& lines() const { return lines_; }
  // True if some line (of any level) contains the text.
  bool contains(std::string_view text) const;
  // How many lines contain the text.
  int count(std::string_view text) const;
  // True if a line of the level contains the text.
  bool contains(LogLevel level, std::string_view text) const;
  void clear() { lines_.clear(); }
  // All lines joined, one per line, for test failure messages.
  std::string dump() const;

 private:
  std::vector<LogLine> lines_;
  int sinkId_ = 0;
  bool hadStderr_ = true;
};

}  // namespace stage
