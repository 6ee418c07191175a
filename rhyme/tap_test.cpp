#include "rhyme/tap_test.h"

#include <cstdint>

#include "engine/audio/audio_source.h"
#include "engine/core/world.h"
#include "engine/input/input.h"
#include "engine/physics/collider2d.h"
#include "engine/physics/physics_system.h"
#include "engine/physics/rigidbody2d.h"
#include "engine/physics/spring_joint2d.h"
#include "engine/render/camera.h"

namespace rhymes {

namespace {
// Every tappable component asks the same question in the frame a touch ends; the physics
// world does not change between them (shapes follow transforms at the physics step), so
// one query per frame and camera answers them all.
struct LastQuery {
  std::int64_t frame = -1;
  const stage::World* world = nullptr;
  stage::Ref<stage::Camera> camera;
  stage::Vec2 screen;
  stage::Vec3 cameraAt;
  stage::Ref<stage::SceneObject> hit;
};
LastQuery lastQuery;
}  // namespace

stage::SceneObject* tappedObject(stage::Camera* camera) {
  stage::Input& in = stage::input();
  if (in.touchCount() < 1 || in.getTouch(0).phase != stage::TouchPhase::Ended) return nullptr;
  stage::Camera* cam = camera ? camera : stage::Camera::main();
  if (!cam) return nullptr;
  const stage::Vec2 screen = in.getTouch(0).position;
  const stage::World& w = stage::world();
  LastQuery& q = lastQuery;
  if (q.frame != w.time().frameCount || q.world != &w || q.camera.get() != cam || q.screen != screen ||
      q.cameraAt != cam->transform().position()) {
    const stage::Vec3 world = cam->screenToWorldPoint({screen.x, screen.y, 0});
    stage::RaycastHit2D hit = stage::Physics2D::raycast(world.xy(), {0, 0});
    q = {w.time().frameCount, &w, cam, screen, cam->transform().position(), hit ? hit.object : nullptr};
  }
  stage::SceneObject* hit = q.hit.get();
  return hit && !hit->destroyed() ? hit : nullptr;
}

bool tapHits(std::string_view name, stage::Camera* camera) {
  stage::SceneObject* hit = tappedObject(camera);
  return hit && hit->name() == name;
}

void playOwnAudio(stage::Component& c) {
  if (auto* a = c.getComponent<stage::AudioSource>())
    if (!a->isPlaying()) a->play();
}

void stopOwnAudio(stage::Component& c) {
  if (auto* a = c.getComponent<stage::AudioSource>())
    if (a->isPlaying()) a->stop();
}

}  // namespace rhymes
