// engine/analytics: the analytics service and its JSON-lines sink.
//
// The sink appends one line per progression event to <data dir>/analytics.jsonl, for example
//   {"status":"Fail","texts":["0.1.0","Progress_25 Distance_40","HitObstacle_Wall"]}
//   {"status":"Complete","texts":["0.1.0","00007"],"score":1}
// and keeps every event of the run in memory for reports. Each line is written with one append,
// so lines of a crashed run are whole or absent. A file that cannot be written is reported once
// with a warning; the events are still kept in memory and the game goes on.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

enum class ProgressionStatus { Undefined, Start, Complete, Fail };
std::string_view ProgressionStatusName(ProgressionStatus s);  // "Undefined", "Start", ...

struct ProgressionEvent {
  ProgressionStatus status = ProgressionStatus::Undefined;
  std::vector<std::string> texts;  // levels 1 to 3 of the progression
  std::optional<int> score;
  bool operator==(const ProgressionEvent&) const = default;
};
std::string ProgressionEventJson(const ProgressionEvent& e);  // the sink's line, without "\n"

class AnalyticsService {
 public:
  virtual ~AnalyticsService() = default;
  virtual void Initialize() = 0;
  virtual void AddProgressionEvent(ProgressionEvent e) = 0;  // at most three texts are sent
};

class JsonLinesAnalytics final : public AnalyticsService {
 public:
  explicit JsonLinesAnalytics(std::filesystem::path file = {});  // empty: memory only
  void Initialize() override;
  void AddProgressionEvent(ProgressionEvent e) override;

  const std::vector<ProgressionEvent>& Events() const { return events_; }
  const std::filesystem::path& File() const { return file_; }
  void SetFile(std::filesystem::path file);  // where later events are appended
  int InitializeCount() const { return initCount_; }

 private:
  std::filesystem::path file_;
  std::vector<ProgressionEvent> events_;
  int initCount_ = 0;
  bool warned_ = false;
};

// The current runtime's service; it appends to analytics.jsonl in the runtime's data directory
// (memory only while that is empty), which is looked up at each event.
class System;
std::unique_ptr<System> MakeAnalyticsSystem();  // the runtime adds it
JsonLinesAnalytics& Analytics();

}  // namespace engine
