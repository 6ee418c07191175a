#include "engine/render/camera.h"

#include <algorithm>

#include "engine/core/describe.h"
#include "engine/core/log.h"
#include "engine/core/world.h"
#include "engine/render/renderer.h"

namespace stage {

void Camera::describe(Describe<Camera>& d) {
  d.field("orthographicSize", &Camera::orthographicSize)
      .field("backgroundColor", &Camera::backgroundColor)
      .field("depth", &Camera::depth);
}

Camera* Camera::main() {
  World* w = World::current();
  if (!w) return nullptr;
  for (SceneObject* o : w->findAllWithTag("MainCamera"))
    for (Camera* c : o->getComponents<Camera>())
      if (c->enabled()) return c;
  return nullptr;
}

float Camera::aspect() const {
  Vec2 s = world().screenSize();
  return s.y > 0 ? s.x / s.y : 1.0f;
}

Vec3 Camera::screenToWorldPoint(Vec3 screen) const {
  Vec2 s = world().screenSize();
  const float unitsPerPixel = s.y > 0 ? 2.0f * orthographicSize / s.y : 0.0f;
  Vec3 c = transform().position();
  return {c.x + (screen.x - s.x * 0.5f) * unitsPerPixel, c.y + (screen.y - s.y * 0.5f) * unitsPerPixel, c.z + screen.z};
}

Vec3 Camera::worldToScreenPoint(Vec3 p) const {
  Vec2 s = world().screenSize();
  const float pixelsPerUnit = orthographicSize > 0 ? s.y / (2.0f * orthographicSize) : 0.0f;
  Vec3 c = transform().position();
  return {(p.x - c.x) * pixelsPerUnit + s.x * 0.5f, (p.y - c.y) * pixelsPerUnit + s.y * 0.5f, p.z - c.z};
}

void CameraFit::describe(Describe<CameraFit>& d) { d.field("width", &CameraFit::width).field("height", &CameraFit::height); }

void CameraFit::fit() {
  Camera* cam = getComponent<Camera>();
  if (!cam || !(width > 0) || !(height > 0)) {
    if (!warned_)
      logWarning("CameraFit on '" + object().path() + "': " +
                 (cam ? std::string("width and height must be positive") : std::string("needs a Camera on its object")) +
                 "; the view is left as it is");
    warned_ = true;
    return;
  }
  const Vec2 s = world().screenSize();
  const float aspect = s.x > 0 && s.y > 0 ? s.x / s.y : width / height;
  cam->orthographicSize = std::max(height * 0.5f, width * 0.5f / aspect);
}

void registerRenderTypes() {
  Registry::global().add<Camera>("Camera");
  Registry::global().add<CameraFit>("CameraFit");
  registerRenderAssets();
}

}  // namespace stage
