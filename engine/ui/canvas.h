#pragma once
// Canvases: screen-space overlays the UI is laid out and drawn in, and how they scale.
#include "engine/core/component.h"
#include "engine/core/math.h"

namespace stage {

class SceneObject;

// The root of a UI tree, drawn over the world at layer kLayerCanvasBase + sortOrder. A canvas
// inside another is laid out as an element of the outer one and drawn as a canvas of its own.
class Canvas : public Component {
 public:
  static void describe(Describe<Canvas>& d);

  int sortOrder = 0;  // higher draws over lower (clamped to ±999)

  // Screen pixels per canvas unit: the CanvasScaler's on this object, else 1.
  float scaleFactor() const;
  float scaleFactor(Vec2 screen) const;
  // The draw layer.
  int layer() const;
  // True when no canvas is above this one.
  bool isRootCanvas() const;

  void onEnable() override;
  void onDisable() override;
};

enum class ScaleMode { ConstantPixelSize, ScaleWithScreenSize };
enum class ScreenMatchMode { MatchWidthOrHeight, Expand, Shrink };

// How the canvas on the same object scales with the screen. ScaleWithScreenSize scales by
// 2^lerp(log2(w / refW), log2(h / refH), matchWidthOrHeight); with screenMatchMode Expand by
// min(w / refW, h / refH), so the reference rectangle always fits whole and the canvas grows
// on the longer side; Shrink by the max, so the canvas never exceeds it.
class CanvasScaler : public Component {
 public:
  static void describe(Describe<CanvasScaler>& d);

  ScaleMode uiScaleMode = ScaleMode::ConstantPixelSize;
  float scaleFactor = 1;                // ConstantPixelSize
  Vec2 referenceResolution{1920, 1080};  // ScaleWithScreenSize
  float matchWidthOrHeight = 0;         // 0: match the width, 1: the height
  ScreenMatchMode screenMatchMode = ScreenMatchMode::MatchWidthOrHeight;

  // The factor at a screen size; a non-positive setting logs once and counts as 1.
  float factor(Vec2 screen) const;

 private:
  mutable bool warned_ = false;
};

// The outermost canvas on the object or above it (enabled or not); nullptr when there is none.
Canvas* rootCanvasOf(const SceneObject& object);

}  // namespace stage
