// Steady play allocates nothing on the heap once warm: levels played headless with their stored
// winning scripts, counted frame by frame through the program's own operator new (this program
// alone carries the counting hook; the sanitizer build leaves it out).
#include <gtest/gtest.h>

#include "alloc_counter.h"
#include "steady_play.h"

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

// The hook must see the allocations of the standard containers, or the tests below prove nothing.
TEST(AllocationCounter, CountsTheHeapAllocationsOfTheProgram) {
  const uint64_t before = AllocationCount();
  auto number = std::make_unique<int>(7);
  std::string text(100, 'x');
  std::vector<int> list;
  list.reserve(64);
  EXPECT_GE(AllocationCount() - before, 3u);
  EXPECT_EQ(*number + text.size() + list.capacity(), 7u + 100u + 64u);
  // The C heap's blocks: operator new's, and those a library takes itself.
  const uint64_t blocks = HeapBlockCount();
  void* (*volatile take)(size_t) = std::malloc;  // called as a library would: not optimised away
  void* raw = take(40);
  auto kept = std::make_unique<double>(1.5);
  EXPECT_GE(HeapBlockCount() - blocks, 2u);
  std::free(raw);
  EXPECT_EQ(*kept, 1.5);
}

struct SteadyCase {
  int level;
  bool renderWalk;      // the null device also builds the draw lists, as a drawn frame does
  int minSteadyFrames;  // the stretch is long (30 a second)
  float minDistance;    // and the pair covers the course
  int minPresses, minReleases;
  // Also no block from the C heap (Bullet's own). Level 3 takes two in its 948 steady frames,
  // where one of Bullet's pair caches first needs a size it never held.
  bool noHeapBlocks;
};

class SteadyPlayAllocations : public testing::TestWithParam<SteadyCase> {};

TEST_P(SteadyPlayAllocations, SteadyFramesAllocateNothingOnceTheBuffersHaveGrown) {
  const SteadyCase& c = GetParam();
  SteadyPlay play(c.level, c.renderWalk);
  const SteadyPlayTally first = play.Play();  // grows the engine's buffers
  const SteadyPlayTally t = play.Play();      // the scene loaded again, as a retry does
  // The stretch is real play: long, moving, steered, and it ended at the final jump, not a failure.
  EXPECT_GE(t.steadyFrames, c.minSteadyFrames);
  EXPECT_GE(t.toZ - t.fromZ, c.minDistance);
  EXPECT_GE(t.presses, c.minPresses);
  EXPECT_GE(t.releases, c.minReleases);
  EXPECT_EQ(t.finalGameOver, 0) << "the run left steady play by failing";
  EXPECT_EQ(t.steadyFrames, first.steadyFrames) << "the second play differs from the first";
  // Frames that create or destroy objects stay a small part of it.
  EXPECT_LT(t.eventFrames * 5, t.steadyFrames);
  EXPECT_EQ(t.steadyAllocations, 0u) << "over " << t.steadyFrames << " steady frames";
  if (c.noHeapBlocks) {
    EXPECT_EQ(t.steadyHeapBlocks, 0u) << "over " << t.steadyFrames << " steady frames";
  }
}

// Level 1 holds the finger down through most of its course (swings, colour changes, coins; its
// one press after 2 s answers the tutorial prompt, an event frame); level 3 swings and lets go.
// With the draw lists: trails, particles, 3-D texts and the HUD's texts laid out as they change.
INSTANTIATE_TEST_SUITE_P(Levels, SteadyPlayAllocations,
                         testing::Values(SteadyCase{1, false, 300, 60, 0, 0, true}, SteadyCase{3, false, 400, 90, 2, 2, false},
                                         SteadyCase{1, true, 300, 60, 0, 0, true}, SteadyCase{3, true, 400, 90, 2, 2, false}),
                         [](const testing::TestParamInfo<SteadyCase>& i) {
                           return "Level" + std::to_string(i.param.level) + (i.param.renderWalk ? "Drawn" : "");
                         });

}  // namespace
