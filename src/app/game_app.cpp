// [SECTION] index: options, content overrides, report, the frame loops, RunApp.
#include "app/game_app.h"

#include "engine/ads/ads.h"
#include "engine/analytics/analytics.h"
#include "engine/assets/assets.h"
#include "engine/app/runtime.h"
#include "engine/app/window.h"
#include "engine/gui/gui_system.h"
#include "engine/render/render_system.h"
#include "engine/time/time.h"
#include "engine/ui/ui_input.h"
#include "engine/log/log.h"
#include "engine/random/random.h"
#include "engine/storage/storage.h"
#include "engine/ui/ui.h"
#include "run/CourseText.h"
#include "run/GameComponents.h"
#include "run/GameManager.h"
#include "services/AdsConfigProvider.h"

#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

#include <charconv>
#include <climits>
#include <cstdint>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <vector>
#include <fstream>
#include <map>
#include <set>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <iostream>
#include <sstream>

namespace twinrun {
namespace fs = std::filesystem;
using nlohmann::json;

// ---- Options ---------------------------------------------------------------------------------
namespace {
// A whole number in [min, max] written in plain decimal, or a usage error: a value out of range is
// refused, never clamped or wrapped.
template <class T>
std::function<void(const std::string&)> WholeNumber(std::optional<T>& out, const char* flag, T min, T max) {
  return [&out, flag, min, max](const std::string& s) {
    T v{};
    const char* end = s.data() + s.size();
    auto [at, ec] = std::from_chars(s.data(), end, v);
    if (ec != std::errc() || at != end || v < min || v > max)
      throw CLI::ValidationError(flag, "'" + s + "' is not a whole number from " + std::to_string(min) + " to " +
                                           std::to_string(max));
    out = v;
  };
}
}  // namespace

std::optional<Options> ParseOptions(int argc, char** argv, int& exitCode) {
  Options o;
  std::optional<int> branchJobs;
  CLI::App cli{"TwinRun: steer two mirrored runners along the course"};
  cli.add_option("--scene", o.scene, "scene to load (assets/scenes/NAME.json)")->capture_default_str();
  cli.add_option_function<std::string>("--level", WholeNumber(o.level, "--level", 0, INT_MAX),
                                       "the first scene load plays level N");
  cli.add_option("--data-dir", o.dataDir, "where progress and the analytics file are kept");
  cli.add_option_function<std::string>("--seed", WholeNumber<uint64_t>(o.seed, "--seed", 0, UINT64_MAX),
                                       "seed of the shared random generator");
  cli.add_option("--ads-config", o.adsConfig, "address of the remote ad configuration (http://, https:// or asset://)");
  cli.add_option("--ads", o.ads,
                 "test adverts: fill, fillBanner, fillInterstitial, fillRewarded, closeEarly, failShow (0/1), "
                 "initDelay, loadDelay, showDuration (seconds), e.g. \"fill=0\" or \"closeEarly=1\"");
  auto* headless = cli.add_flag("--headless", o.headless, "no window, no rendering, fixed 1/30 s frames");
  cli.add_flag("--offscreen", o.offscreen, "GL rendering without a window, fixed 1/30 s frames")->excludes(headless);
  cli.add_option_function<std::string>("--frames", WholeNumber<int64_t>(o.frames, "--frames", 0, INT64_MAX),
                                       "stop after N frames");
  cli.add_flag("--until-result", o.untilResult, "headless or offscreen: stop after the frame that shows the run's result");
  cli.add_flag("--until-decided", o.untilDecided,
               "headless or offscreen: stop after the frame that shows a failure, or in which a payout made the "
               "completion certain");
  cli.add_option("--input", o.inputFile, "input script: lines 'F down', 'F up', 'F key NAME', 'F click NAME', 'F move X Y'");
  cli.add_option("--report", o.reportFile, "write a JSON summary at exit");
  cli.add_option("--level-text", o.levelTextFile, "play from this level text");
  cli.add_option("--after-sequence", o.afterSequenceFile, "with this after-sequence text");
  cli.add_option("--dump-course", o.dumpCourseFile, "write the first level build as JSON");
  cli.add_option("--screenshot", o.screenshotFile, "write a PNG of the last frame rendered");
  cli.add_option("--branches", o.branchesFile,
                 "headless: also play the input scripts listed here (lines INPUT<tab>REPORT<tab>DATADIR), each "
                 "forked from this run at the first frame where its input differs");
  cli.add_option_function<std::string>("--branch-jobs", WholeNumber(branchJobs, "--branch-jobs", 1, 256),
                                       "at most N branches run at once (default 1)");
  cli.add_flag("-v,--verbose", o.verbose, "print information lines too (by default only warnings and errors)");
  cli.add_option("--log", o.logFile, "write every log line to FILE");
  try {
    cli.parse(argc, argv);
    if (branchJobs) o.branchJobs = *branchJobs;
  } catch (const CLI::CallForHelp& e) {
    std::cout << cli.help();
    exitCode = 0;
    return std::nullopt;
  } catch (const CLI::ParseError& e) {
    std::cerr << "twinrun: " << e.what() << "\n\n" << cli.help();
    exitCode = 2;
    return std::nullopt;
  }
  return o;
}

namespace {

struct BadInput : std::runtime_error {
  using std::runtime_error::runtime_error;
};
// No window or GL context could be had (exit code 3, so scripts can tell it from bad input).
struct NoDisplay : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Level texts and input scripts are small; a larger file (or an endless stream) is refused.
constexpr size_t kMaxTextBytes = 1 << 20;

std::string ReadTextFile(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw BadInput(path + ": cannot be read (" + std::strerror(errno) + ")");
  struct Close {
    int fd;
    ~Close() { ::close(fd); }
  } close{fd};
  struct stat st {};
  if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) throw BadInput(path + ": is a directory, not a text file");
  std::string text;
  char buf[65536];
  while (true) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw BadInput(path + ": cannot be read (" + std::strerror(errno) + ")");
    if (n == 0) break;
    if (text.size() + static_cast<size_t>(n) > kMaxTextBytes)
      throw BadInput(path + ": larger than " + std::to_string(kMaxTextBytes / (1 << 20)) + " MB, not a level text or input script");
    text.append(buf, static_cast<size_t>(n));
  }
  // A level text is plain text: a NUL byte means a wrong or damaged file.
  if (auto nul = text.find('\0'); nul != std::string::npos) {
    int line = 1 + static_cast<int>(std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(nul), '\n'));
    throw BadInput(path + ": line " + std::to_string(line) + ": not a text file (NUL byte)");
  }
  return engine::WithoutByteOrderMark(std::move(text));
}

