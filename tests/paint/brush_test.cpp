// Brush records: atlas cells and channel masks.
#include <gtest/gtest.h>

#include "engine/random/random.h"
#include "paint/Brush.h"

using engine::Vec4;

namespace {

TEST(Brush, ScaleBiasPicksTheCellRowByRowAndWrapsPastTheLast) {
  struct Case {
    int x, y, index;
    Vec4 want;
    int indexAfter;
  } cases[] = {
      {1, 1, -1, {1, 1, 0, 0}, -1},              // a new brush: the random cell is drawn from [0, 1)
      {4, 4, 5, {0.25f, 0.25f, 0.25f, 0.25f}, 5}, // row 1, column 1
      {4, 4, 16, {0.25f, 0.25f, 0, 0}, 0},       // past the last cell: cell 0, written back
      {4, 4, 17, {0.25f, 0.25f, 0, 0}, 0},
      {4, 2, 6, {0.25f, 0.5f, 0.5f, 0.5f}, 6},   // row 1, column 2
      {4, 2, 7, {0.25f, 0.5f, 0.75f, 0.5f}, 7},
      {4, 4, -5, {0.25f, 0.25f, -0.25f, -0.25f}, -5},  // truncating division: row -1, column -1
      {4, 4, -2, {0.25f, 0.25f, -0.5f, 0}, -2},  // row 0, column -2
      // No columns or rows (bad settings): one cell, not a division by zero.
      {0, 0, 0, {1, 1, 0, 0}, 0},
      {0, 4, 2, {1, 0.25f, 0, 0.5f}, 2},  // one column of 4 rows
      {-2, -2, 3, {1, 1, 0, 0}, 0},
  };
  for (const Case& c : cases) {
    Brush b;
    b.splatsX = c.x;
    b.splatsY = c.y;
    b.splatIndex = c.index;
    Vec4 got = b.GetScaleBias();
    EXPECT_EQ(got, c.want) << c.x << "x" << c.y << " index " << c.index;
    EXPECT_EQ(b.splatIndex, c.indexAfter) << c.x << "x" << c.y << " index " << c.index;
  }
}

TEST(Brush, RandomCellIsDrawnAnewEachCallFromTheWholeGrid) {
  engine::RandomSeed(3);
  Brush b;
  b.splatsX = 4;
  b.splatsY = 4;
  bool seen[16] = {};
  for (int i = 0; i < 400; ++i) {
    Vec4 sb = b.GetScaleBias();
    int column = static_cast<int>(sb.z * 4 + 0.5f), row = static_cast<int>(sb.w * 4 + 0.5f);
    ASSERT_TRUE(column >= 0 && column < 4 && row >= 0 && row < 4);
    seen[row * 4 + column] = true;
    EXPECT_EQ(b.splatIndex, -1);
  }
  for (int c = 0; c < 16; ++c) EXPECT_TRUE(seen[c]) << "cell " << c << " never drawn";
}

TEST(Brush, ChannelMaskIsOneHotOrEmpty) {
  struct Case {
    int channel;
    Vec4 want;
  } cases[] = {{0, {1, 0, 0, 0}}, {1, {0, 1, 0, 0}}, {2, {0, 0, 1, 0}}, {3, {0, 0, 0, 1}},
               {4, {0, 0, 0, 0}}, {-1, {0, 0, 0, 0}}, {100, {0, 0, 0, 0}}};
  for (const Case& c : cases) {
    Brush b;
    b.splatChannel = c.channel;
    EXPECT_EQ(b.GetChannelMask(), c.want) << "channel " << c.channel;
  }
}

TEST(Brush, NewBrushDefaults) {
  Brush b;
  EXPECT_EQ(b.splatTexture, nullptr);
  EXPECT_EQ(b.splatsX, 1);
  EXPECT_EQ(b.splatsY, 1);
  EXPECT_EQ(b.splatIndex, -1);
  EXPECT_EQ(b.splatScale, 1);
  EXPECT_EQ(b.splatRandomScaleMin, 1);
  EXPECT_EQ(b.splatRandomScaleMax, 1);
  EXPECT_EQ(b.splatChannel, 0);
}

}  // namespace
