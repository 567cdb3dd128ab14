// engine/render: the UI atlas (FreeType glyphs, the sprite set, a white texel) and text layout.
// Engine-internal: UI drawing and 3-D texts use it; game code sets Text::text and TextMesh::text.
//
// One RGBA texture holds everything the UI draws, so a whole canvas is usually one draw call.
// Glyphs are baked once at kBasePixels and scaled. Sprites for "<sprite name=…>" tags and for
// Image::sprite come from assets/ui/sprites/NAME.png when that file exists; otherwise the built-in
// set draws them: "coin", "x" + any whole number ("x1", "x2", "x10", …), "circle", "ring",
// "rounded", "white", "star", "heart", "arrow", "hand", "play", "knife", "clock".
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/math/math.h"
#include "engine/render/render.h"

namespace engine {

struct AtlasRegion {
  Vec2 uvMin{0, 0}, uvMax{0, 0};
  int width = 0, height = 0;  // pixels
};

struct GlyphInfo {
  AtlasRegion region;       // empty for blanks
  float left = 0, top = 0;  // bearing from the pen on the baseline, pixels (y up)
  float advance = 0;        // pixels
};

class UiAtlas {
 public:
  static constexpr float kBasePixels = 64;  // em size the glyphs are baked at
  static UiAtlas& Get();                    // the process-wide atlas, made on first use
  bool HasFont() const { return face_ != nullptr; }
  const GlyphInfo* Glyph(uint32_t codepoint);          // baked on first use; null if the font lacks it
  const AtlasRegion* Sprite(std::string_view name);    // null for an unknown name (logged once)
  float Kerning(uint32_t left, uint32_t right) const;  // pixels at kBasePixels
  float Ascender() const { return ascender_; }         // pixels at kBasePixels
  float Descender() const { return descender_; }       // negative
  float LineHeight() const { return lineHeight_; }
  Vec2 WhiteUv() const;  // a texel of plain white
  const TextureRef& AtlasTexture() const { return texture_; }
  ~UiAtlas();

 private:
  UiAtlas();
  bool Place(int w, int h, int& x, int& y);                            // shelf packing; false when full
  AtlasRegion Insert(const std::vector<uint8_t>& rgba, int w, int h);  // rows top-down
  std::vector<uint8_t> RenderSprite(std::string_view name, int& w, int& h);
  void* library_ = nullptr;  // FT_Library
  void* face_ = nullptr;     // FT_Face
  TextureRef texture_;
  int shelfX_ = 0, shelfY_ = 0, shelfH_ = 0;
  float ascender_ = 48, descender_ = -16, lineHeight_ = 76;
  std::unordered_map<uint32_t, GlyphInfo> glyphs_;
  std::unordered_map<std::string, AtlasRegion> sprites_;
  std::unordered_map<std::string, bool> missingSprites_;
};

// ---- Layout ----------------------------------------------------------------------------------
struct TextQuad {
  Vec2 min, max;  // layout units, y up
  Vec2 uvMin, uvMax;
  Color color;
  bool sprite = false;  // an inline sprite, not a glyph
};

struct TextLayoutDesc {
  float fontSize = 48;  // em size in layout units
  int alignment = 1;    // 0 left, 1 centre, 2 right
  Vec2 box{0, 0};       // the box centred on the origin; width 0: no wrapping
  Color color{1, 1, 1, 1};
};

// Appends the quads of text, laid out in the box: lines break at '\n' and wrap at spaces when
// they pass the box width; the block of lines is centred vertically on the origin.
// "<sprite name=N>" (quotes optional) draws sprite N inline at the line's height; any other
// "<…>" tag is dropped. Returns the size of the laid-out block.
Vec2 LayoutText(std::string_view text, const TextLayoutDesc& desc, std::vector<TextQuad>& out);

}  // namespace engine
