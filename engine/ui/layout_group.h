#pragma once
// Automatic layout: a row of the direct children's rectangles.
#include <nlohmann/json_fwd.hpp>

#include "engine/core/component.h"
#include "engine/render/font.h"

namespace stage {

class FieldReader;
template <class T, class Enable>
struct FieldCodec;

// Space kept free inside a rectangle's edges, in canvas units.
struct RectOffset {
  int left = 0, right = 0, top = 0, bottom = 0;
  bool operator==(const RectOffset&) const = default;
};

// Reads {"left": l, "right": r, "top": t, "bottom": b} (each optional) or [l, r, t, b].
template <>
struct FieldCodec<RectOffset, void> {
  static bool read(const nlohmann::json& j, RectOffset& v, FieldReader& r);
};
nlohmann::json toJson(const RectOffset& o);

// Places the active children that have a RectTransform side by side, left to right in
// hierarchy order, each keeping its size, spacing apart; the row is aligned inside the padded
// rectangle by childAlignment. The children's anchors become their parent's top-left corner.
// The UI system lays groups out before it handles the pointer and before it draws.
class HorizontalLayoutGroup : public Component {
 public:
  static void describe(Describe<HorizontalLayoutGroup>& d);

  RectOffset padding;
  float spacing = 0;
  TextAnchor childAlignment = TextAnchor::UpperLeft;

  // Lays the children out in own, this object's rectangle (in its own coordinates).
  void layout(const Rect& own);
  // Lays them out now, in the rectangle at the world's screen size.
  void layoutNow();
};

}  // namespace stage
