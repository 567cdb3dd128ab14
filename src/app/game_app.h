// The TwinRun application: command line, the headless loop and the report.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace twinrun {

struct Options {
  std::string scene = "game";
  std::optional<int> level;          // the first scene load plays this level
  std::string dataDir;
  std::optional<uint64_t> seed;
  std::string adsConfig;
  std::string ads;                   // test ads service settings, "key=value,..."
  bool headless = false;
  bool offscreen = false;
  std::optional<int64_t> frames;
  bool untilResult = false;          // headless: stop once the run's result is shown
  bool untilDecided = false;         // headless: also stop once a payout has made the completion certain
  bool verbose = false;              // information lines on the terminal too
  std::string logFile;               // every log line also goes here
  std::string inputFile, reportFile, levelTextFile, afterSequenceFile, dumpCourseFile, screenshotFile;
  // Headless: more input scripts played from the same start, each forked from the main run at the
  // first frame where its input differs (lines "INPUT<tab>REPORT<tab>DATADIR"), at most
  // branchJobs at a time.
  std::string branchesFile;
  int branchJobs = 1;
};

// Parses argv; on a bad flag prints usage and returns nothing with exitCode set (2, or 0 for --help).
std::optional<Options> ParseOptions(int argc, char** argv, int& exitCode);
int RunApp(int argc, char** argv);   // the whole program; returns the process exit code
int Run(const Options& o);           // runs with parsed options

}  // namespace twinrun
