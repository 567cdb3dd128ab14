// [SECTION] Atlas  [SECTION] Built-in sprites  [SECTION] Layout
#include "engine/render/text.h"

#include <ft2build.h>

#include "engine/log/log.h"
#include FT_FREETYPE_H
#include <stb_image.h>

#include <algorithm>
#include <cmath>
#include <filesystem>

namespace engine {
namespace {
// Side of the square atlas in texels. As a power of two it lets x / kAtlasSize be held exactly in
// a float, so RenderSprite can multiply a UV by it and get the same texel back.
constexpr int kAtlasSize = 1024;
// Empty texels kept on each side of an entry, so filtering at an entry's edge blends with
// transparent texels and not with a neighbour.
constexpr int kPad = 3;
constexpr const char* kFontPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr const char* kFontBoldPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";

FT_Face Face(void* f) { return static_cast<FT_Face>(f); }

// Next code point of UTF-8 text; malformed bytes read as U+FFFD.
uint32_t NextCodepoint(std::string_view s, size_t& i) {
  // Needs i < s.size(). At least one byte is consumed per call, so a loop over the text ends even
  // on malformed input.
  auto c = static_cast<unsigned char>(s[i++]);
  if (c < 0x80) return c;
  int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : -1;
  // A continuation byte (0x80 to 0xBF) cannot start a sequence; it is skipped alone.
  if (extra < 0) return 0xFFFD;
  // Keeps the payload bits of the lead byte: 5, 4 or 3 for one, two or three following bytes. E2
  // 82 AC gives 2, then 0x82, then 0x20AC.
  uint32_t cp = c & (0x3F >> extra);
  for (int k = 0; k < extra; ++k) {
    // A sequence cut short leaves i on the byte that broke it, so that byte is read as the start
    // of the next character and is not lost.
    if (i >= s.size() || (static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) return 0xFFFD;
    cp = (cp << 6) | (static_cast<unsigned char>(s[i++]) & 0x3F);
  }
  return cp;
}
}  // namespace

// ---- [SECTION] Atlas -------------------------------------------------------------------------
UiAtlas& UiAtlas::Get() {
  // Built on first use and destroyed at program exit; LayoutText and its callers thus share one
  // texture and one glyph cache.
  static UiAtlas atlas;
  return atlas;
}

UiAtlas::UiAtlas() {
  texture_ = std::make_shared<Texture>();
  texture_->name = "UI atlas";
  texture_->width = texture_->height = kAtlasSize;
  texture_->rgba.assign(static_cast<size_t>(kAtlasSize) * kAtlasSize * 4, 0);
  texture_->clamp = true;
  // A 4x4 block of white at the origin for plain rectangles.
  std::vector<uint8_t> white(4 * 4 * 4, 255);
  // Must stay the first insertion: WhiteUv computes its position from the origin and does not look
  // it up.
  Insert(white, 4, 4);
  FT_Library lib = nullptr;
  if (FT_Init_FreeType(&lib) != 0) {
    // Without FreeType or a font the atlas still works for rectangles and sprites; face_ stays
    // null, and Glyph and Kerning test for that.
    LogError("FONT: FreeType cannot start; texts are not drawn");
    return;
  }
  library_ = lib;
  FT_Face face = nullptr;
  // The bold face is preferred; the regular one is opened when the bold one fails.
  if (FT_New_Face(lib, kFontBoldPath, 0, &face) != 0 && FT_New_Face(lib, kFontPath, 0, &face) != 0) {
    LogError(std::string("FONT: [") + kFontPath + "] cannot be read (package fonts-dejavu-core); texts are not drawn");
    return;
  }
  // The size has to be set before the metrics below are read, since they belong to the current
  // size. A width of 0 means the same as the height.
  FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(kBasePixels));
  face_ = face;
  // FreeType gives these in 1/64 pixel, so 1920 means 30 pixels. The descender is negative for
  // parts below the baseline, and LayoutText relies on that sign.
  ascender_ = static_cast<float>(face->size->metrics.ascender) / 64.0f;
  descender_ = static_cast<float>(face->size->metrics.descender) / 64.0f;
  lineHeight_ = static_cast<float>(face->size->metrics.height) / 64.0f;
}

UiAtlas::~UiAtlas() {
  // The face goes first: closing the library also destroys the faces opened from it, and the
  // handle would then dangle.
  if (face_) FT_Done_Face(Face(face_));
  if (library_) FT_Done_FreeType(static_cast<FT_Library>(library_));
}

Vec2 UiAtlas::WhiteUv() const {
  // The middle of the 4x4 white block: it starts at texel kPad = 3, so its centre is at 5 / 1024.
  // Sampling there keeps filtering away from the block's edges.
  return {2.0f / kAtlasSize + static_cast<float>(kPad) / kAtlasSize,
          2.0f / kAtlasSize + static_cast<float>(kPad) / kAtlasSize};
}

// Shelf packing: entries are set left to right on a shelf as high as its tallest entry, and a new
// shelf starts above when the width runs out. x and y receive the corner inside the padding. A 4x4
// entry takes a 10x10 cell, so the next one on that shelf has its pixels 10 texels further right.
// Space is not given back.
bool UiAtlas::Place(int w, int h, int& x, int& y) {
  w += 2 * kPad;
  h += 2 * kPad;
  if (shelfX_ + w > kAtlasSize) {
    shelfX_ = 0;
    shelfY_ += shelfH_;
    shelfH_ = 0;
  }
  if (shelfY_ + h > kAtlasSize || w > kAtlasSize) return false;
  x = shelfX_ + kPad;
  y = shelfY_ + kPad;
  shelfX_ += w;
  shelfH_ = std::max(shelfH_, h);
  return true;
}

// Copies a tightly packed RGBA bitmap, top row first, into the atlas. An empty bitmap or a full
// atlas yields a default AtlasRegion, which callers cache like a real one, so the attempt is not
// repeated for that glyph or sprite.
AtlasRegion UiAtlas::Insert(const std::vector<uint8_t>& rgba, int w, int h) {
  AtlasRegion r;
  int x = 0, y = 0;
  if (w <= 0 || h <= 0) return r;
  if (!Place(w, h, x, y)) {
    static bool warned = false;
    if (!warned) LogWarning("FONT: the UI atlas is full; further glyphs and sprites are not drawn");
    warned = true;
    return r;
  }
  // Texture rows run bottom-up, the bitmap's top-down: the bitmap's top row lands highest.
  for (int j = 0; j < h; ++j) {
    // With h = 4 and y = 3, bitmap row 0 goes to texture row 6 and row 3 to texture row 3.
    uint8_t* dst = texture_->rgba.data() + (static_cast<size_t>(y + (h - 1 - j)) * kAtlasSize + x) * 4;
    std::copy_n(rgba.data() + static_cast<size_t>(j) * w * 4, static_cast<size_t>(w) * 4, dst);
  }
  // The texture object and its size stay the same when pixels are added, so the version number is
  // what shows the change.
  ++texture_->version;
  r.width = w;
  r.height = h;
  r.uvMin = {static_cast<float>(x) / kAtlasSize, static_cast<float>(y) / kAtlasSize};
  r.uvMax = {static_cast<float>(x + w) / kAtlasSize, static_cast<float>(y + h) / kAtlasSize};
  return r;
}

// Returns the cached glyph, or rasterises it on first use at kBasePixels; other sizes come from
// scaling in LayoutText. The pointer leads into glyphs_, and callers hold several while more
// glyphs are added, so that container must not move its elements on insertion.
const GlyphInfo* UiAtlas::Glyph(uint32_t cp) {
  if (auto it = glyphs_.find(cp); it != glyphs_.end()) return &it->second;
  if (!face_) return nullptr;
  FT_Face face = Face(face_);
  FT_UInt index = FT_Get_Char_Index(face, cp);
  if (index == 0 && cp != ' ') {
    glyphs_.emplace(cp, GlyphInfo{});
    return cp == '?' ? nullptr : Glyph('?');
  }
  GlyphInfo g;
  // If loading fails, g stays at its defaults and is still cached, so the load is not tried again.
  if (FT_Load_Glyph(face, index, FT_LOAD_RENDER) == 0) {
    FT_GlyphSlot slot = face->glyph;
    const FT_Bitmap& bm = slot->bitmap;
    int w = static_cast<int>(bm.width), h = static_cast<int>(bm.rows);
    std::vector<uint8_t> rgba(static_cast<size_t>(w) * h * 4);
    for (int j = 0; j < h; ++j)
      for (int i = 0; i < w; ++i) {
        // Rows are pitch bytes apart, which can be more than the width. The rendered bitmap holds
        // one coverage byte per pixel.
        uint8_t a = bm.buffer[j * bm.pitch + i];
        uint8_t* p = rgba.data() + (static_cast<size_t>(j) * w + i) * 4;
        // White with the coverage in alpha, so the quad's colour can tint the glyph freely.
        p[0] = p[1] = p[2] = 255;
        p[3] = a;
      }
    g.region = Insert(rgba, w, h);
    // Offsets from the pen position to the bitmap's left edge and from the baseline up to its top
    // edge, in pixels at kBasePixels. They are copied now because the face reuses this slot for
    // the next glyph.
    g.left = static_cast<float>(slot->bitmap_left);
    g.top = static_cast<float>(slot->bitmap_top);
    g.advance = static_cast<float>(slot->advance.x) / 64.0f;
  }
  return &glyphs_.emplace(cp, g).first->second;
}

// Adjustment between two code points in pixels at kBasePixels, which the caller must scale. It is
// 0 without a font, without a kerning table or when the lookup fails, as k starts at zero.
float UiAtlas::Kerning(uint32_t left, uint32_t right) const {
  if (!face_ || !FT_HAS_KERNING(Face(face_))) return 0;
  FT_Vector k{0, 0};
  FT_Face f = Face(face_);
  FT_Get_Kerning(f, FT_Get_Char_Index(f, left), FT_Get_Char_Index(f, right), FT_KERNING_DEFAULT, &k);
  return static_cast<float>(k.x) / 64.0f;
}

// Looks in the cache, then for a PNG in the assets, then among the drawn sprites, so a PNG with
// the same name replaces a built-in one. Returns null for an unknown name.
const AtlasRegion* UiAtlas::Sprite(std::string_view name) {
  std::string key(name);
  if (auto it = sprites_.find(key); it != sprites_.end()) return &it->second;
  if (missingSprites_.count(key)) return nullptr;
  int w = 0, h = 0;
  std::vector<uint8_t> rgba;
  std::filesystem::path file = std::filesystem::path(TWINRUN_SOURCE_ASSETS) / "ui" / "sprites" / (key + ".png");
  if (std::filesystem::exists(file)) {
    int n = 0;
    // Insert expects the top row first, so flipping is turned off for this thread whatever was set
    // before.
    stbi_set_flip_vertically_on_load_thread(0);
    if (stbi_uc* data = stbi_load(file.string().c_str(), &w, &h, &n, 4)) {
      rgba.assign(data, data + static_cast<size_t>(w) * h * 4);
      stbi_image_free(data);
    }
  }
  // Also reached when the PNG exists but cannot be decoded; RenderSprite then sets w and h anew.
  if (rgba.empty()) rgba = RenderSprite(key, w, h);
  if (rgba.empty()) {
    // Remembering the failure avoids a file check and a warning on each layout that names this
    // sprite.
    missingSprites_[key] = true;
    return nullptr;
  }
  AtlasRegion r = Insert(rgba, w, h);
  return &sprites_.emplace(key, r).first->second;
}

// ---- [SECTION] Built-in sprites --------------------------------------------------------------
namespace {

// Small RGBA drawing surface, top row first and y downwards, starting fully transparent. Colour is
// stored without being multiplied by alpha, as in a decoded PNG.
struct Canvas2D {
  int w, h;
  std::vector<uint8_t> px;
  Canvas2D(int w_, int h_) : w(w_), h(h_), px(static_cast<size_t>(w_) * h_ * 4, 0) {}
  // "over" compositing of a colour with coverage a (0..1).
  void Blend(int x, int y, Color c, float a) {
    // Pixels outside the surface are dropped, so shapes and badge labels may reach over the edge.
    if (x < 0 || y < 0 || x >= w || y >= h || a <= 0) return;
    uint8_t* p = px.data() + (static_cast<size_t>(y) * w + x) * 4;
    float sa = Clamp01(a * c.a), da = p[3] / 255.0f;
    float oa = sa + da * (1 - sa);
    auto mix = [&](int i, float s) {
      float d = p[i] / 255.0f;
      // Dividing by the result's alpha keeps the colour unmultiplied. White at coverage 0.5 on an
      // empty pixel gives colour 255 with alpha 128, not a grey fringe.
      float o = oa > 0 ? (s * sa + d * da * (1 - sa)) / oa : 0;
      p[i] = static_cast<uint8_t>(Clamp01(o) * 255.0f + 0.5f);
    };
    mix(0, c.r);
    mix(1, c.g);
    mix(2, c.b);
    p[3] = static_cast<uint8_t>(Clamp01(oa) * 255.0f + 0.5f);
  }
  // Fills where the signed distance (pixels, negative inside) says so, with a 1-pixel soft edge.
  template <class F>
  void Fill(Color c, F dist) {
    // Distances are taken at pixel centres. A distance of -0.5 or less is full coverage, 0 is half
    // and 0.5 or more is none; a pixel at -0.2 gets 0.7. Repeated fills stack, later ones on top.
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) Blend(x, y, c, Clamp01(0.5f - dist(x + 0.5f, y + 0.5f)));
  }
};

// Signed distance to a box with centre (cx, cy). The half sizes hx and hy include the corner
// radius, so r should not exceed either. With hx = hy = 10 and r = 4, the point 10 to the right of
// the centre has qx = 4, qy = -6 and distance 0.
float RoundedBox(float x, float y, float cx, float cy, float hx, float hy, float r) {
  float qx = std::abs(x - cx) - hx + r, qy = std::abs(y - cy) - hy + r;
  float ox = std::max(qx, 0.0f), oy = std::max(qy, 0.0f);
  return std::sqrt(ox * ox + oy * oy) + std::min(std::max(qx, qy), 0.0f) - r;
}

// Numbers without their own case share the default, so x4 and x7 get the same colour.
Color BadgeColor(int n) {
  switch (n) {
    case 1:
      return {0.55f, 0.62f, 0.75f, 1};
    case 2:
      return {0.25f, 0.75f, 0.35f, 1};
    case 3:
      return {0.20f, 0.55f, 0.95f, 1};
    case 5:
      return {0.65f, 0.35f, 0.90f, 1};
    case 10:
      return {0.98f, 0.45f, 0.15f, 1};
    default:
      return {0.95f, 0.70f, 0.10f, 1};
  }
}

}  // namespace

