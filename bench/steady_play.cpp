/*
 * Plays one level on a runtime that outlives each play and sorts the allocations of its frames
 * into a tally. The constructor sets up the systems and the scene hook once. Play() then reseeds,
 * reloads the scene and applies the script from frame 0, so a later call starts the same way on
 * whatever the runtime kept.
 */
#include "steady_play.h"

#include "alloc_counter.h"
#include "engine/log/log.h"
#include "engine/random/random.h"
#include "engine/render/device.h"
#include "engine/render/render_system.h"
#include "engine/ui/ui_input.h"
#include "level_play.h"
#include "run/GameComponents.h"
#include "run/GameManager.h"

#include <stdexcept>
#include <string>

namespace {
constexpr float kFrame = 1.0f / 30;
constexpr uint64_t kWarmFrames = 60;        // the first touch and the intro run-in
constexpr uint64_t kMaxFrames = 60 * 30;    // a minute at most

engine::InputScript WinningScript(int level) {
  std::string error;
  auto script = StoredWinningScript(level, error);
  // Reached from the constructor's initializer list, so a level without a script fails before the
  // runtime is made.
  if (!script) throw std::runtime_error(error);
  return *script;
}
}  // namespace

SteadyPlay::SteadyPlay(int level, bool renderWalk) : level_(level), script_(WinningScript(level)) {
  RegisterGameComponents();
  engine::SetLogEcho(false);
  rt_ = std::make_unique<engine::Runtime>();
  rt_->AddSystem(std::make_unique<engine::RenderSystem>(engine::MakeNullDevice(),
                                                        engine::RenderSystemDesc{.walkWithNullDevice = renderWalk}));
  rt_->AddSystem(std::make_unique<engine::UiInputSystem>());
  // Captures this, so the object must not move while the runtime can still load scenes.
  rt_->onSceneCreated = [this](const std::vector<engine::Object*>& roots) {
    for (engine::Object* r : roots)
      for (GameManager* gm : r->GetComponentsInChildren<GameManager>(true)) gm->ForceLevel = level_;
  };
}

SteadyPlay::~SteadyPlay() = default;

SteadyPlayTally SteadyPlay::Play() {
  engine::Runtime& rt = *rt_;
  engine::RandomSeed(kSolverSeed);
  rt.LoadSceneNow("game");
  SteadyPlayTally t;
  bool started = false;
  for (uint64_t f = 0; f < kMaxFrames; ++f) {
    rt.input.BeginFrame();
    script_.Apply(f, rt.input);
    const bool down = rt.input.down[0], up = rt.input.up[0];
    const uint64_t changes = rt.scene.StructureChanges();
    // Sampled right around Frame(), which keeps the script's input and the tally itself out of the
    // counts.
    const uint64_t before = AllocationCount(), blocksBefore = HeapBlockCount();
    rt.Frame(kFrame);
    const uint64_t allocations = AllocationCount() - before, blocks = HeapBlockCount() - blocksBefore;
    const GameManager* gm = GameManager::instance;
    // Skips the end check too: a run that ends at frame 30 is noticed only at frame 60.
    if (!gm || f < kWarmFrames) continue;
    t.finalGameOver = gm->GameOver;
    // finalGameOver is already stored, but the frame that ends the play is not tallied.
    if (gm->GameOver != 0 || gm->Moving <= 0 || gm->LastJump) break;
    const float z = gm->PlayerPivot ? gm->PlayerPivot->Position().z : 0;
    if (!started) t.fromZ = z;
    started = true;
    t.toZ = z;
    // The continue also leaves this frame's presses, releases and heap blocks uncounted, though
    // toZ has advanced.
    if (changes != rt.scene.StructureChanges()) {
      ++t.eventFrames;
      t.eventAllocations += allocations;
      continue;
    }
    ++t.steadyFrames;
    t.steadyAllocations += allocations;
    t.steadyHeapBlocks += blocks;
    t.presses += down;
    t.releases += up;
  }
  return t;
}
