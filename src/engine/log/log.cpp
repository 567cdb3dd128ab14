/*
 * Sends each logged line to the counters, the live captures, the log file and stderr, in that
 * order. All of them share the file-level state below, and the echo settings affect stderr alone.
 * Captures form a linked chain from the innermost outwards, so they must be destroyed in the
 * reverse order of their creation.
 */
#include "engine/log/log.h"

#include <spdlog/sinks/stdout_color_sinks.h>
#include <spdlog/spdlog.h>

#include <fstream>
#include <memory>

namespace engine {
namespace {
LogCapture* gCapture = nullptr;
LogCounts gCounts;
bool gEcho = true;
LogLevel gEchoMin = LogLevel::Info;
std::unique_ptr<std::ofstream> gFile;

const char* LevelName(LogLevel level) {
  switch (level) {
    case LogLevel::Info: return "info";
    case LogLevel::Warning: return "warning";
    case LogLevel::Error: return "error";
  }
  return "";
}

// Built once, at the first echoed line; spdlog registers loggers by name and throws if a name is
// created twice.
spdlog::logger& Logger() {
  static std::shared_ptr<spdlog::logger> logger = [] {
    auto l = spdlog::stderr_color_st("twinrun");
    l->set_pattern("[%l] %v");
    return l;
  }();
  return *logger;
}
}  // namespace

void Log(LogLevel level, std::string_view text) {
  switch (level) {
    case LogLevel::Info: ++gCounts.info; break;
    case LogLevel::Warning: ++gCounts.warning; break;
    case LogLevel::Error: ++gCounts.error; break;
  }
  for (LogCapture* c = gCapture; c; c = c->outer_) c->lines_.push_back({level, std::string(text)});
  // Flushed per line, so the file holds everything up to a crash.
  if (gFile) *gFile << '[' << LevelName(level) << "] " << text << std::endl;
  // Relies on LogLevel being declared from least to most severe.
  if (!gEcho || level < gEchoMin) return;
  switch (level) {
    // The text is passed as an argument, not as the format, so braces in it are printed as they
    // are.
    case LogLevel::Info: Logger().info("{}", text); break;
    case LogLevel::Warning: Logger().warn("{}", text); break;
    case LogLevel::Error: Logger().error("{}", text); break;
  }
}

void LogInfo(std::string_view text) { Log(LogLevel::Info, text); }
void LogWarning(std::string_view text) { Log(LogLevel::Warning, text); }
void LogError(std::string_view text) { Log(LogLevel::Error, text); }
LogCounts GetLogCounts() { return gCounts; }
void SetLogEcho(bool echo) { gEcho = echo; }
void SetLogEchoMinLevel(LogLevel level) { gEchoMin = level; }

// True without a file. A stream's error state persists, so one failed write keeps this false until
// SetLogFile replaces or closes the file.
bool LogFileGood() { return !gFile || gFile->good(); }

bool SetLogFile(const std::string& path) {
  if (path.empty()) {
    gFile.reset();
    return true;
  }
  // Opened into a local first, so a failure leaves the current file in use.
  auto f = std::make_unique<std::ofstream>(path, std::ios::binary | std::ios::trunc);
  if (!*f) return false;
  gFile = std::move(f);
  return true;
}

// Becomes the head of the chain and remembers the previous head, which the destructor puts back.
LogCapture::LogCapture() : outer_(gCapture) { gCapture = this; }
LogCapture::~LogCapture() { gCapture = outer_; }

std::vector<std::string> LogCapture::Texts(LogLevel level) const {
  std::vector<std::string> out;
  for (auto& l : lines_)
    if (l.level == level) out.push_back(l.text);
  return out;
}
bool LogCapture::Contains(LogLevel level, const std::string& substring) const {
  for (auto& l : lines_)
    if (l.level == level && l.text.find(substring) != std::string::npos) return true;
  return false;
}
int LogCapture::Count(LogLevel level) const {
  int n = 0;
  for (auto& l : lines_) n += l.level == level;
  return n;
}

}  // namespace engine
