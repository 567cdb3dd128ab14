// Steady play of a shipped level as `twinrun --headless` plays it: the null render device and
// the button input on the runtime, the level's stored winning script and the solver's seed
// (level_play.h), one frame of 1/30 s at a time, with each frame's heap allocations counted
// (alloc_counter.h). Shared by BM_SteadyPlayAllocations and the allocation test.
//
// A frame is steady when the run is under way (GameOver 0, the pair running, 2 s or more in,
// the final jump not begun) and no object or component entered or left the scene in it. Frames
// that create or destroy something (a coin's "+1", a praise text, a tutorial prompt, a slice
// and its pieces, a background panel, an expired effect) are events: they allocate by nature.
#pragma once

#include "engine/app/runtime.h"
#include "engine/input/input.h"

#include <cstdint>
#include <memory>

struct SteadyPlayTally {
  int steadyFrames = 0, eventFrames = 0;
  uint64_t steadyAllocations = 0;  // operator new in steady frames (goal: none)
  uint64_t eventAllocations = 0;
  uint64_t steadyHeapBlocks = 0;   // blocks from the C heap in steady frames (Bullet's too)
  int presses = 0, releases = 0;   // finger changes in steady frames
  float fromZ = 0, toZ = 0;        // the pivot's z over the stretch
  int finalGameOver = 0;           // the run state when the stretch ended
};

class SteadyPlay {
 public:
  // renderWalk: the null device also builds its draw lists, as a GL frame would.
  SteadyPlay(int level, bool renderWalk);
  ~SteadyPlay();
  // Loads the level and plays its script until the run leaves steady play (the final jump, a
  // result, or the script's time is up). A second play in the same runtime starts from a scene
  // loaded again, as a retry does, with every buffer the first one grew.
  SteadyPlayTally Play();
  engine::Runtime& Runtime() { return *rt_; }

 private:
  int level_;
  engine::InputScript script_;
  std::unique_ptr<engine::Runtime> rt_;
};
