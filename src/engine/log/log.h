// engine/log: the debug log. Information, warning and error lines, each one plain text.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

enum class LogLevel { Info, Warning, Error };

struct LogLine {
  LogLevel level;
  std::string text;
};

void LogInfo(std::string_view text);     // an information line
void LogWarning(std::string_view text);  // a warning line
void LogError(std::string_view text);    // an error line
void Log(LogLevel level, std::string_view text);

// Counts of every line logged since the process began (for reports).
struct LogCounts {
  int info = 0, warning = 0, error = 0;
};
LogCounts GetLogCounts();
void SetLogEcho(bool echo);  // print lines to stderr (on by default); tests and benchmarks turn it off
void SetLogEchoMinLevel(LogLevel level);  // lowest level echoed to stderr
// Every line of every level, from now on, also goes to this file (created or truncated); an empty
// path closes it. False, and nothing changed, when the file cannot be opened.
bool SetLogFile(const std::string& path);
// False once a line could not be written to the log file (a full disk): lines were lost.
bool LogFileGood();

// Records every line logged while it lives; captures nest (the innermost sees them all too).
class LogCapture {
 public:
  LogCapture();
  ~LogCapture();
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;
  const std::vector<LogLine>& Lines() const { return lines_; }
  std::vector<std::string> Texts(LogLevel level) const;  // texts of one level, in order
  bool Contains(LogLevel level, const std::string& substring) const;
  int Count(LogLevel level) const;
  void Clear() { lines_.clear(); }

 private:
  friend void Log(LogLevel, std::string_view);
  std::vector<LogLine> lines_;
  LogCapture* outer_;
};

}  // namespace engine
