// Every scene of the build list loads, and runs a second, without an error or warning line, on
// the design screen, a wide one and a tall one.
#include <gtest/gtest.h>

#include "demo/demo.h"
#include "engine/core/log.h"
#include "tests/engine/test_components.h"
#include "tests/scenes/scene_fixture.h"

namespace {

struct Shape {
  const char* name;
  stage::Vec2 size;
};

struct LoadClean : scene_test::SceneWorld {
  void SetUp() override {
    rhymes::registerDemoTypes();  // the showcase's own
    SceneWorld::SetUp();
    // A data folder of its own: what earlier runs left in the user's (kept feedback, say) is
    // no business of a clean load.
    stage::Paths::setPersistentDataPath(data.path());
  }
  stage_test::TempFolder data;
};

TEST_F(LoadClean, EveryBuildListSceneAtEveryShape) {
  ASSERT_FALSE(world.buildList().empty());
  for (Shape shape : {Shape{"1920x1080", {1920, 1080}}, Shape{"2560x1080", {2560, 1080}}, Shape{"720x1280", {720, 1280}}}) {
    for (const auto& entry : world.buildList()) {
      stage::LogCapture log;
      open(entry.name, shape.size, 60);
      for (const stage::LogLine& line : log.lines())
        if (line.level >= stage::LogLevel::Warning)
          ADD_FAILURE() << entry.name << " at " << shape.name << ": " << line.text;
    }
  }
}

}  // namespace