// An output named on the command line must have somewhere to go before the run changes anything.
void CheckOutputPath(const char* flag, const std::string& path) {
  if (path.empty()) return;
  std::error_code ec;
  if (fs::is_directory(path, ec)) throw BadInput(path + ": is a directory (" + flag + " needs a file name)");
  fs::path dir = fs::absolute(path, ec).parent_path();
  if (!fs::is_directory(dir, ec)) throw BadInput(path + ": cannot be written (no directory " + dir.string() + ")");
  if (::access(dir.c_str(), W_OK) != 0) throw BadInput(path + ": cannot be written (" + std::strerror(errno) + ")");
}

// A file named twice (an output over an input, over another output or over the progress store)
// would lose one of them: the log is opened at once and overwrites, the others are replaced.
void CheckDistinctFiles(const Options& o, const fs::path& dataDir) {
  struct Named {
    std::string what, path;
    bool output;
  };
  std::vector<Named> files = {{"--input", o.inputFile, false},
                              {"--level-text", o.levelTextFile, false},
                              {"--after-sequence", o.afterSequenceFile, false},
                              {"the progress store", (dataDir / "prefs.json").string(), true},
                              {"the analytics file", (dataDir / "analytics.jsonl").string(), true},
                              {"--log", o.logFile, true},
                              {"--report", o.reportFile, true},
                              {"--dump-course", o.dumpCourseFile, true},
                              {"--screenshot", o.screenshotFile, true}};
  auto key = [](const std::string& path) {
    std::error_code ec;
    fs::path p = fs::weakly_canonical(fs::absolute(path, ec), ec);
    return ec ? fs::absolute(path, ec).lexically_normal() : p;
  };
  for (size_t i = 0; i < files.size(); ++i)
    for (size_t j = i + 1; j < files.size(); ++j) {
      const Named &a = files[i], &b = files[j];
      if (a.path.empty() || b.path.empty() || (!a.output && !b.output)) continue;
      if (key(a.path) == key(b.path))
        throw BadInput(b.path + ": " + b.what + " names the same file as " + a.what + " (one would overwrite the other)");
    }
}

