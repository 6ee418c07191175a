#pragma once
// A headless world on the packaged assets: every component type registered, simulated audio,
// real physics and controllers, the build list loaded. open() loads one of its scenes at a
// screen size, as the app would.
#include <gtest/gtest.h>

#include <string>

#include "engine/audio/audio_system.h"
#include "engine/core/assets.h"
#include "engine/core/config.h"
#include "engine/core/paths.h"
#include "engine/engine.h"
#include "engine/headless/headless_world.h"
#include "engine/platform/application.h"
#include "engine/platform/device.h"
#include "engine/render/camera.h"
#include "plugin/register.h"
#include "promo/register.h"
#include "rhyme/register.h"
#include "scenes/register.h"
#include "shell/backgroundMusic.h"
#include "shell/register.h"

namespace scene_test {

class SceneWorld : public ::testing::Test {
 protected:
  void SetUp() override {
    stage::Paths::reset();
    stage::Assets::clear();
    stage::registerEngineTypes();
    rhymes::registerRhymeTypes();
    rhymes::registerShellTypes();
    rhymes::registerPluginTypes();
    rhymes::registerPromoTypes();
    rhymes::registerSceneTypes();
    stage::clearQuitRequest();
    stage::buildConfig().loadFile(stage::Paths::streamingAssetsDir() / "config.json");
    stage::resetDevice();
    stage::installAudio(world);
    ASSERT_TRUE(world.loadBuildList(stage::Paths::streamingAssetsDir() / "scenes" / "build.json"));
  }
  void TearDown() override {
    rhymes::backgroundMusic::instance.reset();
    stage::Assets::clear();
  }

  // Loads a scene of the build list on a screen of that size and runs a few frames.
  void open(const std::string& scene, stage::Vec2 screen = {1920, 1080}, int frames = 3) {
    world.setScreenSize(screen);
    stage::setScreenSize(static_cast<int>(screen.x), static_cast<int>(screen.y));
    world.loadScene(scene);
    world.runFrames(frames);
  }
  // The screen pixel (origin bottom-left) that shows a world point through the main camera.
  static stage::Vec2 screenOf(stage::Vec2 p) {
    stage::Vec3 s = stage::Camera::main()->worldToScreenPoint({p.x, p.y, 0});
    return {s.x, s.y};
  }
  void tapAt(stage::Vec2 p) { world.tap(screenOf(p)); }
  // The scene's object of that name; a missing one fails the test.
  static stage::SceneObject* obj(const std::string& name) {
    stage::SceneObject* o = stage::find(name);
    EXPECT_NE(o, nullptr) << name;
    return o;
  }
  // A tap on the object's position.
  void tapObject(const std::string& name) { tapAt(obj(name)->transform().position().xy()); }

  stage::HeadlessWorld world;
};

}  // namespace scene_test
