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

void BackdropPieces::describe(Describe<BackdropPieces>& d) { d.field("pieces", &BackdropPieces::pieces); }

bool BackdropPieces::shows(Vec2 pieceMin, Vec2 pieceMax, Vec2 pictureMin, Vec2 pictureMax, Vec2 viewMin, Vec2 viewMax,
                           float margin) {
  // The part of the piece in view...
  const Vec2 lo{std::max(pieceMin.x, viewMin.x), std::max(pieceMin.y, viewMin.y)};
  const Vec2 hi{std::min(pieceMax.x, viewMax.x), std::min(pieceMax.y, viewMax.y)};
  if (!(hi.x - lo.x > margin && hi.y - lo.y > margin)) return false;
  // ...reaching out from under the picture by more than the margin on some side.
  return lo.x < pictureMin.x - margin || lo.y < pictureMin.y - margin || hi.x > pictureMax.x + margin ||
         hi.y > pictureMax.y + margin;
}

void BackdropPieces::apply() {
  const SpriteRenderer* own = getComponent<SpriteRenderer>();
  const Camera* cam = Camera::main();
  Vec2 pictureMin, pictureMax;
  const Vec2 screen = world().screenSize();
  // Without its picture or a view to judge by, every piece shows.
  const bool judged = own && own->enabled() && cam && screen.y > 0 && own->worldBounds(pictureMin, pictureMax);
  Vec2 viewMin, viewMax;
  float margin = 0;
  if (judged) {
    const Vec3 c = cam->transform().position();
    const float hw = cam->halfWidth(), hh = cam->orthographicSize;
    viewMin = {c.x - hw, c.y - hh};
    viewMax = {c.x + hw, c.y + hh};
    // A quarter of a pixel: less than that at the view's edge covers no pixel's centre.
    margin = 0.25f * 2.0f * hh / screen.y;
  }
  for (SceneObject* child : gameObject()->children()) {
    if (std::find(pieces.begin(), pieces.end(), child->name()) == pieces.end()) continue;
    const SpriteRenderer* r = child->getComponent<SpriteRenderer>();
    Vec2 lo, hi;
    const bool show = !judged || !r || !r->worldBounds(lo, hi) || shows(lo, hi, pictureMin, pictureMax, viewMin, viewMax, margin);
    if (child->activeSelf() != show) child->setActive(show);
  }
}

void registerRenderTypes() {
  Registry::global().add<Camera>("Camera");
  Registry::global().add<CameraFit>("CameraFit");
  Registry::global().add<BackdropPieces>("BackdropPieces");
  registerRenderAssets();
}

}  // namespace stage
