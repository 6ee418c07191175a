#include "engine/physics/tap.h"

#include <cstdint>

#include "engine/core/input.h"
#include "engine/core/world.h"
#include "engine/physics/collider2d.h"
#include "engine/physics/physics_system.h"
#include "engine/render/camera.h"

namespace stage {

namespace {
// Every tappable component asks the same question in the frame a touch ends. One query
// answers them all while the physics world is unchanged; a component that hides, destroys,
// disables, moves or resizes a collider in between changes its count, and the next tap test
// asks again.
struct LastQuery {
  std::int64_t frame = -1;
  const PhysicsSystem* physics = nullptr;
  std::uint64_t changes = 0;
  Ref<Camera> camera;
  Vec2 screen;
  Vec3 cameraAt;
  Ref<SceneObject> hit;
};
LastQuery lastQuery;
}  // namespace

SceneObject* tappedObject(Camera* camera) {
  Input& in = input();
  if (in.touchCount() < 1 || in.getTouch(0).phase != TouchPhase::Ended || in.worldTapsBlocked) return nullptr;
  Camera* cam = camera ? camera : Camera::main();
  if (!cam) return nullptr;
  World& w = world();
  PhysicsSystem* physics = w.system<PhysicsSystem>();
  if (!physics) return nullptr;  // nothing to hit
  physics->sync();               // what code changed since the last query
  const Vec2 screen = in.getTouch(0).position;
  LastQuery& q = lastQuery;
  if (q.frame != w.time().frameCount || q.physics != physics || q.changes != physics->changes() ||
      q.camera.get() != cam || q.screen != screen || q.cameraAt != cam->transform().position()) {
    const Vec3 point = cam->screenToWorldPoint({screen.x, screen.y, 0});
    RaycastHit2D hit = physics->raycast(point.xy(), {0, 0});
    q = {w.time().frameCount, physics, physics->changes(), cam, screen, cam->transform().position(),
         hit ? hit.object : nullptr};
  }
  SceneObject* hit = q.hit.get();
  return hit && !hit->destroyed() ? hit : nullptr;
}

bool tapHits(std::string_view name, Camera* camera) {
  SceneObject* hit = tappedObject(camera);
  return hit && hit->name() == name;
}

}  // namespace stage
