// Paint brushes and the splats they leave on a paint target's queue.
//
// A Brush is shared by reference: painters and the demo change its channel and cell index in
// place, and every later splat of that brush (queued ones too, for the atlas) sees the change.
#pragma once

#include "engine/math/math.h"
#include "engine/render/render.h"

#include <memory>

namespace engine {
class FieldVisitor;
}

// The paint setting a painter or the demo owns and hands to the painting operations.
struct Brush {
  engine::TextureRef splatTexture;  // atlas of equal cells, splatsX x splatsY; read when a batch renders
  int splatsX = 1;                  // atlas columns, at least 1
  int splatsY = 1;                  // atlas rows, at least 1
  int splatIndex = -1;              // cell to stamp, row by row from 0; -1: a random cell per splat
  float splatScale = 1;             // size factor; also the radius a ray's paint spreads over
  float splatRandomScaleMin = 1;    // bounds of the random size factor drawn per splat
  float splatRandomScaleMax = 1;
  int splatChannel = 0;             // 0..3 = r, g, b, a of the paint texture; anything else: empty mask

  // Atlas cell as (scale u, scale v, offset u, offset v). An index at or past the last cell wraps
  // to 0 and stays there; -1 draws a random cell on every call.
  engine::Vec4 GetScaleBias();
  engine::Vec4 GetChannelMask() const;  // one-hot mask of splatChannel, all zero when out of 0..3
  // The numeric settings by name, for components that carry a brush in scene files.
  void Fields(engine::FieldVisitor& v);
};
using BrushRef = std::shared_ptr<Brush>;

// One stamp waiting on a paint target's queue.
struct Splat {
  engine::Mat4 splatMatrix{1.0f};          // world to splat space (inverse of its placement)
  engine::Vec4 channelMask{0, 0, 0, 0};
  engine::Vec4 scaleBias{1, 1, 0, 0};
  BrushRef brush;                          // not copied: the atlas is looked up at render time
};
