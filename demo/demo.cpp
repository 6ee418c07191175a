#include "demo/demo.h"

#include <cmath>

#include "engine/audio/audio_source.h"
#include "engine/core/describe.h"
#include "engine/core/input.h"
#include "engine/core/world.h"
#include "engine/render/camera.h"
#include "engine/ui/ui_system.h"
#include "shell/LoadingLevel.h"

namespace rhymes {

void DemoStar::describe(stage::Describe<DemoStar>& d) {
  d.field("glideSpeed", &DemoStar::glideSpeed).field("spinSpeed", &DemoStar::spinSpeed).op("Recenter", &DemoStar::Recenter);
}

void DemoStar::start() { target_ = transform().position(); }

void DemoStar::update() {
  stage::Input& in = stage::input();
  if (in.touchCount() > 0 && in.getTouch(0).phase == stage::TouchPhase::Ended) {
    stage::Vec2 p = in.getTouch(0).position;
    // A tap on a button is the button's.
    if (stage::Camera* cam = stage::Camera::main(); cam && !stage::ui(world()).hitTest(p)) {
      stage::Vec3 w = cam->screenToWorldPoint({p.x, p.y, 0});
      target_ = {w.x, w.y, transform().position().z};
      chime();
    }
  }
  stage::Vec3 pos = transform().position();
  stage::Vec3 to = target_ - pos;
  const float dist = to.length();
  const float step = glideSpeed * stage::time().deltaTime;
  transform().setPosition(dist <= step ? target_ : pos + to * (step / dist));
  transform().setLocalRotation(transform().localRotation() + spinSpeed * stage::time().deltaTime);
}

void DemoStar::Recenter() {
  target_ = {0, 0, transform().position().z};
  chime();
}

void DemoStar::chime() {
  if (auto* a = getComponent<stage::AudioSource>()) {
    a->stop();
    a->play();
  }
}

void SceneLink::describe(stage::Describe<SceneLink>& d) { d.field("scene", &SceneLink::scene).op("Go", &SceneLink::Go); }

void SceneLink::Go() { LoadingLevel::LoadLevel(scene); }

void registerDemoTypes() {
  stage::Registry::global().add<DemoStar>("DemoStar");
  stage::Registry::global().add<SceneLink>("SceneLink");
}

}  // namespace rhymes
