/*
 * Turns level starts, completions, failures and continues into progression events, with the
 * program's version as first text and the level or the progress as second. The Track calls all go
 * through Send, which drops the event while instance is empty. Awake starts the service before it
 * sets instance, so no event is sent ahead of that.
 */
#include "services/AnalyticsTracker.h"

#include "engine/analytics/analytics.h"
#include "engine/app/runtime.h"
#include "engine/math/math.h"

namespace {

using engine::ProgressionStatus;

void Send(ProgressionStatus status, std::string text2, std::string text3 = {}, std::optional<int> score = {}) {
  if (!AnalyticsTracker::instance) return;
  engine::ProgressionEvent e{status, {engine::Application().version, std::move(text2)}, score};
  // Only these two statuses carry a third text, the obstacle; for the others text3 is ignored.
  if (status == ProgressionStatus::Fail || status == ProgressionStatus::Undefined) e.texts.push_back(std::move(text3));
  engine::Analytics().AddProgressionEvent(std::move(e));
}

// Takes a share, not a percentage: 0.5 gives "50".
std::string Percent(float progress) { return engine::FormatFloatG7(progress * 100.0f); }

}  // namespace

void AnalyticsTracker::Awake() {
  if (AnalyticsTracker* live = instance.Get(); live && live != this) {
    engine::Destroy(GetObject());
    return;
  }
  engine::Analytics().Initialize();
  instance = this;
  engine::DontDestroyOnLoad(GetObject());
}

// The fixed width makes names sort as text in level order, 00009 before 00010.
std::string AnalyticsTracker::FormatLevel(int level) {
  std::string n = std::to_string(level);
  if (level <= 9) return "0000" + n;
  if (level <= 99) return "000" + n;
  if (level <= 999) return "00" + n;
  if (level <= 9999) return "0" + n;
  return n;
}

void AnalyticsTracker::TrackLevelStart(int level) { Send(ProgressionStatus::Start, FormatLevel(level)); }

void AnalyticsTracker::TrackLevelCompleted(int level) { Send(ProgressionStatus::Complete, FormatLevel(level), {}, 1); }

void AnalyticsTracker::TrackLevelFailed(float progress, int distance, const std::string& obstacle) {
  Send(ProgressionStatus::Fail, "Progress_" + Percent(progress) + " Distance_" + std::to_string(distance),
       "HitObstacle_" + obstacle);
}

void AnalyticsTracker::TrackLevelContinue(float progress, int distance, const std::string& obstacle) {
  // The parts join without spaces: 0.5 and 120 give "Continue From AdProgress_50Distance_120",
  // while the failure text has a space before Distance_.
  Send(ProgressionStatus::Undefined,
       "Continue From Ad" + ("Progress_" + Percent(progress)) + "Distance_" + std::to_string(distance),
       "HitObstacle_" + obstacle);
}
