/*
 * Turns progression events into JSON lines, keeps them in memory and, when a path is set, appends
 * them to a file. AddProgressionEvent stores the event, then opens, writes and closes the file
 * within the same call. Analytics() updates the sink's path from the current runtime before
 * returning it, so a kept reference misses later directory changes until the next lookup.
 */
#include "engine/analytics/analytics.h"

#include <fcntl.h>
#include <unistd.h>

#include <cassert>
#include <cerrno>
#include <cstring>
#include <nlohmann/json.hpp>

#include "engine/app/runtime.h"
#include "engine/log/log.h"

namespace engine {

std::string_view ProgressionStatusName(ProgressionStatus s) {
  switch (s) {
    case ProgressionStatus::Undefined:
      return "Undefined";
    case ProgressionStatus::Start:
      return "Start";
    case ProgressionStatus::Complete:
      return "Complete";
    case ProgressionStatus::Fail:
      return "Fail";
  }
  return "Undefined";
}

std::string ProgressionEventJson(const ProgressionEvent& e) {
  nlohmann::ordered_json j;
  j["status"] = ProgressionStatusName(e.status);
  j["texts"] = e.texts;
  // An unset score leaves the key out, while a score of 0 is still written.
  if (e.score) j["score"] = *e.score;
  // Texts come from the game and may hold anything; replace bad UTF-8 rather than throw.
  return j.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

JsonLinesAnalytics::JsonLinesAnalytics(std::filesystem::path file) : file_(std::move(file)) {}

void JsonLinesAnalytics::Initialize() { ++initCount_; }

void JsonLinesAnalytics::SetFile(std::filesystem::path file) {
  file_ = std::move(file);
  // A new path gets its own warning if it fails too.
  warned_ = false;
}

void JsonLinesAnalytics::AddProgressionEvent(ProgressionEvent e) {
  // Trimmed before storing, so memory and file agree: five texts become the first three in both.
  if (e.texts.size() > 3) e.texts.resize(3);
  events_.push_back(e);
  if (file_.empty()) return;
  std::string line = ProgressionEventJson(e) + "\n";
  int fd = ::open(file_.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  bool ok = fd >= 0;
  // One write per line: O_APPEND keeps it whole; a short write is finished off.
  size_t done = 0;
  while (ok && done < line.size()) {
    ssize_t n = ::write(fd, line.data() + done, line.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0)
      ok = false;
    else
      done += static_cast<size_t>(n);
  }
  // Saved now because close() may overwrite errno.
  int err = errno;
  // A close error counts only if the writes succeeded; otherwise the earlier error is the one
  // reported.
  if (fd >= 0 && ::close(fd) != 0 && ok) {
    ok = false;
    err = errno;
  }
  if (!ok && !warned_) {
    warned_ = true;
    LogWarning("Analytics: cannot append to " + file_.string() + ": " + std::strerror(err) +
               "; events are kept in memory only");
  }
}

// ---- The runtime's service --------------------------------------------------------------------
namespace {

class AnalyticsSystem final : public System {
 public:
  JsonLinesAnalytics sink;
};

}  // namespace

std::unique_ptr<System> MakeAnalyticsSystem() { return std::make_unique<AnalyticsSystem>(); }

JsonLinesAnalytics& Analytics() {
  Runtime& rt = CurrentRuntime();
  auto* s = rt.GetSystem<AnalyticsSystem>();
  assert(s && "the runtime has no analytics system: Runtime's constructor adds MakeAnalyticsSystem()");
  // The app may set the data directory after the runtime exists.
  std::filesystem::path file = rt.dataDir.empty() ? std::filesystem::path() : rt.dataDir / "analytics.jsonl";
  // Setting an unchanged path would clear warned_ and repeat the warning after each lookup.
  if (file != s->sink.File()) s->sink.SetFile(file);
  return s->sink;
}

}  // namespace engine