// What the report records of the run: the first frame (counted from 0) in which GameOver took
// each state. It looks after every fixed step too, since a run that fails in a fixed step is
// handed to its screen by the frame step of the same frame.
struct RunWatch final : engine::System {
  int64_t frames = 0;
  std::optional<int64_t> firstGameOver1, firstGameOver2, firstGameOver20;
  std::optional<int64_t> completionDue;  // first frame with the completion set or scheduled
  std::optional<int64_t> lastFixedStep;  // a frame whose game clock ran: a prompt stops it
  void FixedStep(float) override {
    lastFixedStep = static_cast<int64_t>(engine::FrameCount()) - 1;
    Observe();
  }
  void EndFrame() override { Observe(); }
  void Observe() {
    const GameManager* gm = GameManager::instance;
    if (!gm) return;
    const auto frame = static_cast<int64_t>(engine::FrameCount()) - 1;
    if (gm->GameOver == 1 && !firstGameOver1) firstGameOver1 = frame;
    if (gm->GameOver >= 2 && gm->GameOver < 20 && !firstGameOver2) firstGameOver2 = frame;
    if (gm->GameOver == 20 && !firstGameOver20) firstGameOver20 = frame;
    // After a payout nothing but the delayed completion is left to happen.
    if (!completionDue && (gm->GameOver == 1 || gm->IsInvoking("LevelCompleteSet"))) completionDue = frame;
    // The payout lands in the step that ends the run: the coins it added are the difference to
    // the total seen at the step before.
    if (gm->Moving == -2 && !endFrame) {
      endFrame = frame;
      endCoinsAdded = gm->CoinsTotal - lastCoins;
    }
    lastCoins = gm->CoinsTotal;
  }
  std::optional<int64_t> endFrame;  // first frame with the run ended (Moving -2)
  int endCoinsAdded = 0;
  int lastCoins = 0;
};

// Landing splashes still showing in the course, and pickup markers and praise texts on the
// canvas: every one of them removes itself after a while.
json LiveEffects(const GameManager& gm) {
  auto copiesOf = [](const engine::Object* holder, const engine::Ref<engine::Object>& tmpl, bool needChild) {
    int n = 0;
    if (!holder || !tmpl) return n;
    const std::string name = tmpl->Name() + "(Clone)";
    for (const auto& c : holder->Children())
      if (c->Name() == name && !c->DestroyPending() && (!needChild || c->ChildCount() > 0)) ++n;
    return n;
  };
  // A faded splash leaves its emptied root until the course is rebuilt.
  return {{"splashes", copiesOf(gm.BG_Parent.Get(), gm.pSplashLand, true)},
          {"pickupMarkers", copiesOf(gm.Canvas.Get(), gm.OneUp, false)},
          {"praises", copiesOf(gm.Canvas.Get(), gm.Cool_Pref, false)}};
}

