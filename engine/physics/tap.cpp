#include "engine/physics/tap.h"

#include <cstdint>

#include "engine/core/input.h"
#include "engine/core/world.h"
#include "engine/physics/collider2d.h"
#include "engine/physics/physics_system.h"
#include "engine/physics/rigidbody2d.h"
#include "engine/render/camera.h"

namespace stage {

namespace {
// Every tappable component asks the same question in the frame a touch ends; the physics
// world does not change between them (shapes follow transforms at the physics step), so
// one query per frame and camera answers them all.
struct LastQuery {
  std::int64_t frame = -1;
  const World* world = nullptr;
  Ref<Camera> camera;
  Vec2 screen;
  Vec3 cameraAt;
  Ref<SceneObject> hit;
};
LastQuery lastQuery;
}  // namespace

SceneObject* tappedObject(Camera* camera) {
  Input& in = input();
  if (in.touchCount() < 1 || in.getTouch(0).phase != TouchPhase::Ended) return nullptr;
  Camera* cam = camera ? camera : Camera::main();
  if (!cam) return nullptr;
  const Vec2 screen = in.getTouch(0).position;
  const World& w = world();
  LastQuery& q = lastQuery;
  if (q.frame != w.time().frameCount || q.world != &w || q.camera.get() != cam || q.screen != screen ||
      q.cameraAt != cam->transform().position()) {
    const Vec3 point = cam->screenToWorldPoint({screen.x, screen.y, 0});
    RaycastHit2D hit = Physics2D::raycast(point.xy(), {0, 0});
    q = {w.time().frameCount, &w, cam, screen, cam->transform().position(), hit ? hit.object : nullptr};
  }
  SceneObject* hit = q.hit.get();
  return hit && !hit->destroyed() ? hit : nullptr;
}

bool tapHits(std::string_view name, Camera* camera) {
  SceneObject* hit = tappedObject(camera);
  return hit && hit->name() == name;
}

}  // namespace stage
