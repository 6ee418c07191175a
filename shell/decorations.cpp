#include "shell/decorations.h"

#include <cstdio>

#include "engine/anim/animator.h"
#include "engine/core/config.h"
#include "engine/core/describe.h"
#include "engine/core/random.h"
#include "engine/core/world.h"
#include "engine/render/renderer.h"
#include "engine/ui/gui.h"

namespace rhymes {

// ---- CoverPage ----

void CoverPage::describe(stage::Describe<CoverPage>& d) {
  d.op("changeBoolVal", &CoverPage::changeBoolVal)
      .op("StopCoverAnimation", &CoverPage::StopCoverAnimation)
      .op("changeExitTime", &CoverPage::changeExitTime);
}

void CoverPage::start() {
  anim = getComponent<stage::Animator>();
  if (!anim) return;
  anim->setBool("StartAnimation", true);
  anim->setFloat("Exit Time", 0);
}

void CoverPage::StopCoverAnimation() {
  if (anim) anim->setBool("StartAnimation", false);
}

void CoverPage::changeExitTime() {
  if (!anim) return;
  anim->setBool("StartAnimation", false);
  anim->setFloat("Exit Time", 0.98f);
}

void CoverPage::changeBoolVal() { ButtonBool = true; }

// ---- RhymeButtonAnimation ----

void RhymeButtonAnimation::describe(stage::Describe<RhymeButtonAnimation>& d) {
  d.op("AddButtonAnimation", &RhymeButtonAnimation::AddButtonAnimation);
}

void RhymeButtonAnimation::start() { AddButtonAnimation(); }

void RhymeButtonAnimation::AddButtonAnimation() {
  AnimArray.push_back(1);
  for (int i = 0; i < 4; ++i) AnimArray.push_back(stage::random().range(1, 5));
  for (int i = 0; i < 5; ++i) {
    stage::SceneObject* thumb = stage::findWithTag("button" + std::to_string(i + 1));
    const float s = stage::random().range(0.7f, 1.5f);  // drawn even for a missing thumbnail
    if (!thumb) continue;
    if (auto* a = thumb->getComponent<stage::Animator>()) {
      a->setInteger("Animation", AnimArray[static_cast<std::size_t>(i)]);
      a->setSpeed(s);
    }
  }
}

// ---- Star_Blink ----

void Star_Blink::describe(stage::Describe<Star_Blink>& d) {
  d.field("StarAnim", &Star_Blink::StarAnim, {{"Blink", StarAnimation::Blink}, {"Scale", StarAnimation::Scale}})
      .field("speed", &Star_Blink::speed);
}

void Star_Blink::start() {
  anim = getComponent<stage::Animator>();
  SelectAnimation();
}

void Star_Blink::SelectAnimation() {
  if (!anim) return;
  if (StarAnim == StarAnimation::Scale)
    anim->setBool("Scale", true);
  else if (StarAnim == StarAnimation::Blink)
    anim->setBool("Blink", true);
  anim->setSpeed(speed);
}

// ---- SetRenderQueue ----

void SetRenderQueue::describe(stage::Describe<SetRenderQueue>& d) { d.field("m_queues", &SetRenderQueue::m_queues); }

void SetRenderQueue::awake() {
  auto* r = getComponent<stage::Renderer>();
  if (!r) return;
  for (std::size_t i = 0; i < r->materials.size() && i < m_queues.size(); ++i) r->materials[i].renderQueue = m_queues[i];
}

// ---- FPSDisplay ----

stage::Ref<FPSDisplay> FPSDisplay::instance;

void FPSDisplay::describe(stage::Describe<FPSDisplay>&) {}

void FPSDisplay::awake() {
  if (instance && instance.get() != this) {
    stage::destroy(gameObject());
    return;
  }
  instance = this;
  stage::dontDestroyOnLoad(gameObject());
}

void FPSDisplay::update() { deltaTime += (stage::time().deltaTime - deltaTime) * 0.1f; }

std::string FPSDisplay::format(float dt) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.1f ms (%.0f fps)", dt * 1000.0, dt > 0 ? 1.0 / dt : 0.0);
  return buf;
}

void FPSDisplay::onGUI() {
  if (!stage::buildConfig().getBool("debug.fps", false)) return;
  const int w = stage::gui::screenWidth(), h = stage::gui::screenHeight();
  stage::GuiStyle style = stage::gui::labelStyle();
  style.alignment = stage::TextAnchor::UpperLeft;
  style.fontSize = 2 * h / 100;
  style.textColor = {1, 0, 0.5f, 1};
  stage::gui::label({0, 0, static_cast<float>(w), static_cast<float>(2 * h / 100)}, format(deltaTime), style);
}

}  // namespace rhymes