// Draws a sprite by name and sets w and h to its size. Shapes are distance functions combined by
// min (union) and max (intersection). An empty result means an unknown name, though w and h are
// set even then.
std::vector<uint8_t> UiAtlas::RenderSprite(std::string_view name, int& w, int& h) {
  w = h = 96;
  Canvas2D c(w, h);
  float mid = w / 2.0f;
  // The inner lambda copies r and mid, because r is gone once circle returns.
  auto circle = [&](float r) { return [=](float x, float y) { return std::hypot(x - mid, y - mid) - r; }; };
  if (name == "coin") {
    c.Fill({0.80f, 0.50f, 0.05f, 1}, circle(46));
    c.Fill({1.00f, 0.80f, 0.15f, 1}, circle(40));
    c.Fill({1.00f, 0.90f, 0.45f, 1}, [&](float x, float y) { return std::hypot(x - mid + 10, y - mid + 10) - 14; });
    c.Fill({0.85f, 0.55f, 0.05f, 1}, [&](float x, float y) { return RoundedBox(x, y, mid, mid, 7, 22, 4); });
  } else if (name == "circle") {
    c.Fill({1, 1, 1, 1}, circle(46));
  } else if (name == "ring") {
    // The distance to a circle of radius 40, less 6, leaves a band from radius 34 to 46.
    c.Fill({1, 1, 1, 1}, [&](float x, float y) { return std::abs(std::hypot(x - mid, y - mid) - 40) - 6; });
  } else if (name == "rounded") {
    c.Fill({1, 1, 1, 1}, [&](float x, float y) { return RoundedBox(x, y, mid, mid, 46, 46, 22); });
  } else if (name == "white") {
    w = h = 8;
    return std::vector<uint8_t>(8 * 8 * 4, 255);
  } else if (name == "star") {
    c.Fill({1, 1, 1, 1}, [&](float x, float y) {
      // y is flipped so that angles run upwards; the cosine then peaks straight up and at four
      // more angles 72 degrees apart. The outline's radius swings between 22 in the notches and 46
      // at the points.
      float a = std::atan2(mid - y, x - mid), r = std::hypot(x - mid, y - mid);
      float k = std::cos(5 * (a - 3.14159265f / 2)) * 0.5f + 0.5f;
      return r - (22 + 24 * k);
    });
  } else if (name == "heart") {
    c.Fill({1, 1, 1, 1}, [&](float x, float y) {
      // Maps the sprite to about -1..1 with v upwards for the implicit heart curve, which is
      // negative inside. The factor 30 below brings its slope near the edge closer to pixels, as
      // Fill expects.
      float u = (x - mid) / 40, v = (mid - y) / 40 + 0.2f;
      float f = std::pow(u * u + v * v - 1, 3) - u * u * v * v * v;
      return f * 30;
    });
  } else if (name == "arrow") {
    c.Fill({1, 1, 1, 1}, [&](float x, float y) {
      float body = RoundedBox(x, y, mid - 12, mid, 26, 10, 3);
      // The head narrows to the right from x = 40, and the shaft on its left is joined to it by
      // min.
      float tip = std::max(std::abs(y - mid) - (84 - x) * 0.9f, 40 - x);
      return std::min(body, std::max(tip, x - 86));
    });
  } else if (name == "hand") {
    // A hand tapping with its index finger: the finger up, the fist below with the thumb at its
    // side, grey lines between the folded fingers, a cuff, and a ripple at the fingertip.
    const Color white{1, 1, 1, 1}, grey{0.72f, 0.74f, 0.8f, 1};
    c.Fill(white, [&](float x, float y) {
      float finger = RoundedBox(x, y, 44, 38, 8.5f, 22, 8.5f);
      float fist = RoundedBox(x, y, 53, 66, 22, 17, 11);
      float thumb = RoundedBox(x, y, 31, 62, 8, 13, 8);
      return std::min({finger, fist, thumb});
    });
    for (float lx : {60.0f, 69.0f}) c.Fill(grey, [&](float x, float y) { return RoundedBox(x, y, lx, 56, 1.2f, 7, 1); });
    c.Fill(grey, [&](float x, float y) { return RoundedBox(x, y, 53, 88, 18, 5, 2); });
    c.Fill(white, [&](float x, float y) {
      float ring = std::abs(std::hypot(x - 44, y - 16) - 13) - 1.8f;
      return std::max(ring, y - 12);  // the upper half only
    });
  } else if (name == "play") {
    // A triangle pointing right, its corners softened.
    c.Fill({1, 1, 1, 1}, [&](float x, float y) {
      float u = x - (mid - 30), v = std::abs(y - mid);
      return std::max({-u, v - (80 - u) * 0.5f, u - 80}) * 0.9f - 2;
    });
  } else if (name == "knife") {
    // Blade up and to the right, the handle down and to the left.
    auto along = [&](float x, float y) { return ((x - mid) + (mid - y)) * 0.70710678f; };
    auto across = [&](float x, float y) { return ((x - mid) - (mid - y)) * 0.70710678f; };
    c.Fill({0.45f, 0.25f, 0.12f, 1}, [&](float x, float y) {
      // In the turned axes a runs from the handle to the tip and b to the lower right, so an
      // upright box can be used for the slanted handle.
      float a = along(x, y), b = across(x, y);
      return RoundedBox(a, b, -26, 0, 17, 7, 6);
    });
    c.Fill({0.88f, 0.9f, 0.96f, 1}, [&](float x, float y) {
      float a = along(x, y), b = across(x, y);
      // From the guard at a = -8 to the tip at a = 44, the back straight, the edge curving in.
      float width = 11 * Clamp01((44 - a) / 30);
      // The back lies at b = 3. The edge lies at b = -width, which is 11 up to a = 14, 5.5 at a =
      // 29 and 0 at the tip.
      return std::max({-8 - a, a - 44, -b - width, b - 3});
    });
  } else if (name == "clock") {
    c.Fill({1, 1, 1, 1}, [&](float x, float y) { return std::abs(std::hypot(x - mid, y - mid) - 38) - 7; });
    c.Fill({1, 1, 1, 1}, [&](float x, float y) { return RoundedBox(x, y, mid, mid - 12, 4, 16, 4); });
    c.Fill({1, 1, 1, 1}, [&](float x, float y) { return RoundedBox(x, y, mid + 10, mid, 14, 4, 4); });
  } else if (name.size() >= 2 && name[0] == 'x' &&
             std::all_of(name.begin() + 1, name.end(), [](char ch) { return ch >= '0' && ch <= '9'; })) {
    // w is also the caller's output, so it is changed before b is built: a badge is 128x96 and is
    // returned from b, not c.
    w = 128;
    Canvas2D b(w, h);
    int n = std::atoi(std::string(name.substr(1)).c_str());
    Color bg = BadgeColor(n);
    // A darker box reaching lower than the front one shows as a rim below it.
    b.Fill({bg.r * 0.7f, bg.g * 0.7f, bg.b * 0.7f, 1},
           [&](float x, float y) { return RoundedBox(x, y, 64, 50, 62, 44, 22); });
    b.Fill(bg, [&](float x, float y) { return RoundedBox(x, y, 64, 44, 60, 40, 20); });
    // The label, scaled to fit the badge.
    std::vector<std::pair<const GlyphInfo*, uint32_t>> gl;
    float width = 0;
    for (char ch : name) {
      // Rasterises the characters into the atlas if needed. Without a font there are none, and the
      // badge comes out without a label.
      const GlyphInfo* g = Glyph(static_cast<unsigned char>(ch));
      if (!g) continue;
      gl.emplace_back(g, static_cast<unsigned char>(ch));
      width += g->advance;
    }
    // Shrinks labels wider than 100 pixels and leaves shorter ones at their size: a width of 125
    // gives 0.8. The inner max avoids dividing by zero when no glyph was found.
    float scale = std::min(1.0f, 100.0f / std::max(width, 1.0f));
    float pen = 64 - width * scale / 2, baseline = 44 + 0.36f * kBasePixels * scale;
    const auto& atlas = texture_->rgba;
    for (auto& [g, ch] : gl) {
      // Sample the glyph back out of the atlas (rows bottom-up there).
      int gx0 = static_cast<int>(g->region.uvMin.x * kAtlasSize),
          gy0 = static_cast<int>(g->region.uvMin.y * kAtlasSize);
      for (int j = 0; j < static_cast<int>(g->region.height * scale); ++j)
        for (int i = 0; i < static_cast<int>(g->region.width * scale); ++i) {
          // Each target pixel takes the nearest source texel. Atlas rows run upwards, so j = 0
          // reads the glyph's highest row.
          int sx = gx0 + static_cast<int>(i / scale), sy = gy0 + g->region.height - 1 - static_cast<int>(j / scale);
          float a = atlas[(static_cast<size_t>(sy) * kAtlasSize + sx) * 4 + 3] / 255.0f;
          int px = static_cast<int>(pen + g->left * scale) + i, py = static_cast<int>(baseline - g->top * scale) + j;
          b.Blend(px, py, {1, 1, 1, 1}, a);
        }
      pen += g->advance * scale;
    }
    return b.px;
  } else {
    LogWarning("SPRITE: [" + std::string(name) + "] not in the sprite set (assets/ui/sprites); not drawn");
    return {};
  }
  return c.px;
}

