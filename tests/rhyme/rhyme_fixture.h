#pragma once
// A headless world with a main camera (1 unit = 100 px, (0,0) at the screen centre), real
// physics, real controller files in a temporary assets folder, and the rhyme components.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "engine/anim/animator.h"
#include "engine/anim/animator_controller.h"
#include "engine/audio/audio_clip.h"
#include "engine/audio/audio_source.h"
#include "engine/core/assets.h"
#include "engine/core/log.h"
#include "engine/core/paths.h"
#include "engine/engine.h"
#include "engine/headless/headless_world.h"
#include "engine/physics/collider2d.h"
#include "engine/physics/physics_system.h"
#include "engine/physics/rigidbody2d.h"
#include "engine/render/camera.h"
#include "rhyme/register.h"
#include "scenes/register.h"

namespace rhyme_test {

namespace fs = std::filesystem;

// The reaction controller: Idle -> Tap while "characterTapped"; Tap -> Idle once
// "characterAnimFinished"; the Tap clip calls characterAnimationFinished at its end (0.5 s).
inline const char* kTapController = R"({
  "parameters": [{"name": "characterTapped", "type": "bool"}, {"name": "characterAnimFinished", "type": "bool"},
                 {"name": "characterReversed", "type": "bool"}],
  "defaultState": "Idle",
  "states": [{"name": "Idle", "clip": "Animations/idle.clip.json", "loop": true},
             {"name": "Tap", "clip": "Animations/tap.clip.json", "loop": false}],
  "transitions": [
    {"from": "Idle", "to": "Tap", "conditions": [{"parameter": "characterTapped", "mode": "true"}]},
    {"from": "Tap", "to": "Idle", "conditions": [{"parameter": "characterAnimFinished", "mode": "true"}]}]
})";
inline const char* kTapClip = R"({"length": 0.5,
  "curves": [{"path": "", "property": "scale.y", "keys": [[0, 1], [0.25, 1.3], [0.5, 1]]}],
  "events": [{"time": 0.5, "function": "characterAnimationFinished"}]})";
inline const char* kIdleClip = R"({"length": 1, "curves": []})";

class RhymeWorld : public ::testing::Test {
 protected:
  void SetUp() override {
    std::random_device rd;
    dir_ = fs::temp_directory_path() / ("rhyme-test-" + std::to_string(rd()));
    fs::create_directories(dir_ / "Animations");
    write("Animations/tap.controller.json", kTapController);
    write("Animations/tap.clip.json", kTapClip);
    write("Animations/idle.clip.json", kIdleClip);
    stage::Paths::setStreamingAssetsPath(dir_.string());
    stage::Assets::clear();
    stage::registerEngineTypes();
    rhymes::registerRhymeTypes();
    rhymes::registerSceneTypes();
    stage::installPhysics(world);
    stage::SceneObject* cam = world.createObject("Main Camera");
    cam->setTag("MainCamera");
    cam->transform().setLocalPosition({0, 0, -10});
    camera = cam->addComponent<stage::Camera>();
    camera->orthographicSize = 5.4f;
    world.setScreenSize({1920, 1080});
  }
  void TearDown() override {
    stage::Assets::clear();
    stage::Paths::reset();
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }

  void write(const std::string& rel, const std::string& text) {
    fs::create_directories((dir_ / rel).parent_path());
    std::ofstream(dir_ / rel) << text;
  }
  static stage::Vec2 screenOf(stage::Vec2 world) { return {960 + world.x * 100, 540 + world.y * 100}; }

  // An object with a 1x1 box collider at a world point.
  stage::SceneObject* tappable(const std::string& name, stage::Vec2 at) {
    stage::SceneObject* o = world.createObject(name);
    o->transform().setLocalPosition({at.x, at.y, 0});
    o->addComponent<stage::BoxCollider2D>();
    return o;
  }
  stage::Animator* animated(stage::SceneObject* o) {
    // Inactive while fields are set, as a scene file would do.
    o->setActive(false);
    auto* a = o->addComponent<stage::Animator>();
    std::string err;
    auto controller = stage::Assets::load<stage::AnimatorController>("Animations/tap.controller.json", err);
    EXPECT_TRUE(controller) << err;
    a->setController(controller);
    return a;
  }
  stage::AudioSource* withSound(stage::SceneObject* o, float seconds) {
    auto* s = o->addComponent<stage::AudioSource>();
    s->setClip(stage::AudioClip::fromSamples("tone", std::vector<float>(static_cast<std::size_t>(44100 * seconds * 2), 0.1f)));
    return s;
  }
  void tapAt(stage::Vec2 worldPoint) { world.tap(screenOf(worldPoint)); }

  stage::HeadlessWorld world;
  stage::Camera* camera = nullptr;
  fs::path dir_;
};

}  // namespace rhyme_test