json Report(engine::Runtime& rt, const RunWatch& w) {
  json r;
  r["frames"] = w.frames;
  const GameManager* gm = GameManager::instance;
  if (gm) {
    r["Level"] = gm->Level;
    r["CoinsTotal"] = gm->CoinsTotal;
    r["CoinsCurrent"] = gm->CoinsCurrent;
    r["levelEntryId"] = gm->levelEntryId;
    r["PanelCount"] = gm->PanelCount;
    r["GameOver"] = gm->GameOver;
    r["Moving"] = gm->Moving;
    r["IntroAnim"] = gm->IntroAnim;
    r["Jump"] = gm->Jump;
    r["LastJump"] = gm->LastJump;
    r["MoveSpeed"] = gm->MoveSpeed;
    r["pivotZ"] = gm->PlayerPivot ? gm->PlayerPivot->Position().z : 0.0f;
    r["finDist"] = gm->finDist;
    r["liveEffects"] = LiveEffects(*gm);
  }
  r["Sliced_Current"] = GameManager::Sliced_Current;
  r["Sliced_Total"] = GameManager::Sliced_Total;
  // What is on disk, not what the game holds in memory.
  json stored = json::object();
  for (auto& [k, v] : rt.prefs.Stored()) stored[k] = v;
  r["stored"] = stored;
  r["progressSaved"] = rt.prefs.Saving();
  auto frameOrNull = [](const std::optional<int64_t>& f) { return f ? json(*f) : json(nullptr); };
  r["firstFrame"] = {{"GameOver1", frameOrNull(w.firstGameOver1)},
                     {"GameOver2", frameOrNull(w.firstGameOver2)},
                     {"GameOver20", frameOrNull(w.firstGameOver20)},
                     {"completionDue", frameOrNull(w.completionDue)}};
  r["lastFixedStepFrame"] = frameOrNull(w.lastFixedStep);
  r["runEnd"] = {{"frame", frameOrNull(w.endFrame)}, {"coinsAdded", w.endCoinsAdded}};
  // The same fields as the lines of the analytics file.
  json events = json::array();
  for (const engine::ProgressionEvent& e : engine::Analytics().Events()) {
    json ev = json::object();
    ev["status"] = engine::ProgressionStatusName(e.status);
    json texts = json::array();
    for (const std::string& t : e.texts) texts.emplace_back(t);
    ev["texts"] = std::move(texts);
    if (e.score) ev["score"] = *e.score;
    events.push_back(std::move(ev));
  }
  r["analytics"] = std::move(events);
  engine::LogCounts lc = engine::GetLogCounts();
  r["log"] = {{"info", lc.info}, {"warning", lc.warning}, {"error", lc.error}};
  return r;
}

using ojson = nlohmann::ordered_json;

// A float as the shortest text that reads back, so 0.05f is written 0.05.
ojson Num(float v) { return std::stod(engine::FormatFloat(v)); }
ojson Vec(engine::Vec3 v) { return ojson::array({Num(v.x), Num(v.y), Num(v.z)}); }

// The course as built: every object under the root in hierarchy order, and the builder's results.
ojson CourseDump(const GameManager& gm) {
  ojson objects = ojson::array();
  std::function<void(const engine::Object*, const std::string&)> walk = [&](const engine::Object* o,
                                                                            const std::string& path) {
    for (const auto& c : o->Children()) {
      const std::string p = path + "/" + c->Name();
      objects.push_back(ojson{{"path", p},
                         {"name", c->Name()},
                         {"position", Vec(c->Position())},
                         {"euler", Vec(c->EulerAngles())},
                         {"scale", Vec(c->LocalScale())},
                         {"active", c->ActiveSelf()}});
      walk(c.get(), p);
    }
  };
  if (const engine::Object* root = gm.BG_Parent.Get()) walk(root, root->Name());
  return ojson{{"Level", gm.Level},
          {"levelEntryId", gm.levelEntryId},
          {"PanelCount", gm.PanelCount},
          {"finDist", Num(gm.finDist)},
          {"finRoadDist", Num(gm.finRoadDist)},
          {"finDist_End", Num(gm.finDist_End)},
          {"Sliced_Total", GameManager::Sliced_Total},
          {"objects", objects}};
}

}  // namespace

// A scripted tap on a control: the first active button on an object of that name.
void ClickButton(engine::Runtime& rt, const std::string& name) {
  for (engine::Button* b : rt.scene.FindComponents<engine::Button>())
    if (b->GetObject()->Name() == name && b->IsActiveAndEnabled()) {
      b->Click();
      return;
    }
  engine::LogWarning("input script: no active button named '" + name + "' to click");
}

namespace {
// Scripted taps of a frame, dispatched where the pointer's clicks are: after Update and the
// routines, so the screen a tap replaces takes no further step of its own.
struct ScriptedClicks final : engine::System {
  explicit ScriptedClicks(engine::Runtime& rt) : rt(rt) {}
  engine::Runtime& rt;
  std::vector<std::string> due;
  void PostUpdate(float) override {
    std::vector<std::string> now;
    now.swap(due);
    for (const std::string& name : now) ClickButton(rt, name);
  }
};
}  // namespace

