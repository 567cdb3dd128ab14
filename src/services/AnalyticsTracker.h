// Level progression events for the analytics service. One tracker lives for the whole process;
// without one every call does nothing.
#pragma once

#include <string>

#include "engine/scene/scene.h"

class AnalyticsTracker final : public engine::ComponentOf<AnalyticsTracker> {
 public:
  static constexpr const char* kTypeName = "AnalyticsTracker";
  void Awake() override;

  static void TrackLevelStart(int level);
  static void TrackLevelCompleted(int level);
  static void TrackLevelFailed(float progress, int distance, const std::string& obstacle);
  static void TrackLevelContinue(float progress, int distance, const std::string& obstacle);
  static std::string FormatLevel(int level);  // 7 -> "00007"; above 9999 unpadded

  static inline engine::Ref<AnalyticsTracker> instance;
};