// ---- [SECTION] Layout ------------------------------------------------------------------------
namespace {
// One laid-out unit of text. The advance is already in the units of fontSize; glyph and sprite
// point into the atlas caches and are set only for the kinds that use them.
struct Item {
  enum Kind { Glyph, Sprite, Space, Break } kind;
  uint32_t cp = 0;
  const GlyphInfo* glyph = nullptr;
  const AtlasRegion* sprite = nullptr;
  float advance = 0;
};

// "<sprite name=coin>", "<sprite name="coin">", "<sprite name='coin'>"
std::string SpriteName(std::string_view tag) {
  // tag comes without its angle brackets. An empty result means it is not a sprite tag or has no
  // name.
  size_t at = tag.find("name=");
  if (tag.substr(0, 6) != "sprite" || at == std::string_view::npos) return {};
  std::string_view n = tag.substr(at + 5);
  while (!n.empty() && (n.front() == '"' || n.front() == '\'' || n.front() == ' ')) n.remove_prefix(1);
  // The name ends at a quote or space; with neither, end is npos and substr takes the rest. From
  // name="coin" the leading quote is already removed, which leaves coin.
  size_t end = n.find_first_of("\"' ");
  return std::string(n.substr(0, end));
}
}  // namespace

// Appends quads to out without clearing it, in coordinates with y upwards and the origin at the
// centre of the block. Returns the block's size, which can exceed desc.box, as text is neither
// clipped nor shrunk.
Vec2 LayoutText(std::string_view text, const TextLayoutDesc& desc, std::vector<TextQuad>& out) {
  UiAtlas& atlas = UiAtlas::Get();
  float scale = desc.fontSize / UiAtlas::kBasePixels;
  // The descender is negative, so a sprite is as high as the ascender plus 30% of the descent.
  float spriteH = (atlas.Ascender() - atlas.Descender() * 0.3f) * scale;
  // 1. Items with their advances. The lists are kept from one layout to the next: a text
  // that changes every second (a HUD counter) allocates nothing once they have grown.
  thread_local std::vector<Item> items;
  items.clear();
  uint32_t prev = 0;
  for (size_t i = 0; i < text.size();) {
    // Whatever stands between '<' and the next '>' is left out of the text, and a known sprite
    // takes its place. A '<' with no '>' after it is drawn as a character.
    if (text[i] == '<') {
      size_t close = text.find('>', i);
      if (close != std::string_view::npos) {
        std::string name = SpriteName(text.substr(i + 1, close - i - 1));
        if (!name.empty()) {
          if (const AtlasRegion* r = atlas.Sprite(name)) {
            float w = spriteH * static_cast<float>(r->width) / std::max(1, r->height);
            // The extra 0.08 of the font size is the sprite's side margin; step 3 puts half of it
            // on the left.
            items.push_back({Item::Sprite, 0, nullptr, r, w + 0.08f * desc.fontSize});
          }
        }
        i = close + 1;
        // No kerning across a tag or a line break.
        prev = 0;
        continue;
      }
    }
    uint32_t cp = NextCodepoint(text, i);
    if (cp == '\r') continue;
    if (cp == '\n') {
      items.push_back({Item::Break});
      prev = 0;
      continue;
    }
    const GlyphInfo* g = atlas.Glyph(cp == '\t' ? ' ' : cp);
    if (!g) continue;
    float kern = prev ? atlas.Kerning(prev, cp) * scale : 0;
    bool space = cp == ' ' || cp == '\t';
    items.push_back({space ? Item::Space : Item::Glyph, cp, g, nullptr, g->advance * scale + kern});
    prev = cp;
  }
  // 2. Lines: break at Break items, and wrap at spaces past the box width.
  struct Line {
    // A half-open range of items. The break or space that ends a line belongs to neither line.
    size_t begin, end;
    float width;
  };
  thread_local std::vector<Line> lines;
  lines.clear();
  float maxW = desc.box.x;
  size_t start = 0;
  float width = 0;
  size_t lastSpace = SIZE_MAX;
  for (size_t k = 0; k < items.size(); ++k) {
    const Item& it = items[k];
    if (it.kind == Item::Break) {
      lines.push_back({start, k, width});
      start = k + 1;
      width = 0;
      lastSpace = SIZE_MAX;
      continue;
    }
    if (it.kind == Item::Space) lastSpace = k;
    width += it.advance;
    // Wraps at the latest space once the line is too wide. With advances of 10 and a box of 75,
    // "aaa bbb ccc" overflows at its second space (80), giving "aaa bbb" with width 70 and then
    // "ccc". A word without an earlier space stays whole and runs over; a box width of 0 turns
    // wrapping off.
    if (maxW > 0 && width > maxW && lastSpace != SIZE_MAX && lastSpace > start) {
      float w = 0;
      for (size_t q = start; q < lastSpace; ++q) w += items[q].advance;
      lines.push_back({start, lastSpace, w});
      start = lastSpace + 1;
      width = 0;
      // Items after the space were already counted in the old line, so their widths are summed
      // again for the new one.
      for (size_t q = start; q <= k; ++q) width += items[q].advance;
      lastSpace = SIZE_MAX;
    }
  }
  // The last line is added even when empty: an empty text is one line high, and a final newline
  // adds a blank line.
  lines.push_back({start, items.size(), width});
  // 3. Quads: the block centred vertically; each line aligned in the box.
  float lineH = atlas.LineHeight() * scale;
  float blockH = lineH * static_cast<float>(lines.size());
  float blockW = 0;
  for (auto& l : lines) blockW = std::max(blockW, l.width);
  float top = blockH / 2;
  // Without a box width, lines are aligned within the widest line.
  float halfBox = desc.box.x > 0 ? desc.box.x / 2 : blockW / 2;
  for (size_t li = 0; li < lines.size(); ++li) {
    const Line& l = lines[li];
    // Trailing spaces do not count for alignment.
    float w = l.width;
    for (size_t q = l.end; q > l.begin && items[q - 1].kind == Item::Space; --q) w -= items[q - 1].advance;
    float pen = desc.alignment == 0 ? -halfBox : desc.alignment == 2 ? halfBox - w : -w / 2;
    // Centres the ascent and descent within the line's height. With a line height of 40, ascender
    // 30 and descender -8 at scale 1, a single line has top 20 and baseline 20 - 1 - 30 = -11.
    float baseline = top - lineH * static_cast<float>(li) -
                     (lineH - (atlas.Ascender() - atlas.Descender()) * scale) / 2 - atlas.Ascender() * scale;
    for (size_t q = l.begin; q < l.end; ++q) {
      const Item& it = items[q];
      // Glyphs with no pixels get no quad, but the pen still moves on below.
      if (it.kind == Item::Glyph && it.glyph->region.width > 0) {
        const AtlasRegion& r = it.glyph->region;
        Vec2 mn(pen + it.glyph->left * scale, baseline + (it.glyph->top - static_cast<float>(r.height)) * scale);
        Vec2 mx = mn + Vec2(static_cast<float>(r.width), static_cast<float>(r.height)) * scale;
        out.push_back({mn, mx, r.uvMin, r.uvMax, desc.color, false});
      } else if (it.kind == Item::Sprite) {
        const AtlasRegion& r = *it.sprite;
        float sw = spriteH * static_cast<float>(r.width) / std::max(1, r.height);
        Vec2 mn(pen + 0.04f * desc.fontSize, baseline + atlas.Descender() * 0.3f * scale);
        // Sprites keep their own colours and take only the alpha from the text, so they fade along
        // with it.
        out.push_back({mn, mn + Vec2(sw, spriteH), r.uvMin, r.uvMax, {1, 1, 1, desc.color.a}, true});
      }
      pen += it.advance;
    }
  }
  return {blockW, blockH};
}

}  // namespace engine