// ---- Branches --------------------------------------------------------------------------------
namespace {
// An input script played from the same start as the main run: it is forked from the main run at
// the first frame where its input differs, so the frames before are played once for all of them.
// The fork has the whole state of the main run, so its report is the one a run of its own would
// write.
struct Branch {
  std::string input, report;
  fs::path dataDir;
  engine::InputScript script;
  uint64_t from = 0;  // first frame whose input differs from the main run's (UINT64_MAX: none)
};

bool SameEvent(const engine::InputEvent& a, const engine::InputEvent& b) {
  return a.frame == b.frame && a.kind == b.kind && a.key == b.key && a.target == b.target && a.position == b.position;
}

uint64_t FirstDifference(const engine::InputScript& a, const engine::InputScript& b) {
  size_t i = 0;
  while (i < a.events.size() && i < b.events.size() && SameEvent(a.events[i], b.events[i])) ++i;
  uint64_t f = UINT64_MAX;
  if (i < a.events.size()) f = std::min(f, a.events[i].frame);
  if (i < b.events.size()) f = std::min(f, b.events[i].frame);
  return f;
}

// Lines "INPUT<tab>REPORT<tab>DATADIR"; blank lines and lines starting with # are skipped.
std::vector<Branch> ReadBranches(const Options& o, const engine::InputScript& main, const fs::path& mainDataDir) {
  std::vector<Branch> out;
  std::set<fs::path> reports;
  auto key = [](const std::string& path) {
    std::error_code ec;
    return fs::absolute(path, ec).lexically_normal();
  };
  if (!o.reportFile.empty()) reports.insert(key(o.reportFile));
  std::istringstream in(ReadTextFile(o.branchesFile));
  std::string line;
  for (int n = 1; std::getline(in, line); ++n) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    const std::string where = o.branchesFile + ": line " + std::to_string(n) + ": ";
    const std::vector<std::string> f = course::Split(line, "\t");
    if (f.size() != 3 || f[0].empty() || f[1].empty() || f[2].empty())
      throw BadInput(where + "expected INPUT, REPORT and DATADIR separated by tabs");
    Branch b{.input = f[0], .report = f[1], .dataDir = {}, .script = {}};
    std::string err, text;
    try {
      text = ReadTextFile(b.input);
    } catch (const BadInput& e) {
      throw BadInput(where + e.what());
    }
    auto script = engine::InputScript::Parse(text, err);
    if (!script) throw BadInput(where + b.input + ": " + err);
    b.script = std::move(*script);
    CheckOutputPath("a branch's report", b.report);
    if (!reports.insert(key(b.report)).second) throw BadInput(where + b.report + ": a report named twice (one would overwrite the other)");
    b.dataDir = engine::ResolveDataDir(f[2]);
    if (b.dataDir.empty()) throw BadInput(where + "cannot use the data directory " + f[2]);
    std::error_code ec;
    if (fs::equivalent(b.dataDir, mainDataDir, ec)) throw BadInput(where + f[2] + ": the main run's data directory");
    b.from = FirstDifference(main, b.script);
    out.push_back(std::move(b));
  }
  std::stable_sort(out.begin(), out.end(), [](const Branch& a, const Branch& b) { return a.from < b.from; });
  return out;
}

// A branch's data directory starts as the main run's at the fork: the progress store and the
// analytics file as they are then.
void CopyDataDir(const fs::path& from, const fs::path& to) {
  for (const char* name : {"prefs.json", "analytics.jsonl"}) {
    std::error_code ec;
    if (fs::exists(from / name, ec)) {
      if (!fs::copy_file(from / name, to / name, fs::copy_options::overwrite_existing, ec))
        throw std::runtime_error((to / name).string() + ": cannot be written (" + ec.message() + ")");
    } else {
      fs::remove(to / name, ec);
    }
  }
}

