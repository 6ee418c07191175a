#include "app/bounds.h"

#include "app/script.h"
#include "engine/core/scene_object.h"
#include "engine/render/camera.h"
#include "engine/render/renderer.h"
#include "engine/ui/rect_transform.h"

namespace rhymes {
namespace {

// World-space bounds to a screen rectangle through the main camera.
std::optional<Rect> toScreen(stage::Vec2 min, stage::Vec2 max) {
  stage::Camera* cam = stage::Camera::main();
  if (!cam) return std::nullopt;
  const stage::Vec3 a = cam->worldToScreenPoint({min.x, min.y, 0});
  const stage::Vec3 b = cam->worldToScreenPoint({max.x, max.y, 0});
  return Rect{a.x, a.y, b.x - a.x, b.y - a.y};
}

}  // namespace

void registerScreenBounds() {
  static bool done = false;
  if (done) return;
  done = true;
  registerScreenBoundsProvider([](stage::SceneObject& o) -> std::optional<Rect> {
    if (auto* rt = o.getComponent<stage::RectTransform>()) return rt->screenRect();
    return std::nullopt;
  });
  registerScreenBoundsProvider([](stage::SceneObject& o) -> std::optional<Rect> {
    stage::Vec2 min, max;
    if (auto* r = o.getComponent<stage::Renderer>(); r && r->worldBounds(min, max)) return toScreen(min, max);
    return std::nullopt;
  });
}

}  // namespace rhymes
