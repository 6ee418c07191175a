#pragma once
// Text on a canvas: a font at a size, aligned and wrapped in the rectangle, with rich text.
#include <memory>
#include <string>

#include "engine/core/assets.h"
#include "engine/render/font.h"
#include "engine/ui/graphic.h"

namespace stage {

enum class HorizontalWrapMode { Wrap, Overflow };

class Text : public Graphic {
 public:
  static void describe(Describe<Text>& d);
  Text();

  std::string text;
  AssetRef<Font> font;  // unset or missing: the fallback font
  int fontSize = 14;    // canvas units
  TextAnchor alignment = TextAnchor::UpperLeft;
  bool richText = true;
  HorizontalWrapMode horizontalOverflow = HorizontalWrapMode::Wrap;
  float lineSpacing = 1;
  // Wrapped text only: bestFit shrinks the size from fontSize down to minFontSize until the
  // lines fit the rectangle's height; balancedWrap keeps the number of lines but narrows them
  // to the least width that holds it, so lines come out even (no word left alone on the last).
  bool bestFit = false;
  int minFontSize = 10;
  bool balancedWrap = false;

  void setFont(std::shared_ptr<Font> f);
  // The font it draws with: its own, else the fallback; nullptr when neither exists.
  std::shared_ptr<Font> usedFont() const;
  // The width of the widest line unwrapped, and the height of the lines wrapped at the
  // rectangle's width, in canvas units.
  float preferredWidth() const;
  float preferredHeight() const;
  // The layout in the frame's rectangle, in pixels from its top-left corner.
  const TextLayout& layoutIn(const UiFrame& frame) const;

  void populate(UiDrawContext& ctx, const UiFrame& frame) override;

 private:
  struct CacheKey {
    std::string text;
    const Font* font = nullptr;
    int px = 0;
    float width = 0, height = 0;
    TextAnchor alignment = TextAnchor::UpperLeft;
    bool wrap = true, richText = true;
    float lineSpacing = 1;
    Color color;
    bool bestFit = false, balancedWrap = false;
    int minPx = 0;
    bool operator==(const CacheKey&) const = default;
  };
  TextSettings settingsAt(float scale) const;
  TextLayout fitLayout(TextSettings s, float width, float height, int minPx) const;
  mutable CacheKey cacheKey_;
  mutable TextLayout cached_;
  mutable bool cacheValid_ = false;
};

// Declares an alignment field read from the names "UpperLeft" ... "LowerRight".
template <class T, class C>
void describeAnchorField(Describe<T>& d, const char* name, TextAnchor C::*member) {
  d.field(name, member,
          {{"UpperLeft", TextAnchor::UpperLeft}, {"UpperCenter", TextAnchor::UpperCenter},
           {"UpperRight", TextAnchor::UpperRight}, {"MiddleLeft", TextAnchor::MiddleLeft},
           {"MiddleCenter", TextAnchor::MiddleCenter}, {"MiddleRight", TextAnchor::MiddleRight},
           {"LowerLeft", TextAnchor::LowerLeft}, {"LowerCenter", TextAnchor::LowerCenter},
           {"LowerRight", TextAnchor::LowerRight}});
}

}  // namespace stage