// The forked branches still running, at most `jobs` at once.
struct BranchProcesses {
  int jobs = 1;
  std::map<pid_t, std::string> running;  // pid: the branch's input file
  std::vector<std::string> failed;
  void WaitOne() {
    int status = 0;
    pid_t pid = ::waitpid(-1, &status, 0);
    if (pid < 0) {
      if (errno == EINTR) return;
      throw std::runtime_error(std::string("waitpid: ") + std::strerror(errno));
    }
    auto it = running.find(pid);
    if (it == running.end()) return;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
      failed.push_back(it->second + (WIFEXITED(status) ? ": exit code " + std::to_string(WEXITSTATUS(status))
                                                      : ": killed by signal " + std::to_string(WTERMSIG(status))));
    running.erase(it);
  }
  // True in the forked process. The branch's data directory is filled first: once forked, the
  // main run goes on writing its own.
  bool Fork(const Branch& b, const fs::path& mainDataDir) {
    while (static_cast<int>(running.size()) >= jobs) WaitOne();
    CopyDataDir(mainDataDir, b.dataDir);
    std::fflush(nullptr);  // nothing buffered is written twice
    pid_t pid = ::fork();
    if (pid < 0) throw std::runtime_error(std::string("fork: ") + std::strerror(errno));
    if (pid == 0) {
      running.clear();
      return true;
    }
    running[pid] = b.input;
    return false;
  }
};
}  // namespace

