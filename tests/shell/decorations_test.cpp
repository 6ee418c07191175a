// The shell's decorations with the packaged controllers: cover, thumbnails, stars, queues, FPS.
#include <gtest/gtest.h>

#include "engine/anim/animator.h"
#include "engine/anim/animator_controller.h"
#include "engine/core/assets.h"
#include "engine/core/log.h"
#include "engine/core/paths.h"
#include "engine/core/random.h"
#include "engine/engine.h"
#include "engine/headless/headless_world.h"
#include "engine/render/renderer.h"
#include "shell/decorations.h"
#include "shell/register.h"

using namespace rhymes;

namespace {

struct Decorations : ::testing::Test {
  void SetUp() override {
    stage::Paths::reset();
    stage::registerEngineTypes();
    registerShellTypes();
  }
  void TearDown() override { FPSDisplay::instance.reset(); }
  // An inactive object with an animator on a packaged controller; activate after adding more.
  stage::SceneObject* animated(const std::string& name, const std::string& controller) {
    stage::SceneObject* o = world.createObject(name);
    o->setActive(false);
    std::string err;
    auto c = stage::Assets::load<stage::AnimatorController>(controller, err);
    EXPECT_TRUE(c) << err;
    o->addComponent<stage::Animator>()->setController(c);
    return o;
  }
  stage::LogCapture log;
  stage::HeadlessWorld world;
};

}  // namespace

TEST_F(Decorations, CoverStartsThenItsEventsSettleIt) {
  stage::SceneObject* title = animated("Title", "Animations/Shell/cover.controller.json");
  auto* cover = title->addComponent<CoverPage>();
  title->setActive(true);
  world.stepFrame();
  EXPECT_TRUE(cover->anim->getBool("StartAnimation"));
  EXPECT_FLOAT_EQ(cover->anim->getFloat("Exit Time"), 0);
  world.runFrames(2);
  EXPECT_EQ(cover->anim->currentStateName(), "Enter");
  world.runSeconds(1.8);
  EXPECT_TRUE(cover->ButtonBool) << "changeBoolVal at the end of the entry";
  EXPECT_FALSE(cover->anim->getBool("StartAnimation")) << "StopCoverAnimation";
  EXPECT_EQ(cover->anim->currentStateName(), "Shown");
  cover->changeExitTime();
  EXPECT_FLOAT_EQ(cover->anim->getFloat("Exit Time"), 0.98f);
}

TEST_F(Decorations, ThumbnailsGetAVariantEachAndTheirOwnSpeed) {
  std::vector<stage::Animator*> anims;
  for (int i = 1; i <= 5; ++i) {
    if (i == 3) continue;  // a missing thumbnail is skipped
    stage::SceneObject* t = animated("Thumb", "Animations/Shell/thumb.controller.json");
    t->setTag("button" + std::to_string(i));
    t->setActive(true);
    anims.push_back(t->getComponent<stage::Animator>());
  }
  auto* r = world.createObject("RhymeButtons")->addComponent<RhymeButtonAnimation>();
  world.stepFrame();
  ASSERT_EQ(r->AnimArray.size(), 5u);
  EXPECT_EQ(r->AnimArray[0], 1);
  for (int v : r->AnimArray) {
    EXPECT_GE(v, 1);
    EXPECT_LE(v, 4);
  }
  EXPECT_EQ(anims[0]->getInteger("Animation"), 1);
  EXPECT_EQ(anims[2]->getInteger("Animation"), r->AnimArray[3]);
  for (auto* a : anims) {
    EXPECT_GE(a->speed(), 0.7f);
    EXPECT_LE(a->speed(), 1.5f);
  }
  world.runFrames(2);
  EXPECT_EQ(anims[0]->currentStateName(), "Idle1");
}

TEST_F(Decorations, StarsBlinkOrPulseAtTheirSpeed) {
  struct Case {
    int kind;
    bool blink, scale;
  };
  for (const Case& c : {Case{0, true, false}, Case{1, false, true}, Case{7, false, false}}) {
    SCOPED_TRACE(c.kind);
    stage::SceneObject* o = animated("Star", "Animations/Shell/star.controller.json");
    auto* s = o->addComponent<Star_Blink>();
    s->StarAnim = static_cast<StarAnimation>(c.kind);
    s->speed = 1.3f;
    o->setActive(true);
    world.stepFrame();
    EXPECT_EQ(s->anim->getBool("Blink"), c.blink);
    EXPECT_EQ(s->anim->getBool("Scale"), c.scale);
    EXPECT_FLOAT_EQ(s->anim->speed(), 1.3f);
  }
}

TEST_F(Decorations, RenderQueuesSetOnlyTheListedMaterials) {
  stage::SceneObject* o = world.createObject("Thing");
  o->setActive(false);
  auto* sr = o->addComponent<stage::SpriteRenderer>();
  sr->materials = {{"a", 2000}, {"b", 2000}, {"c", 2000}};
  o->addComponent<SetRenderQueue>();  // the default list: one entry, 3000
  o->setActive(true);
  EXPECT_EQ(sr->materials[0].renderQueue, 3000);
  EXPECT_EQ(sr->materials[1].renderQueue, 2000);
  EXPECT_EQ(sr->materials[2].renderQueue, 2000);
}

TEST_F(Decorations, FpsOverlaySmoothsAndFormatsAndIsOnePerRun) {
  EXPECT_EQ(FPSDisplay::format(1.0f / 60.0f), "16.7 ms (60 fps)");
  auto* fps = world.createObject("FPS")->addComponent<FPSDisplay>();
  world.runSeconds(3);
  EXPECT_NEAR(fps->deltaTime, 1.0 / 60.0, 1e-4) << "exponential smoothing settles on the frame time";
  stage::SceneObject* second = world.createObject("FPS copy");
  second->addComponent<FPSDisplay>();
  world.stepFrame();
  EXPECT_EQ(FPSDisplay::instance.get(), fps);
  EXPECT_EQ(world.find("FPS copy"), nullptr);
}
