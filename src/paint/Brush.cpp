/*
 * Turns a brush's settings into the values a splat carries: the atlas cell as scale and offset,
 * and the channel as a mask. Cell lookup can write corrected settings back into the brush, so
 * everyone sharing it sees them.
 */
#include "paint/Brush.h"

#include "engine/log/log.h"
#include "engine/random/random.h"
#include "engine/scene/fields.h"

#include <algorithm>
#include <string>
#include <utility>

using engine::Vec4;

Vec4 Brush::GetScaleBias() {
  // An atlas has at least one column and row: the cell arithmetic divides by them.
  splatsX = std::max(splatsX, 1);
  splatsY = std::max(splatsY, 1);
  int n = splatsX * splatsY;
  float su = 1.0f / static_cast<float>(splatsX), sv = 1.0f / static_cast<float>(splatsY);
  int c;
  if (splatIndex >= n) {
    c = 0;
    splatIndex = 0;
  } else if (splatIndex == -1) {
    c = engine::RandomRange(0, n);
  } else {
    c = splatIndex;  // below -1 too: truncating division then gives zero or negative offsets
  }
  // With 4 columns, 2 rows and index 6, row is 1 and column is 2, giving scale 0.25, 0.5 and
  // offset 0.5, 0.5.
  int row = c / splatsX;
  int column = c - row * splatsX;
  return {su, sv, static_cast<float>(column) * su, static_cast<float>(row) * sv};
}

Vec4 Brush::GetChannelMask() const {
  switch (splatChannel) {
    case 0: return {1, 0, 0, 0};
    case 1: return {0, 1, 0, 0};
    case 2: return {0, 0, 1, 0};
    case 3: return {0, 0, 0, 1};
    default: return {0, 0, 0, 0};
  }
}

void Brush::Fields(engine::FieldVisitor& v) {
  v.Field("splatsX", splatsX);
  v.Field("splatsY", splatsY);
  // Checked after the visitor has had both counts, so a bad one is reported by name here rather
  // than silently raised to 1 in GetScaleBias.
  for (auto [name, count] : {std::pair<const char*, int*>{"splatsX", &splatsX}, {"splatsY", &splatsY}})
    if (*count < 1) {
      engine::LogWarning(std::string("Brush: ") + name + " " + std::to_string(*count) + " is not a count of atlas cells; using 1");
      *count = 1;
    }
  v.Field("splatIndex", splatIndex);
  v.Field("splatScale", splatScale);
  v.Field("splatRandomScaleMin", splatRandomScaleMin);
  v.Field("splatRandomScaleMax", splatRandomScaleMax);
  v.Field("splatChannel", splatChannel);
}
