#include "engine/ui/canvas.h"

#include <algorithm>
#include <cmath>

#include "engine/core/describe.h"
#include "engine/core/log.h"
#include "engine/core/world.h"
#include "engine/render/draw_list.h"
#include "engine/ui/ui_system.h"

namespace stage {

void Canvas::describe(Describe<Canvas>& d) { d.field("sortOrder", &Canvas::sortOrder); }

float Canvas::scaleFactor() const { return scaleFactor(world().screenSize()); }

float Canvas::scaleFactor(Vec2 screen) const {
  const CanvasScaler* s = getComponent<CanvasScaler>();
  return s && s->enabled() ? s->factor(screen) : 1.0f;
}

int Canvas::layer() const { return kLayerCanvasBase + std::clamp(sortOrder, -999, 999); }

bool Canvas::isRootCanvas() const {
  for (const SceneObject* o = object().parent(); o; o = o->parent())
    if (o->getComponent<Canvas>()) return false;
  return true;
}

void Canvas::onEnable() { ui(world()).addCanvas(this); }

void Canvas::onDisable() {
  // Never creates the system: at the world's end it may already be going.
  if (auto* s = world().system<UiSystem>()) s->removeCanvas(this);
}

void CanvasScaler::describe(Describe<CanvasScaler>& d) {
  d.field("uiScaleMode", &CanvasScaler::uiScaleMode,
          {{"ConstantPixelSize", ScaleMode::ConstantPixelSize}, {"ScaleWithScreenSize", ScaleMode::ScaleWithScreenSize}})
      .field("scaleFactor", &CanvasScaler::scaleFactor)
      .field("referenceResolution", &CanvasScaler::referenceResolution)
      .field("matchWidthOrHeight", &CanvasScaler::matchWidthOrHeight)
      .field("screenMatchMode", &CanvasScaler::screenMatchMode,
             {{"MatchWidthOrHeight", ScreenMatchMode::MatchWidthOrHeight},
              {"Expand", ScreenMatchMode::Expand},
              {"Shrink", ScreenMatchMode::Shrink}});
}

float CanvasScaler::factor(Vec2 screen) const {
  auto bad = [&](const std::string& what) {
    if (!warned_)
      logWarning("CanvasScaler on '" + object().path() + "': " + what + "; the canvas is drawn at scale 1");
    warned_ = true;
    return 1.0f;
  };
  if (uiScaleMode == ScaleMode::ConstantPixelSize) {
    if (!(scaleFactor > 0)) return bad("scaleFactor must be positive");
    return scaleFactor;
  }
  if (!(referenceResolution.x > 0 && referenceResolution.y > 0))
    return bad("referenceResolution must be positive in both directions");
  if (!(screen.x > 0 && screen.y > 0)) return 1.0f;
  const float kw = screen.x / referenceResolution.x, kh = screen.y / referenceResolution.y;
  if (screenMatchMode == ScreenMatchMode::Expand) return std::min(kw, kh);
  if (screenMatchMode == ScreenMatchMode::Shrink) return std::max(kw, kh);
  // The log-average keeps halving one side and doubling the other at the same scale.
  const float m = clamp01(matchWidthOrHeight);
  const float logW = std::log2(screen.x / referenceResolution.x);
  const float logH = std::log2(screen.y / referenceResolution.y);
  return std::exp2(lerp(logW, logH, m));
}

Canvas* rootCanvasOf(const SceneObject& object) {
  Canvas* found = nullptr;
  for (const SceneObject* o = &object; o; o = o->parent())
    if (Canvas* c = o->getComponent<Canvas>()) found = c;
  return found;
}

}  // namespace stage
