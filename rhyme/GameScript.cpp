#include "rhyme/GameScript.h"

#include "engine/core/describe.h"
#include "engine/core/log.h"
#include "engine/core/world.h"
#include "engine/render/camera.h"
#include "engine/render/particles.h"
#include "engine/render/trail.h"
#include "rhyme/DragRigidBody2D.h"
#include "rhyme/SpecialEffectsScript.h"
#include "rhyme/cameraScript.h"

namespace rhymes {

void GameScript::describe(stage::Describe<GameScript>& d) { d.op("SetMainCameraMove", &GameScript::SetMainCameraMove); }

stage::Camera* GameScript::FindCamera() const { return findCamera(*this); }

void GameScript::SetMainCameraMove(bool val) {
  if (stage::Camera* cam = FindCamera())
    if (auto* pan = cam->getComponent<cameraScript>()) pan->MoveCamera = val;
}

stage::Vec3 GameScript::worldPoint(stage::Vec2 screen) const {
  stage::Camera* cam = stage::Camera::main();
  return cam ? cam->screenToWorldPoint({screen.x, screen.y, 0}) : stage::Vec3{};
}

void GameScript::update() {
  stage::Input& in = stage::input();

  // 1. A two-finger pinch grows a vortex.
  if (in.touchCount() == 2) {
    const stage::Touch& a = in.getTouch(0);
    const stage::Touch& b = in.getTouch(1);
    if (a.phase == stage::TouchPhase::Began && b.phase == stage::TouchPhase::Began) {
      pinchFinger1 = a;
      pinchFinger2 = b;
      pinchRecorded = true;
    }
    if (a.phase != stage::TouchPhase::Moved && b.phase != stage::TouchPhase::Moved) return;
    // Fingers that did not begin together: the pinch starts from where they are when first seen.
    const bool samePair = pinchRecorded && pinchFinger1.fingerId == a.fingerId && pinchFinger2.fingerId == b.fingerId;
    if (!samePair) {
      pinchFinger1 = a;
      pinchFinger2 = b;
      pinchRecorded = true;
    }
    SetMainCameraMove(false);
    if (!vortex) {
      const stage::Vec3 p1 = worldPoint(pinchFinger1.position), p2 = worldPoint(pinchFinger2.position);
      vortex = SpecialEffectsScript::MakeVortex((p1 + p2) * 0.5f);
    }
    if (vortex) {
      const float ref = stage::Vec2::distance(pinchFinger1.position, pinchFinger2.position);
      const float now = stage::Vec2::distance(a.position, b.position);
      const float ratio = ref > 1e-3f ? now / ref : 1.0f;  // fingers that started on one spot
      const float s = ratio * 1.5f;
      vortex->transform().setLocalScale({s, s, s});
    }
    return;
  }

  // 2. The pinch is over: the vortex bursts.
  if (vortex) {
    const stage::Vec3 at = vortex->transform().position();
    const stage::Vec3 scale = vortex->transform().localScale();
    for (int i = 0; i < 10; ++i)
      if (stage::ParticleSystem* e = SpecialEffectsScript::MakeExplosion(at)) e->transform().setLocalScale(scale);
    SetMainCameraMove(true);
    stage::destroy(vortex->gameObject());
    vortex.reset();
  }
  pinchRecorded = false;

  // 3. Trails and tap explosions, finger by finger.
  for (int k = 0; k < in.touchCount(); ++k) {
    const stage::Touch& t = in.getTouch(k);
    auto entry = trails.find(k);
    if (entry != trails.end() && !entry->second) {  // destroyed elsewhere
      trails.erase(entry);
      entry = trails.end();
    }
    if (t.phase == stage::TouchPhase::Ended && t.tapCount == 1) {
      SpecialEffectsScript::MakeExplosion(worldPoint(t.position));
    } else if (t.phase == stage::TouchPhase::Began) {
      SetMainCameraMove(true);
      if (entry != trails.end()) continue;
      stage::Vec3 p = worldPoint(t.position);
      p.z = 0;
      stage::SceneObject* trail = SpecialEffectsScript::MakeTrail(p);
      SetMainCameraMove(false);
      if (trail) {
        stage::logInfo("trail made for touch " + std::to_string(k));
        trails[k] = trail;
      }
    } else if (t.phase == stage::TouchPhase::Moved) {
      if (entry != trails.end()) {
        stage::Vec3 p = worldPoint(t.position);
        p.z = 0;
        entry->second->transform().setPosition(p);
      }
      SetMainCameraMove(false);
    } else if (t.phase == stage::TouchPhase::Ended && entry != trails.end()) {
      stage::SceneObject* trail = entry->second.get();
      const auto* tr = trail->getComponent<stage::TrailRenderer>();
      stage::destroy(trail, tr ? tr->time : 0.0);
      trails.erase(entry);
      SetMainCameraMove(true);
    }
  }
}

}  // namespace rhymes
