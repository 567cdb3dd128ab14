#include "engine/app/runtime.h"
#include "engine/slicing/slicing.h"

#include <gtest/gtest.h>

using namespace engine;

TEST(Slicing, EverySliceTakesAFreshIdentifier) {
  Runtime rt;
  Knife* a = CreateObject("a")->AddComponent<Knife>();
  Knife* b = CreateObject("b")->AddComponent<Knife>();
  EXPECT_EQ(a->SliceId(), 0);
  a->BeginNewSlice();
  b->BeginNewSlice();
  const int first = a->SliceId();
  EXPECT_NE(first, 0);
  EXPECT_NE(b->SliceId(), first);
  a->BeginNewSlice();
  EXPECT_NE(a->SliceId(), first);
  EXPECT_NE(a->SliceId(), b->SliceId());
}

TEST(Slicing, CutHookIsSharedAndReplaceable) {
  Runtime rt;
  Sliceable* s = CreateObject("s")->AddComponent<Sliceable>();
  Sliceable::SetCutHook([](Sliceable& target, const SlicePlane& plane) {
    return CutAttempt{target.GetObject(), plane, {}};
  });
  ASSERT_TRUE(Sliceable::GetCutHook());
  CutAttempt r = Sliceable::GetCutHook()(*s, SlicePlane{{1, 2, 3}, {0, 0, 1}});
  EXPECT_EQ(r.object.Get(), s->GetObject());
  EXPECT_EQ(r.plane.point, Vec3(1, 2, 3));
  Sliceable::SetCutHook(nullptr);
  EXPECT_FALSE(Sliceable::GetCutHook());
}