// ---- Run -------------------------------------------------------------------------------------
int Run(const Options& o) {
  try {
    // Check every input file before anything is loaded or stored.
    std::optional<engine::InputScript> script;
    if (!o.inputFile.empty()) {
      std::string err;
      script = engine::InputScript::Parse(ReadTextFile(o.inputFile), err);
      if (!script) throw BadInput(o.inputFile + ": " + err);
    }
    std::optional<std::string> levelText, afterSeq;
    if (!o.levelTextFile.empty()) levelText = ReadTextFile(o.levelTextFile);
    if (!o.afterSequenceFile.empty()) afterSeq = ReadTextFile(o.afterSequenceFile);
    CheckOutputPath("--dump-course", o.dumpCourseFile);
    CheckOutputPath("--report", o.reportFile);
    CheckOutputPath("--screenshot", o.screenshotFile);
    engine::TestAdsSettings adsSettings;
    if (std::string err; !o.ads.empty() && !engine::ParseTestAdsSettings(o.ads, adsSettings, err))
      throw BadInput("--ads: " + err);
    // The terminal shows warnings and errors; the information lines go there only when asked.
    engine::SetLogEchoMinLevel(o.verbose ? engine::LogLevel::Info : engine::LogLevel::Warning);
    struct LogRestore {
      ~LogRestore() {
        engine::SetLogFile("");
        engine::SetLogEchoMinLevel(engine::LogLevel::Info);
      }
    } logRestore;
    fs::path dataDir = engine::ResolveDataDir(o.dataDir);
    if (dataDir.empty()) throw BadInput("cannot use the data directory" + (o.dataDir.empty() ? "" : " " + o.dataDir));
    CheckDistinctFiles(o, dataDir);
    std::vector<Branch> branches;
    if (!o.branchesFile.empty()) {
      if (!o.headless) throw BadInput("--branches plays headless only (add --headless)");
      for (auto [flag, value] : {std::pair{"--log", &o.logFile}, {"--dump-course", &o.dumpCourseFile}, {"--screenshot", &o.screenshotFile}})
        if (!value->empty()) throw BadInput(std::string("--branches cannot be combined with ") + flag);
      branches = ReadBranches(o, script ? *script : engine::InputScript{}, dataDir);
    }
    BranchProcesses forks{.jobs = o.branchJobs, .running = {}, .failed = {}};
    size_t nextBranch = 0;
    bool inBranch = false;         // this process is a forked branch
    std::string reportFile = o.reportFile;
    if (!o.logFile.empty() && !engine::SetLogFile(o.logFile)) throw BadInput(o.logFile + ": cannot be written");

    RegisterGameComponents();
    std::unique_ptr<engine::Window> window;  // declared first: its GL context outlives the runtime's device
    engine::Runtime rt({.assetRoot = {}, .prefsFile = dataDir / "prefs.json"});
    rt.dataDir = dataDir;
    if (o.seed) engine::RandomSeed(*o.seed);
    engine::TestAds()->settings = adsSettings;

    auto levelAsset = levelText ? std::make_shared<engine::TextAsset>(engine::TextAsset{o.levelTextFile, *levelText}) : nullptr;
    auto afterAsset = afterSeq ? std::make_shared<engine::TextAsset>(engine::TextAsset{o.afterSequenceFile, *afterSeq}) : nullptr;
    bool firstLoad = true;
    rt.onSceneCreated = [&](const std::vector<engine::Object*>& roots) {
      for (engine::Object* root : roots)
        for (GameManager* gm : root->GetComponentsInChildren<GameManager>(true)) {
          if (levelAsset) gm->SpawnTxt = levelAsset;
          if (afterAsset) gm->AfterSequenceTxt = afterAsset;
          if (firstLoad && o.level) gm->ForceLevel = *o.level;
        }
      if (!o.adsConfig.empty())
        for (engine::Object* root : roots)
          for (auto* p : root->GetComponentsInChildren<Ads::AdsConfigProvider>(true)) p->configUrl = o.adsConfig;
      firstLoad = false;
    };
    // ---- Rendering: the null device headless; GL in a window or on the offscreen driver ----
    engine::RenderSystem* render = nullptr;
    if (o.headless) {
      rt.AddSystem(std::make_unique<engine::RenderSystem>(engine::MakeNullDevice()));
    } else {
      std::string err;
      // Anti-aliased edges in a window; offscreen pictures stay single-sampled (fast and exact).
      window = engine::Window::Open({.title = "TwinRun", .offscreen = o.offscreen, .msaa = o.offscreen ? 0 : 4}, err);
      if (!window) throw NoDisplay(err + (o.offscreen ? "" : "; try --offscreen or --headless"));
      auto device = engine::MakeGlDevice(rt.assets.Root() / "shaders", err);
      if (!device) throw NoDisplay(err);
      render = static_cast<engine::RenderSystem*>(rt.AddSystem(std::make_unique<engine::RenderSystem>(std::move(device))));
      engine::LogInfo("GL: " + window->Renderer());
      rt.AddSystem(std::make_unique<engine::GuiSystem>());  // drawn over the scene; absent headless
    }
    rt.AddSystem(std::make_unique<engine::UiInputSystem>());
    auto& scriptedClicks = *static_cast<ScriptedClicks*>(rt.AddSystem(std::make_unique<ScriptedClicks>(rt)));
    auto syncSize = [&] {
      if (!window) return;
      int w = 0, h = 0;
      window->DrawableSize(w, h);
      render->SetDrawableSize(w, h);
    };
    syncSize();

    // The first build is kept as text and written once its frame is over.
    std::optional<std::string> courseDump;
    struct HookReset {
      ~HookReset() { GameManager::courseBuilt = nullptr; }
    } hookReset;
    if (!o.dumpCourseFile.empty())
      GameManager::courseBuilt = [&](GameManager& gm) {
        if (!courseDump) courseDump = CourseDump(gm).dump(2) + "\n";
      };
    bool dumpWritten = false;
    auto writeDump = [&] {
      if (dumpWritten || !courseDump) return;
      if (!engine::WriteFileAtomic(o.dumpCourseFile, *courseDump)) throw BadInput(o.dumpCourseFile + ": cannot be written");
      dumpWritten = true;
    };
    rt.LoadSceneNow(o.scene);

    auto& watch = *static_cast<RunWatch*>(rt.AddSystem(std::make_unique<RunWatch>()));  // observes every step
    // One frame; false when the window was closed.
    auto step = [&](int64_t f, float dt) {
      rt.input.BeginFrame();
      if (window && !window->PumpEvents(rt.input)) return false;
      if (script) {
        script->Apply(static_cast<uint64_t>(f), rt.input);
        scriptedClicks.due = script->Clicks(static_cast<uint64_t>(f));
      }
      syncSize();
      rt.Frame(dt);
      watch.frames = f + 1;
      writeDump();
      return true;
    };
    auto screenshot = [&] {
      if (o.screenshotFile.empty()) return;
      if (!render) {
        engine::LogWarning("SCREENSHOT: --headless draws nothing; use --offscreen for a picture");
        return;
      }
      if (!render->Screenshot(o.screenshotFile)) throw BadInput(o.screenshotFile + ": cannot be written");
    };
    if (!window || window->Offscreen()) {
      // Headless and offscreen: fixed frame time, so a run is reproducible for a seed and an
      // input script. The screenshot is taken of the last frame before it is presented.
      const float dt = 1.0f / 30.0f;
      const int64_t frames = o.frames.value_or(60 * 30);
      for (int64_t f = 0; f < frames; ++f) {
        for (; !inBranch && nextBranch < branches.size() && branches[nextBranch].from == static_cast<uint64_t>(f); ++nextBranch) {
          Branch& b = branches[nextBranch];
          if (!forks.Fork(b, rt.dataDir)) continue;
          inBranch = true;
          rt.dataDir = b.dataDir;
          rt.prefs.Rebind(b.dataDir / "prefs.json");
          script = std::move(b.script);
          reportFile = b.report;
        }
        if (inBranch) branches.clear();
        // Every branch is on its own and nobody wants the main run's report: it is done.
        if (!branches.empty() && nextBranch == branches.size() && reportFile.empty()) break;
        if (!step(f, dt)) break;
        const bool stop = ((o.untilResult || o.untilDecided) && watch.firstGameOver20.has_value()) ||
                          (o.untilDecided && watch.completionDue.has_value());
        if (f + 1 == frames || stop) screenshot();
        if (window) window->Present();
        if (stop) break;
      }
      if (frames == 0 && render) {
        render->RenderNow();
        screenshot();
      }
    } else {
      // The window: real frame time, capped at the target frame rate (30 by default), until the
      // window closes or --frames frames have run. The event pump runs before each frame's input
      // is read, so the mouse and touch act as fingers.
      engine::FrameLimiter limiter(30);
      float dt = 1.0f / 30.0f;
      for (int64_t f = 0; !o.frames || f < *o.frames; ++f) {
        if (!step(f, dt)) break;
        window->Present();
        limiter.SetRate(engine::TargetFrameRate() > 0 ? engine::TargetFrameRate() : 30);
        dt = limiter.Wait();
      }
      if (render && !o.screenshotFile.empty()) {
        render->RenderNow();  // the back buffer after a swap is undefined: draw the last state again
        screenshot();
      }
    }
    if (!o.dumpCourseFile.empty() && !dumpWritten)
      throw BadInput(o.dumpCourseFile + ": no level was built to dump (run at least one frame)");

    if (!reportFile.empty() || nextBranch < branches.size()) {
      std::string text = Report(rt, watch).dump(2) + "\n";
      if (!reportFile.empty() && !engine::WriteFileAtomic(reportFile, text)) throw BadInput(reportFile + ": cannot be written");
      // Branches whose input differs only after the last frame played end as the main run did.
      for (; nextBranch < branches.size(); ++nextBranch) {
        const Branch& b = branches[nextBranch];
        CopyDataDir(rt.dataDir, b.dataDir);
        if (!engine::WriteFileAtomic(b.report, text)) throw BadInput(b.report + ": cannot be written");
      }
    }
    while (!forks.running.empty()) forks.WaitOne();
    if (!forks.failed.empty()) {
      for (const std::string& f : forks.failed) std::cerr << "twinrun: branch " << f << "\n";
      return 1;
    }
    if (!engine::LogFileGood()) {
      std::cerr << "twinrun: " << o.logFile << ": the log could not be written in full (a write failed)\n";
      return 1;
    }
    return 0;
  } catch (const engine::AssetError& e) {
    std::cerr << "twinrun: " << e.what() << "\n";
    return 2;
  } catch (const BadInput& e) {
    std::cerr << "twinrun: " << e.what() << "\n";
    return 2;
  } catch (const NoDisplay& e) {
    std::cerr << "twinrun: cannot render: " << e.what() << "\n";
    return 3;
  } catch (const std::bad_alloc&) {
    std::cerr << "twinrun: out of memory\n";
    return 1;
  } catch (const std::exception& e) {
    std::cerr << "twinrun: internal error: " << e.what() << "\n";
    return 1;
  }
}

int RunApp(int argc, char** argv) {
  int code = 0;
  auto o = ParseOptions(argc, argv, code);
  if (!o) return code;
  return Run(*o);
}

}  // namespace twinrun
