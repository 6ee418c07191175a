// Animation clips and controllers: any text parsed as both; a clip that parses is sampled,
// a controller that parses drives an animator for a few frames.
#include "engine/anim/animation_clip.h"
#include "engine/anim/animator.h"
#include "engine/anim/animator_controller.h"
#include "engine/engine.h"
#include "engine/headless/headless_world.h"
#include "tests/fuzz/fuzz_common.h"
#include "tests/fuzz/fuzz_types.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::quiet();
  fuzz::registerAllTypes();
  const std::string_view text = fuzz::text(data, size);
  std::string error;
  if (auto clip = stage::AnimationClip::parse("Animations/fuzz.clip.json", text, error)) {
    for (const auto& curve : clip->curves)
      for (float t : {-1.0f, 0.0f, 0.25f, clip->length * 0.5f, clip->length, clip->length + 1}) (void)curve.sample(t);
  }
  if (auto controller = stage::AnimatorController::parse("Animations/fuzz.controller.json", text, error)) {
    stage::HeadlessWorld world;
    stage::installEngineSystems(world);
    stage::SceneObject* o = world.createObject("Fuzzed");
    auto* animator = o->addComponent<stage::Animator>();
    animator->setController(controller);
    for (int frame = 0; frame < 30; ++frame) world.stepFrame();
  }
  return 0;
}
