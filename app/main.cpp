// rhymes: runs the app's scenes. This build runs them headless on the simulated clock.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>

#include "app/options.h"
#include "engine/core/config.h"
#include "engine/core/log.h"
#include "engine/core/paths.h"
#include "engine/core/random.h"
#include "engine/engine.h"
#include "engine/headless/headless_world.h"

int main(int argc, char** argv) {
  rhymes::Options opt;
  std::string error;
  switch (rhymes::parseOptions({argv + 1, argv + argc}, opt, error)) {
    case rhymes::ParseResult::Help: std::cout << rhymes::usage(); return 0;
    case rhymes::ParseResult::Error: std::cerr << "rhymes: " << error << "\n" << rhymes::usage(); return 2;
    case rhymes::ParseResult::Run: break;
  }

  std::ofstream logOut;
  if (!opt.logFile.empty()) {
    logOut.open(opt.logFile, std::ios::app);
    if (!logOut) {
      std::cerr << "rhymes: cannot write the log file '" << opt.logFile << "'\n";
      return 2;
    }
    stage::Log::addSink([&logOut](const stage::LogLine& l) {
      logOut << '[' << stage::logLevelName(l.level) << "] " << l.text << '\n';
      logOut.flush();
    });
  }
  if (!opt.dataDir.empty()) stage::Paths::setPersistentDataPath(opt.dataDir);
  if (!opt.assetsDir.empty()) stage::Paths::setStreamingAssetsPath(opt.assetsDir);
  if (opt.seed) stage::random().seed(*opt.seed);

  stage::BuildConfig& config = stage::buildConfig();
  config.loadFile(stage::Paths::streamingAssetsDir() / "config.json");
  for (const auto& kv : opt.settings) config.applyOverride(kv);

  stage::registerEngineTypes();
  stage::HeadlessWorld world;
  const auto buildList = stage::Paths::streamingAssetsDir() / "scenes" / "build.json";
  if (!std::filesystem::exists(buildList)) {
    stage::logInfo("No scenes yet: " + buildList.string() + " does not exist");
    return 0;
  }
  if (!world.loadBuildList(buildList) || world.buildList().empty()) {
    stage::logError("The build list names no scenes");
    return 1;
  }

  int index = 0;
  if (!opt.scene.empty()) {
    index = world.sceneIndex(opt.scene);
    if (index < 0) {
      char* end = nullptr;
      long n = std::strtol(opt.scene.c_str(), &end, 10);
      if (end && *end == '\0' && n >= 0 && n < static_cast<long>(world.buildList().size())) index = static_cast<int>(n);
    }
    if (index < 0) {
      std::cerr << "rhymes: no scene '" << opt.scene << "' in the build list\n";
      return 2;
    }
  }
  world.loadScene(index);
  stage::logInfo("Scene " + std::to_string(index) + " '" + world.activeSceneName() + "' loaded");

  const int frames = opt.frames.value_or(opt.seconds ? 0 : 60);
  for (int i = 0; i < frames; ++i) world.stepFrame();
  if (opt.seconds) world.runSeconds(*opt.seconds);
  stage::logInfo("Ran " + std::to_string(world.time().frameCount) + " frames, " +
                 std::to_string(world.time().time) + " s of game time");
  return 0;
}
