// Helpers of the benchmarks that play shipped levels: the stored winning input script of a
// level (tests/fixtures/solutions, found by tools/solve_levels.py, which plays with seed
// kSolverSeed), and how the runs played ended.
#pragma once

#include "engine/analytics/analytics.h"
#include "engine/input/input.h"

#include <cstdio>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

constexpr uint64_t kSolverSeed = 7;

// The script of level N; on failure nothing, with error naming the file and the fault.
inline std::optional<engine::InputScript> StoredWinningScript(int level, std::string& error) {
  char name[32];
  std::snprintf(name, sizeof name, "/solutions/level_%02d.txt", level);
  const std::string path = std::string(TWINRUN_FIXTURES) + name;
  std::ifstream in(path);
  if (!in) {
    error = path + ": cannot be read";
    return std::nullopt;
  }
  std::stringstream text;
  text << in.rdbuf();
  auto script = engine::InputScript::Parse(text.str(), error);
  if (!script) error = path + ": " + error;
  return script;
}

// What to run when a stored script no longer wins.
inline constexpr const char* kResolveHint =
    "python3 tools/solve_levels.py --reuse tests/fixtures/solutions --write-scripts tests/fixtures/solutions";

// How the runs of the current runtime ended, from its analytics events.
struct RunEnds {
  int completed = 0, failed = 0;
};
inline RunEnds CountRunEnds() {
  RunEnds e;
  for (const engine::ProgressionEvent& ev : engine::Analytics().Events()) {
    e.completed += ev.status == engine::ProgressionStatus::Complete;
    e.failed += ev.status == engine::ProgressionStatus::Fail;
  }
  return e;
}
