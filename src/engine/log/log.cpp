#include "engine/log/log.h"

#include <spdlog/sinks/stdout_color_sinks.h>
#include <spdlog/spdlog.h>

namespace engine {
namespace {
LogCapture* gCapture = nullptr;
LogCounts gCounts;
bool gEcho = true;
LogLevel gEchoMin = LogLevel::Info;

spdlog::logger& Logger() {
  static std::shared_ptr<spdlog::logger> logger = [] {
    auto l = spdlog::stderr_color_st("twinrun");
    l->set_pattern("[%l] %v");
    return l;
  }();
  return *logger;
}
}  // namespace

void Log(LogLevel level, const std::string& text) {
  switch (level) {
    case LogLevel::Info: ++gCounts.info; break;
    case LogLevel::Warning: ++gCounts.warning; break;
    case LogLevel::Error: ++gCounts.error; break;
  }
  for (LogCapture* c = gCapture; c; c = c->outer_) c->lines_.push_back({level, text});
  if (!gEcho || level < gEchoMin) return;
  switch (level) {
    case LogLevel::Info: Logger().info("{}", text); break;
    case LogLevel::Warning: Logger().warn("{}", text); break;
    case LogLevel::Error: Logger().error("{}", text); break;
  }
}

void LogInfo(const std::string& text) { Log(LogLevel::Info, text); }
void LogWarning(const std::string& text) { Log(LogLevel::Warning, text); }
void LogError(const std::string& text) { Log(LogLevel::Error, text); }
LogCounts GetLogCounts() { return gCounts; }
void SetLogEcho(bool echo) { gEcho = echo; }
void SetLogEchoMinLevel(LogLevel level) { gEchoMin = level; }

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
