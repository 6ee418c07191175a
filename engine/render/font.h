#pragma once
// Fonts from the packaged assets, runs of text rasterised into textures, and text layout:
// alignment, word wrapping, line spacing and rich text (<b>, <color=...>).
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/math.h"
#include "engine/render/draw_list.h"
#include "engine/render/texture.h"

namespace stage {

enum class TextAnchor {
  UpperLeft, UpperCenter, UpperRight,
  MiddleLeft, MiddleCenter, MiddleRight,
  LowerLeft, LowerCenter, LowerRight,
};
// 0, 0.5 or 1: how far along the free width (left to right) and the free height (top to bottom).
float anchorX(TextAnchor a);
float anchorY(TextAnchor a);

// A font face file (and its bold face, if one ships beside it) opened at pixel sizes on demand.
// Shared by the asset cache and whoever draws with it.
class Font {
 public:
  static constexpr const char* kFallbackName = "Fonts/Fallback";

  ~Font();
  Font(const Font&) = delete;
  Font& operator=(const Font&) = delete;

  // Reads a face file and, unless bold is empty, a bold face file; nullptr with error set when
  // a file cannot be read or is not a font. Without a bold face, bold is drawn emboldened.
  static std::shared_ptr<Font> open(const std::filesystem::path& regular, const std::filesystem::path& bold,
                                    std::string name, std::string& error);
  // The font asset "name" ("Fonts/Chalkboard"); a missing one logs one line and gives the
  // fallback (which may be nullptr, see fallback()).
  static std::shared_ptr<Font> load(const std::string& name);
  // The asset "Fonts/Fallback"; nullptr when it is missing (logged once per assets folder).
  static std::shared_ptr<Font> fallback();

  const std::string& name() const { return name_; }
  bool hasBoldFace() const;

  // Metrics at a pixel size (clamped to 1..1000), in pixels.
  int lineSkip(int px) const;           // from one baseline to the next
  int height(int px) const;             // of a rasterised run
  int ascent(int px, bool bold) const;  // from the top of a run to its baseline
  // The size of the run's texture; zero width for empty text.
  Vec2 measure(std::string_view utf8, int px, bool bold) const;
  // The run as white glyphs with alpha, to be tinted by vertex colour. Cached by (font, size,
  // bold, text) in a bounded cache shared by every font; nullptr for empty text or a failure.
  std::shared_ptr<Texture> rasterize(const std::string& utf8, int px, bool bold) const;

 private:
  struct Impl;
  explicit Font(std::unique_ptr<Impl> impl, std::string name);
  std::unique_ptr<Impl> impl_;
  std::string name_;
  std::uint64_t id_;
};

// Sets the loader of Font assets: "Fonts/Chalkboard" is the file "Fonts/Chalkboard.ttf" or
// ".otf" (or the path itself when it names a file); "<stem>-Bold.<ext>" beside it is the bold face.
void registerFontAssets();

// The cache of rasterised runs: bounded by the bytes of its pixels, least recently used out first;
// runs still held (drawn this frame) stay beyond the bound. The default bound is two screens of
// 1280x720 text, some ten times what a walk through every screen rasterises.
constexpr std::size_t kTextCacheLimit = std::size_t{8} << 20;
void setTextCacheLimit(std::size_t bytes);
std::size_t textCacheEntries();
std::size_t textCacheBytes();
void clearTextCache();

// ---- rich text ----

// A stretch of text in one style.
struct TextSpan {
  std::string text;
  bool bold = false;
  Color color;
};
// Splits text at <b>...</b> and <color=#rrggbb>, <color=#rrggbbaa> or <color=name>...</color>
// (nested); tags that are unknown, malformed or unbalanced stay in the text as written. A colour
// tag replaces red, green and blue and multiplies the alpha of base.
std::vector<TextSpan> parseRichText(std::string_view text, Color base);
// "#rrggbb", "#rrggbbaa" or one of a few names (red, green, blue, white, black, yellow, cyan,
// magenta, orange, purple, brown, grey/gray); false for anything else.
bool parseTextColor(std::string_view value, Color& out);

// ---- layout ----

struct TextSettings {
  std::shared_ptr<Font> font;  // nullptr: the fallback font
  int size = 14;               // pixels
  Color color = Color::white();
  TextAnchor alignment = TextAnchor::UpperLeft;
  bool wrap = true;       // false: lines run past the rectangle's sides
  float lineSpacing = 1;  // times the font's line skip
  bool richText = true;
};

// A run in one style; rect in pixels with the origin at the top-left.
struct TextRun {
  std::string text;
  bool bold = false;
  Color color;
  Rect rect;
};
struct TextLine {
  std::vector<TextRun> runs;  // empty for an empty line
  Rect rect;                  // the runs' box (for an empty line: its place, zero width)
};
struct TextLayout {
  std::shared_ptr<Font> font;  // nullptr: no font at all, nothing is drawn
  int size = 0;                // pixels
  std::vector<TextLine> lines;
  Rect bounds;  // around every run; zero size when there is none
  bool cut = false;  // the text was cut to what the area can show (see layoutText)
};

// Bounds of one layout: text beyond kMaxTextBytes, lines beyond twice the area's height (or
// beyond kMaxTextLines) and line width beyond kMaxLineWidth pixels are cut.
constexpr std::size_t kMaxTextBytes = 32 * 1024;
constexpr std::size_t kMaxTextLines = 1000;
constexpr float kMaxLineWidth = 8192;

// Lays text out in area (pixels, origin top-left). Words wrap at spaces (a word wider than the
// area is broken between characters), '\n' breaks a line, and the block of lines is aligned in
// the area; text taller than the area overflows it, up to the area's height again (beyond that
// it is cut, and the layout says so).
TextLayout layoutText(const std::string& text, const TextSettings& settings, const Rect& area);
// The width of the widest line without wrapping, and the height of the lines at a width.
float preferredTextWidth(const std::string& text, const TextSettings& settings);
float preferredTextHeight(const std::string& text, const TextSettings& settings, float width);

// Maps layout pixels (origin top-left, y down) to drawing pixels:
// p = origin + x * xAxis + y * yAxis. The default is the identity.
struct TextPlacement {
  Vec2 origin;
  Vec2 xAxis{1, 0};
  Vec2 yAxis{0, 1};
};
// Adds one quad per run, tinted by the run's colour; the sort keys and clip rectangle come from
// keys. Unrotated, unscaled text lands on whole pixels.
void addTextItems(DrawList& list, const TextLayout& layout, const TextPlacement& at, const DrawItem& keys);

}  // namespace stage
