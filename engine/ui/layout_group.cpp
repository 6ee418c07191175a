#include "engine/ui/layout_group.h"

#include <algorithm>
#include <vector>

#include "engine/core/describe.h"
#include "engine/core/world.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/text.h"

namespace stage {

bool FieldCodec<RectOffset, void>::read(const Json& j, RectOffset& v, FieldReader& r) {
  RectOffset out;
  int* slots[4] = {&out.left, &out.right, &out.top, &out.bottom};
  if (j.is_array()) {
    if (j.size() != 4) return detail::fail(r, "expected [left, right, top, bottom]");
    for (std::size_t i = 0; i < 4; ++i)
      if (!FieldCodec<int>::read(j[i], *slots[i], r)) return false;
  } else if (j.is_object()) {
    static const char* kNames[4] = {"left", "right", "top", "bottom"};
    for (auto& [key, value] : j.items()) {
      const auto it = std::find(std::begin(kNames), std::end(kNames), key);
      if (it == std::end(kNames))
        return detail::fail(r, "unknown side '" + key + "' (expected left, right, top, bottom)");
      if (!FieldCodec<int>::read(value, *slots[it - std::begin(kNames)], r)) {
        r.error = key + ": " + r.error;
        return false;
      }
    }
  } else {
    return detail::fail(r, "expected {\"left\": n, \"right\": n, \"top\": n, \"bottom\": n}, got " + jsonTypeName(j));
  }
  v = out;
  return true;
}

Json toJson(const RectOffset& o) { return {{"left", o.left}, {"right", o.right}, {"top", o.top}, {"bottom", o.bottom}}; }

void HorizontalLayoutGroup::describe(Describe<HorizontalLayoutGroup>& d) {
  d.field("padding", &HorizontalLayoutGroup::padding).field("spacing", &HorizontalLayoutGroup::spacing);
  describeAnchorField(d, "childAlignment", &HorizontalLayoutGroup::childAlignment);
}

void HorizontalLayoutGroup::layout(const Rect& own) {
  struct Child {
    RectTransform* rt;
    Vec2 size;
  };
  std::vector<Child> children;
  for (SceneObject* c : object().children()) {
    if (c->destroyed() || !c->activeInHierarchy()) continue;
    RectTransform* rt = c->getComponent<RectTransform>();
    if (!rt) continue;
    const Rect r = rt->layoutIn(own);
    children.push_back({rt, {std::max(0.0f, r.width), std::max(0.0f, r.height)}});
  }
  if (children.empty()) return;
  const Rect content{own.x + static_cast<float>(padding.left), own.y + static_cast<float>(padding.bottom),
                     own.width - static_cast<float>(padding.left + padding.right),
                     own.height - static_cast<float>(padding.top + padding.bottom)};
  float total = spacing * static_cast<float>(children.size() - 1);
  for (const Child& c : children) total += c.size.x;
  float x = content.x + (content.width - total) * anchorX(childAlignment);
  const float down = anchorY(childAlignment);  // 0 at the top, 1 at the bottom
  for (const Child& c : children) {
    const float y = content.y + (content.height - c.size.y) * (1 - down);
    RectTransform& rt = *c.rt;
    rt.anchorMin = rt.anchorMax = {0, 1};
    rt.sizeDelta = c.size;
    rt.anchoredPosition = {x + c.size.x * rt.pivot.x - own.x, y + c.size.y * rt.pivot.y - own.yMax()};
    x += c.size.x + spacing;
  }
}

void HorizontalLayoutGroup::layoutNow() { layout(uiFrameOf(object(), world().screenSize()).rect); }

}  // namespace stage
