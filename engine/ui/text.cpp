#include "engine/ui/text.h"

#include <algorithm>
#include <cmath>

#include "engine/core/describe.h"
#include "engine/core/log.h"
#include "engine/core/world.h"
#include "engine/ui/canvas.h"

namespace stage {

void Text::describe(Describe<Text>& d) {
  d.inherit<Graphic>()
      .field("text", &Text::text)
      .field("font", &Text::font)
      .field("fontSize", &Text::fontSize);
  describeAnchorField(d, "alignment", &Text::alignment);
  d.field("richText", &Text::richText)
      .field("horizontalOverflow", &Text::horizontalOverflow,
             {{"Wrap", HorizontalWrapMode::Wrap}, {"Overflow", HorizontalWrapMode::Overflow}})
      .field("lineSpacing", &Text::lineSpacing)
      .field("bestFit", &Text::bestFit)
      .field("minFontSize", &Text::minFontSize)
      .field("balancedWrap", &Text::balancedWrap)
      .state([](const Text& t, Json& j) { j["text"] = t.text; });
}

Text::Text() {
  raycastTarget = false;
  color = {0.196f, 0.196f, 0.196f, 1};
}

void Text::setFont(std::shared_ptr<Font> f) {
  font.path = f ? f->name() : std::string();
  font.asset = std::move(f);
}

std::shared_ptr<Font> Text::usedFont() const { return font.asset ? font.asset : Font::fallback(); }

TextSettings Text::settingsAt(float scale) const {
  TextSettings s;
  s.font = usedFont();
  s.size = std::max(1, static_cast<int>(std::lround(static_cast<float>(fontSize) * scale)));
  s.color = drawnColor();
  s.alignment = alignment;
  s.wrap = horizontalOverflow == HorizontalWrapMode::Wrap;
  s.lineSpacing = lineSpacing;
  s.richText = richText;
  return s;
}

float Text::preferredWidth() const {
  const Canvas* c = rootCanvasOf(object());
  const float k = c ? c->scaleFactor() : 1.0f;
  return preferredTextWidth(text, settingsAt(k)) / k;
}

float Text::preferredHeight() const {
  const UiFrame f = uiFrameOf(object(), world().screenSize());
  return preferredTextHeight(text, settingsAt(f.scale), f.rect.width * f.scale) / f.scale;
}

const TextLayout& Text::layoutIn(const UiFrame& frame) const {
  const float k = frame.scale;
  const TextSettings s = settingsAt(k);
  const int minPx = std::clamp(static_cast<int>(std::lround(static_cast<float>(minFontSize) * k)), 1, s.size);
  CacheKey key{text,     s.font.get(), s.size,  frame.rect.width * k, frame.rect.height * k, s.alignment, s.wrap,
               s.richText, s.lineSpacing, s.color, bestFit,             balancedWrap,          minPx};
  if (!cacheValid_ || !(key == cacheKey_)) {
    cached_ = fitLayout(s, key.width, key.height, minPx);
    if (cached_.cut)
      logWarning("Text '" + object().path() + "': " + std::to_string(text.size()) +
                 " bytes of text cut to what its rectangle can show");
    cacheKey_ = std::move(key);
    cacheValid_ = true;
  }
  return cached_;
}

TextLayout Text::fitLayout(TextSettings s, float width, float height, int minPx) const {
  const Rect area{0, 0, width, height};
  TextLayout layout = layoutText(text, s, area);
  if (!s.wrap || !layout.font) return layout;
  // A little under a pixel of slack: bounds are sums of rounded glyph boxes.
  while (bestFit && s.size > minPx && layout.bounds.height > height + 0.5f) {
    s.size = std::max(minPx, std::min(s.size - 1, static_cast<int>(static_cast<float>(s.size) * 0.95f)));
    layout = layoutText(text, s, area);
  }
  const std::size_t lines = layout.lines.size();
  if (!balancedWrap || lines < 2) return layout;
  // The narrowest width with no more lines (fewer lines need more width, so this is monotone).
  float lo = 0, hi = width;
  for (int i = 0; i < 14 && hi - lo > 1; ++i) {
    const float mid = (lo + hi) * 0.5f;
    (layoutText(text, s, {0, 0, mid, height}).lines.size() <= lines ? hi : lo) = mid;
  }
  // The narrower block keeps the text's alignment in the whole rectangle.
  float x = 0;
  switch (s.alignment) {
    case TextAnchor::UpperCenter:
    case TextAnchor::MiddleCenter:
    case TextAnchor::LowerCenter: x = (width - hi) * 0.5f; break;
    case TextAnchor::UpperRight:
    case TextAnchor::MiddleRight:
    case TextAnchor::LowerRight: x = width - hi; break;
    default: break;
  }
  return layoutText(text, s, {x, 0, hi, height});
}

void Text::populate(UiDrawContext& ctx, const UiFrame& frame) {
  if (drawnColor().a <= 0 || text.empty()) return;
  const TextLayout& layout = layoutIn(frame);
  if (!layout.font || layout.lines.empty()) return;
  // Layout pixels run right and down from the rectangle's top-left corner.
  const float k = frame.scale;
  const Vec2 x = frame.toScreen.applyVector({1 / k, 0}), y = frame.toScreen.applyVector({0, -1 / k});
  TextPlacement at;
  at.origin = ctx.toDrawing(frame.toScreen.apply({frame.rect.x, frame.rect.yMax()}));
  at.xAxis = {x.x, -x.y};
  at.yAxis = {y.x, -y.y};
  addTextItems(ctx.list, layout, at, ctx.keys());
}

}  // namespace stage
