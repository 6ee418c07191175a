// rhymes: the app. Opens a window (or runs headless on the simulated clock), loads the
// build list's first scene and runs frames until the window closes or a limit is reached.
#include <SDL.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>

#include "app/bounds.h"
#include "app/demo.h"
#include "app/dump.h"
#include "app/options.h"
#include "app/script.h"
#include "engine/core/config.h"
#include "engine/core/log.h"
#include "engine/core/paths.h"
#include "engine/core/random.h"
#include "engine/engine.h"
#include "engine/headless/headless_world.h"
#include "engine/platform/application.h"
#include "engine/platform/device.h"
#include "engine/platform/url_opener.h"
#include "engine/render/render_system.h"
#include "engine/sdl/sdl_input.h"
#include "rhyme/register.h"
#include "scenes/register.h"
#include "shell/register.h"

namespace {

int pickScene(const stage::World& world, const std::string& scene) {
  if (scene.empty()) return 0;
  int index = world.sceneIndex(scene);
  if (index >= 0) return index;
  char* end = nullptr;
  long n = std::strtol(scene.c_str(), &end, 10);
  if (end && end != scene.c_str() && *end == '\0' && n >= 0 && n < static_cast<long>(world.buildList().size()))
    return static_cast<int>(n);
  return -1;
}

}  // namespace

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
    logOut.open(opt.logFile, std::ios::trunc);
    if (!logOut) {
      std::cerr << "rhymes: cannot write the log file '" << opt.logFile << "'\n";
      return 2;
    }
    stage::Log::addSink([&logOut](const stage::LogLine& l) {
      logOut << '[' << stage::logLevelName(l.level) << "] " << l.text << '\n';
      logOut.flush();
    });
  }

  std::optional<rhymes::Script> script;
  if (!opt.scriptFile.empty()) {
    script = rhymes::loadScript(opt.scriptFile, error);
    if (!script) {
      std::cerr << "rhymes: " << error << "\n";
      return 2;
    }
  }

  if (!opt.dataDir.empty()) stage::Paths::setPersistentDataPath(opt.dataDir);
  if (!opt.assetsDir.empty()) stage::Paths::setStreamingAssetsPath(opt.assetsDir);
  if (opt.seed) stage::random().seed(*opt.seed);
  stage::BuildConfig& config = stage::buildConfig();
  config.loadFile(stage::Paths::streamingAssetsDir() / "config.json");
  for (const auto& kv : opt.settings) config.applyOverride(kv);
  stage::resetDevice();
  if (opt.platform) stage::setPlatform(*opt.platform);
  if (!opt.language.empty()) stage::setSystemLanguage(opt.language);
  if (opt.headless) stage::setUrlOpener([](const std::string&) { return true; });

  stage::registerEngineTypes();
  rhymes::registerDemoTypes();
  rhymes::registerRhymeTypes();
  rhymes::registerShellTypes();
  rhymes::registerSceneTypes();
  rhymes::registerScreenBounds();

  // The world: the simulated clock headless, the real one in a window.
  stage::HeadlessWorld world;
  world.setScreenSize({static_cast<float>(opt.window.width), static_cast<float>(opt.window.height)});
  stage::setScreenSize(opt.window.width, opt.window.height);

  std::unique_ptr<stage::RenderBackend> backend;
  if (!opt.headless) {
    stage::WindowOptions wo;
    wo.width = opt.window.width;
    wo.height = opt.window.height;
    wo.fullscreen = opt.fullscreen;
    wo.forceSoftware = opt.software;
    wo.title = config.getString("app.displayName", "Nursery Rhymes");
    backend = stage::createWindowBackend(wo, error);
    if (!backend) {
      std::cerr << "rhymes: cannot open a window: " << error << " (try --headless)\n";
      return 1;
    }
  } else if (!opt.screenshotFile.empty() || script) {
    backend = stage::createOffscreenBackend(opt.window.width, opt.window.height);
  }
  if (backend) {
    stage::setGraphicsDeviceName(backend->name());
    stage::logInfo("Drawing with the " + backend->name() + " renderer");
  }
  auto* render = world.addSystem(std::make_unique<stage::RenderSystem>(world, std::move(backend)));
  stage::installEngineSystems(world, opt.headless);

  const auto buildList = stage::Paths::streamingAssetsDir() / "scenes" / "build.json";
  if (!std::filesystem::exists(buildList)) {
    stage::logInfo("No scenes yet: " + buildList.string() + " does not exist");
  } else if (!world.loadBuildList(buildList) || world.buildList().empty()) {
    stage::logError("The build list names no scenes");
    return 1;
  } else {
    const int index = pickScene(world, opt.scene);
    if (index < 0) {
      std::cerr << "rhymes: no scene '" << opt.scene << "' in the build list\n";
      return 2;
    }
    world.loadSceneNow(index);
  }

  auto shot = [&](const std::string& file) {
    std::string e;
    if (!render->screenshotNow(file, e)) {
      stage::logError("Screenshot " + file + " failed: " + e);
      return false;
    }
    stage::logInfo("Screenshot written to " + file);
    return true;
  };
  auto dump = [&](const std::string& file) {
    std::string e;
    if (!rhymes::writeDump(world, file, e)) {
      stage::logError("Dump " + file + " failed: " + e);
      return false;
    }
    stage::logInfo("Dump written to " + file);
    return true;
  };
  std::optional<rhymes::ScriptRunner> runner;
  if (script) runner.emplace(std::move(*script), shot, dump);

  const Uint64 freq = SDL_GetPerformanceFrequency();
  Uint64 last = SDL_GetPerformanceCounter();
  const Uint64 start = last;
  if (!opt.headless) world.setRealClock([=] { return double(SDL_GetPerformanceCounter() - start) / double(freq); });

  bool quit = false;
  while (!quit) {
    if (opt.frames && world.time().frameCount >= *opt.frames) break;
    if (opt.seconds && world.time().time >= *opt.seconds - 1e-9) break;
    double dt = world.frameDelta();
    if (!opt.headless) {
      SDL_Event e;
      while (SDL_PollEvent(&e)) {
        if (e.type == SDL_QUIT) quit = true;
        int w = 0, h = 0;
        if (SDL_Window* win = SDL_GetWindowFromID(e.window.windowID)) SDL_GetWindowSize(win, &w, &h);
        if (w <= 0 || h <= 0) {
          w = static_cast<int>(world.screenSize().x);
          h = static_cast<int>(world.screenSize().y);
        }
        stage::feedSdlEvent(e, world.input(), w, h);
      }
      const Uint64 now = SDL_GetPerformanceCounter();
      dt = double(now - last) / double(freq);
      last = now;
    }
    if (runner) {
      runner->beforeFrame(world);
      if (runner->finished()) break;
    }
    world.step(dt);
    if (stage::quitRequested()) quit = true;
    stage::setScreenSize(static_cast<int>(world.screenSize().x), static_cast<int>(world.screenSize().y));
  }

  if (!opt.screenshotFile.empty()) shot(opt.screenshotFile);
  stage::logInfo("Ran " + std::to_string(world.time().frameCount) + " frames, " + std::to_string(world.time().time) +
                 " s of game time");
  const int code = runner ? runner->exitCode() : 0;
  SDL_Quit();
  return code;
}
