#pragma once
// UI rectangles: anchors, pivot, size and position within the parent's rectangle (or the
// canvas's), in canvas units with the origin at the bottom-left.
#include <array>

#include "engine/core/component.h"
#include "engine/core/math.h"
#include "engine/render/font.h"

namespace stage {

class Canvas;
class SceneObject;

// A 2D affine map: x' = a x + c y + tx; y' = b x + d y + ty.
struct UiAffine {
  float a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;
  Vec2 apply(Vec2 p) const { return {a * p.x + c * p.y + tx, b * p.x + d * p.y + ty}; }
  Vec2 applyVector(Vec2 v) const { return {a * v.x + c * v.y, b * v.x + d * v.y}; }
  // This map after o.
  UiAffine operator*(const UiAffine& o) const;
  // False (out untouched) when the map squashes everything to a line or a point.
  bool invert(UiAffine& out) const;
  static UiAffine translate(Vec2 t) { return {1, 0, 0, 1, t.x, t.y}; }
  static UiAffine scale(Vec2 s) { return {s.x, 0, 0, s.y, 0, 0}; }
  static UiAffine rotate(float degrees);
};

// Where a UI object is: its rectangle in its own coordinates and the map from them to the screen.
struct UiFrame {
  Canvas* canvas = nullptr;  // the root canvas above it; nullptr: none (laid out in the screen)
  Rect rect;                 // canvas units, origin bottom-left
  UiAffine toScreen;         // to screen pixels, origin bottom-left
  float scale = 1;           // the canvas's scale factor: screen pixels per canvas unit

  // The corners on the screen: bottom-left, top-left, top-right, bottom-right.
  std::array<Vec2, 4> corners() const;
  bool contains(Vec2 screen) const;
};

class RectTransform : public Component {
 public:
  static void describe(Describe<RectTransform>& d);

  Vec2 anchorMin{0.5f, 0.5f};  // 0..1 of the parent's rectangle, from its bottom-left
  Vec2 anchorMax{0.5f, 0.5f};
  Vec2 pivot{0.5f, 0.5f};      // 0..1 of this rectangle: the point placed and scaled about
  Vec2 sizeDelta{100, 100};    // added to the distance between the anchors
  Vec2 anchoredPosition;       // the pivot, from the anchors' point at the pivot fraction

  // The rectangle laid out in the parent's (both in the same coordinates).
  Rect layoutIn(const Rect& parent) const;

  // The size, placed relative to the pivot (x = -pivot.x * width), in canvas units.
  Rect rect() const;
  // The corners in screen pixels (origin bottom-left): bottom-left, top-left, top-right, bottom-right.
  std::array<Vec2, 4> worldCorners() const;
  // The screen box around the corners.
  Rect screenRect() const;
  bool containsScreenPoint(Vec2 screen) const;
  // The root canvas this is laid out in; nullptr when there is none.
  Canvas* canvas() const;
};

// The frame of an object at a screen size. An object without a RectTransform shares its parent's
// frame; the transform's scale and rotation apply about the pivot; the transform's position does
// not move UI objects (anchoredPosition does).
UiFrame uiFrameOf(const SceneObject& object, Vec2 screen);
// The frame of a child from its parent's frame.
UiFrame uiChildFrame(const UiFrame& parent, const SceneObject& child);
// The frame of a root canvas's object: the whole screen in canvas units.
UiFrame uiCanvasFrame(Canvas& canvas, Vec2 screen);

}  // namespace stage
