// The app's start-up where there is no display to show a window on.
#include "app/app.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "engine/core/log.h"
#include "engine/core/paths.h"
#include "tests/engine/test_components.h"

namespace {

namespace fs = std::filesystem;

struct NoDisplay : ::testing::Test {
  void SetUp() override {
    assets = fs::temp_directory_path() / ("rhymes-app-test-" + std::to_string(::getpid()));
    fs::create_directories(assets / "scenes");
    // One empty scene: the run starts on an empty world (a folder without a build list is refused).
    std::ofstream(assets / "scenes" / "build.json") << R"({"scenes": ["Empty"]})";
    std::ofstream(assets / "scenes" / "Empty.json") << R"({"objects": []})";
    options.assetsDir = assets.string();
  }
  void TearDown() override {
    stage::Paths::reset();
    std::error_code ec;
    fs::remove_all(assets, ec);
  }
  stage_test::ScopedEnv video{"SDL_VIDEODRIVER", "dummy"};  // SDL's driver that draws nowhere
  stage::LogCapture log;
  fs::path assets;
  rhymes::Options options;
};

TEST_F(NoDisplay, ABoundedRunSaysSoOnceAndRunsHeadless) {
  options.frames = 5;
  rhymes::App app(options);
  ASSERT_TRUE(app.configure());
  ASSERT_TRUE(app.build()) << log.dump();
  EXPECT_EQ(app.run(), 0);
  EXPECT_EQ(log.count("No display (SDL video: dummy); running headless"), 1) << log.dump();
  EXPECT_TRUE(log.contains("Ran 5 frames"));
}

TEST_F(NoDisplay, AnAssetsFolderWithoutABuildListIsRefused) {
  for (const fs::path& folder : {assets / "missing", assets / "scenes" / "Empty.json", assets / "scenes"}) {
    SCOPED_TRACE(folder.string());
    rhymes::Options o = options;
    o.assetsDir = folder.string();
    rhymes::App app(o);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(app.configure());
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(app.exitCode(), 2);
    EXPECT_NE(said.find("rhymes: --assets " + folder.string() + ": the assets folder"), std::string::npos) << said;
  }
}

TEST_F(NoDisplay, AnUnboundedRunStopsWithACode) {
  rhymes::App app(options);
  ASSERT_TRUE(app.configure());
  testing::internal::CaptureStderr();
  EXPECT_FALSE(app.build());
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_EQ(app.exitCode(), 1);
  EXPECT_NE(said.find("no display to open a window on"), std::string::npos) << said;
  EXPECT_NE(said.find("--headless"), std::string::npos) << said;
}

}  // namespace
