#include "engine/ui/rect_transform.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/core/describe.h"
#include "engine/core/world.h"
#include "engine/ui/canvas.h"

namespace stage {

// ---- UiAffine ----

UiAffine UiAffine::operator*(const UiAffine& o) const {
  return {a * o.a + c * o.b, b * o.a + d * o.b, a * o.c + c * o.d, b * o.c + d * o.d,
          a * o.tx + c * o.ty + tx, b * o.tx + d * o.ty + ty};
}

bool UiAffine::invert(UiAffine& out) const {
  const float det = a * d - b * c;
  if (std::fabs(det) < 1e-12f) return false;
  const float ia = d / det, ib = -b / det, ic = -c / det, id = a / det;
  out = {ia, ib, ic, id, -(ia * tx + ic * ty), -(ib * tx + id * ty)};
  return true;
}

UiAffine UiAffine::rotate(float degrees) {
  const float r = degrees * 3.14159265358979f / 180.0f;
  const float cs = std::cos(r), sn = std::sin(r);
  return {cs, sn, -sn, cs, 0, 0};
}

// ---- UiFrame ----

std::array<Vec2, 4> UiFrame::corners() const {
  return {toScreen.apply({rect.x, rect.y}), toScreen.apply({rect.x, rect.yMax()}),
          toScreen.apply({rect.xMax(), rect.yMax()}), toScreen.apply({rect.xMax(), rect.y})};
}

bool UiFrame::contains(Vec2 screen) const {
  UiAffine inverse;
  if (!toScreen.invert(inverse)) return false;
  return rect.contains(inverse.apply(screen));
}

UiFrame uiCanvasFrame(Canvas& canvas, Vec2 screen) {
  UiFrame f;
  f.canvas = &canvas;
  f.scale = canvas.scaleFactor(screen);
  f.rect = {0, 0, screen.x / f.scale, screen.y / f.scale};
  f.toScreen = UiAffine::scale({f.scale, f.scale});
  return f;
}

UiFrame uiChildFrame(const UiFrame& parent, const SceneObject& child) {
  const RectTransform* rt = child.getComponent<RectTransform>();
  if (!rt) return parent;
  UiFrame f = parent;
  f.rect = rt->layoutIn(parent.rect);
  const Transform& t = child.transform();
  const Vec3 s = t.localScale();
  const float turn = t.localRotation();
  if (s.x != 1 || s.y != 1 || turn != 0) {
    const Vec2 p{f.rect.x + rt->pivot.x * f.rect.width, f.rect.y + rt->pivot.y * f.rect.height};
    f.toScreen = parent.toScreen * UiAffine::translate(p) * UiAffine::rotate(turn) * UiAffine::scale({s.x, s.y}) *
                 UiAffine::translate(-p);
  }
  return f;
}

UiFrame uiFrameOf(const SceneObject& object, Vec2 screen) {
  std::vector<const SceneObject*> chain;  // the object up to its root
  for (const SceneObject* o = &object; o; o = o->parent()) chain.push_back(o);
  std::size_t top = chain.size();
  Canvas* canvas = nullptr;
  for (std::size_t i = chain.size(); i-- > 0;)
    if (Canvas* c = chain[i]->getComponent<Canvas>()) {
      canvas = c;
      top = i;
      break;
    }
  UiFrame f;
  if (canvas) {
    f = uiCanvasFrame(*canvas, screen);
  } else {
    f.rect = {0, 0, screen.x, screen.y};
    top = chain.size();
  }
  for (std::size_t i = top; i-- > 0;) f = uiChildFrame(f, *chain[i]);
  return f;
}

// ---- RectTransform ----

void RectTransform::describe(Describe<RectTransform>& d) {
  d.field("anchorMin", &RectTransform::anchorMin)
      .field("anchorMax", &RectTransform::anchorMax)
      .field("pivot", &RectTransform::pivot)
      .field("sizeDelta", &RectTransform::sizeDelta)
      .field("anchoredPosition", &RectTransform::anchoredPosition)
      .state([](const RectTransform& rt, Json& j) {
        const Rect r = rt.screenRect();
        j["screenRect"] = Json::array({r.x, r.y, r.width, r.height});
      });
}

Rect RectTransform::layoutIn(const Rect& parent) const {
  const Vec2 lo{parent.x + anchorMin.x * parent.width, parent.y + anchorMin.y * parent.height};
  const Vec2 hi{parent.x + anchorMax.x * parent.width, parent.y + anchorMax.y * parent.height};
  const Vec2 size = hi - lo + sizeDelta;
  const Vec2 at{lo.x + (hi.x - lo.x) * pivot.x + anchoredPosition.x, lo.y + (hi.y - lo.y) * pivot.y + anchoredPosition.y};
  return {at.x - size.x * pivot.x, at.y - size.y * pivot.y, size.x, size.y};
}

Rect RectTransform::rect() const {
  const Rect r = uiFrameOf(object(), world().screenSize()).rect;
  return {-pivot.x * r.width, -pivot.y * r.height, r.width, r.height};
}

std::array<Vec2, 4> RectTransform::worldCorners() const { return uiFrameOf(object(), world().screenSize()).corners(); }

Rect RectTransform::screenRect() const {
  const auto c = worldCorners();
  float x0 = c[0].x, y0 = c[0].y, x1 = c[0].x, y1 = c[0].y;
  for (const Vec2& p : c) {
    x0 = std::min(x0, p.x);
    y0 = std::min(y0, p.y);
    x1 = std::max(x1, p.x);
    y1 = std::max(y1, p.y);
  }
  return {x0, y0, x1 - x0, y1 - y0};
}

bool RectTransform::containsScreenPoint(Vec2 screen) const {
  return uiFrameOf(object(), world().screenSize()).contains(screen);
}

Canvas* RectTransform::canvas() const { return rootCanvasOf(object()); }

}  // namespace stage
