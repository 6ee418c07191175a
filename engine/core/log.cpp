/*
 * Sends each log line to stderr and to the registered sinks, using one process-wide state behind a
 * mutex. The free functions funnel into Log::write, which keeps the lock while it prints and while
 * the sinks run, so lines from different threads do not interleave. LogCapture is a sink bound to
 * a scope: it registers itself, collects lines, and on destruction unregisters and puts the stderr
 * setting back.
 */
#include "engine/core/log.h"

#include <cstdio>
#include <exception>

namespace stage {
namespace {

struct SinkEntry {
  int id;
  LogSink sink;
};

struct LogState {
  // Recursive because sinks run with it held: a sink that logs or changes the sink list locks it
  // again on the same thread.
  std::recursive_mutex mutex;
  std::vector<SinkEntry> sinks;
  // Starts at 1, so the initial sinkId_ of 0 in LogCapture matches no sink.
  int nextId = 1;
  bool stderrOn = true;
  LogLevel minStderr = LogLevel::Debug;
};

LogState& state() {
  // Built on first use, so logging during static initialisation finds it ready.
  static LogState s;
  return s;
}

}  // namespace

const char* logLevelName(LogLevel level) {
  switch (level) {
    case LogLevel::Debug: return "debug";
    case LogLevel::Info: return "info";
    case LogLevel::Warning: return "warning";
    case LogLevel::Error: return "error";
    case LogLevel::Exception: return "exception";
  }
  return "?";
}

void Log::write(LogLevel level, std::string_view text) {
  LogState& s = state();
  std::lock_guard lock(s.mutex);
  LogLine line{level, std::string(text)};
  // Relies on the declaration order of LogLevel, Debug being lowest. The threshold affects stderr
  // alone; sinks get every level.
  if (s.stderrOn && level >= s.minStderr) {
    std::fprintf(stderr, "[%s] %s\n", logLevelName(level), line.text.c_str());
  }
  // Sinks may add or remove sinks; walk a copy.
  auto sinks = s.sinks;
  // A sink removed by an earlier one during this loop still gets the line; one added gets the
  // next.
  for (auto& entry : sinks) entry.sink(line);
}

int Log::addSink(LogSink sink) {
  LogState& s = state();
  std::lock_guard lock(s.mutex);
  int id = s.nextId++;
  s.sinks.push_back({id, std::move(sink)});
  return id;
}

void Log::removeSink(int id) {
  LogState& s = state();
  std::lock_guard lock(s.mutex);
  std::erase_if(s.sinks, [id](const SinkEntry& e) { return e.id == id; });
}

void Log::setStderrEnabled(bool enabled) {
  std::lock_guard lock(state().mutex);
  state().stderrOn = enabled;
}

bool Log::stderrEnabled() {
  std::lock_guard lock(state().mutex);
  return state().stderrOn;
}

void Log::setMinStderrLevel(LogLevel level) {
  std::lock_guard lock(state().mutex);
  state().minStderr = level;
}

void logDebug(std::string_view text) { Log::write(LogLevel::Debug, text); }
void logInfo(std::string_view text) { Log::write(LogLevel::Info, text); }
void logWarning(std::string_view text) { Log::write(LogLevel::Warning, text); }
void logError(std::string_view text) { Log::write(LogLevel::Error, text); }
void logException(std::string_view context, const std::exception& e) {
  std::string text(context);
  if (!text.empty()) text += ": ";
  text += e.what();
  Log::write(LogLevel::Exception, text);
}

LogCapture::LogCapture(bool echoToStderr) {
  // Read before it is changed, for the destructor to restore. Nested captures must end in reverse
  // order, or the wrong setting is left behind.
  hadStderr_ = Log::stderrEnabled();
  if (!echoToStderr) Log::setStderrEnabled(false);
  // The sink holds this, so the capture must stay at its address and unregister before it goes.
  sinkId_ = Log::addSink([this](const LogLine& line) { lines_.push_back(line); });
}

LogCapture::~LogCapture() {
  Log::removeSink(sinkId_);
  Log::setStderrEnabled(hadStderr_);
}

bool LogCapture::contains(std::string_view text) const { return count(text) > 0; }

int LogCapture::count(std::string_view text) const {
  int n = 0;
  for (const auto& l : lines_)
    if (l.text.find(text) != std::string::npos) ++n;
  return n;
}

bool LogCapture::contains(LogLevel level, std::string_view text) const {
  for (const auto& l : lines_)
    if (l.level == level && l.text.find(text) != std::string::npos) return true;
  return false;
}

std::string LogCapture::dump() const {
  std::string out;
  for (const auto& l : lines_) {
    out += '[';
    out += logLevelName(l.level);
    out += "] ";
    out += l.text;
    out += '\n';
  }
  return out;
}

}  // namespace stage
