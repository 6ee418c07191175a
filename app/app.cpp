#include "app/app.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include <SDL.h>

#include "app/bounds.h"
#include "app/dump.h"
#include "app/run_timeout.h"
#include "demo/demo.h"
#include "engine/core/assets.h"
#include "engine/core/config.h"
#include "engine/core/frame_pacer.h"
#include "engine/core/log.h"
#include "engine/core/paths.h"
#include "engine/core/random.h"
#include "engine/core/scene_file.h"
#include "engine/core/start_marks.h"
#include "engine/engine.h"
#include "engine/platform/application.h"
#include "engine/platform/device.h"
#include "engine/platform/url_opener.h"
#include "engine/platform/web_view.h"
#include "engine/render/gpu_device.h"
#include "engine/render/image_prefetch.h"
#include "engine/render/render_system.h"
#include "engine/sdl/sdl_loop.h"
#include "plugin/bridge/DesktopBridge.h"
#include "plugin/register.h"
#include "promo/register.h"
#include "rhyme/register.h"
#include "scenes/register.h"
#include "shell/register.h"

namespace rhymes {
namespace {

// A scene by name or build index; -1 when the build list has neither.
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

App::App(Options options) : opt_(std::move(options)) {}

App::~App() {
  // The world (and with it the window and the audio device) goes before SDL does; the web view
  // and the page's callback before the world.
  TorvaPlugin::Bridge::resetWebView();
  runner_.reset();
  monkey_.reset();
  world_.reset();
  stage::quitSdl();
}

bool App::fail(int code) {
  exitCode_ = code;
  return false;
}

bool App::configure() {
  if (!opt_.logFile.empty()) {
    logOut_.open(opt_.logFile, std::ios::trunc);
    if (!logOut_) {
      std::cerr << "rhymes: cannot write the log file '" << opt_.logFile << "'\n";
      return fail(2);
    }
    stage::Log::addSink([this](const stage::LogLine& l) {
      logOut_ << '[' << stage::logLevelName(l.level) << "] " << l.text << '\n';
      logOut_.flush();
    });
  }

  if (!opt_.scriptFile.empty()) {
    std::string error;
    script_ = loadScript(opt_.scriptFile, error);
    if (!script_) {
      std::cerr << "rhymes: " << error << "\n";
      return fail(2);
    }
  }

  if (!opt_.dataDir.empty()) stage::Paths::setPersistentDataPath(opt_.dataDir);
  if (!opt_.assetsDir.empty()) {
    stage::Paths::setStreamingAssetsPath(opt_.assetsDir);
    if (const std::string missing = missingFromAssets(stage::Paths::streamingAssetsDir()); !missing.empty()) {
      std::cerr << "rhymes: --assets " << opt_.assetsDir << ": " << missing << "\n";
      return fail(2);
    }
  }
  if (opt_.seed) stage::random().seed(*opt_.seed);
  stage::BuildConfig& config = stage::buildConfig();
  config.loadFile(stage::Paths::streamingAssetsDir() / "config.json");
  for (const auto& kv : opt_.settings) config.applyOverride(kv);
  stage::resetDevice();
  if (opt_.platform) stage::setPlatform(*opt_.platform);
  if (!opt_.language.empty()) stage::setSystemLanguage(opt_.language);
  if (opt_.headless) stage::setUrlOpener([](const std::string&) { return true; });

  stage::registerEngineTypes();
  registerDemoTypes();
  registerRhymeTypes();
  registerShellTypes();
  registerPluginTypes();
  registerPromoTypes();
  registerSceneTypes();
  registerScreenBounds();
  return true;
}

bool App::build() {
  // One world class for both: headless it runs on the simulated clock, in a window on the real one.
  world_ = std::make_unique<stage::HeadlessWorld>();
  stage::HeadlessWorld& world = *world_;
  world.setScreenSize({static_cast<float>(opt_.window.width), static_cast<float>(opt_.window.height)});
  stage::setScreenSize(opt_.window.width, opt_.window.height);
  stage::image_prefetch::setDrawArea(opt_.window.width, opt_.window.height);

  // The first scene, picked before the window opens so that its pictures decode on worker
  // threads meanwhile.
  std::optional<int> firstScene;
  const auto buildList = stage::Paths::streamingAssetsDir() / "scenes" / "build.json";
  if (!std::filesystem::exists(buildList)) {
    stage::logInfo("No scenes yet: " + buildList.string() + " does not exist");
  } else if (!world.loadBuildList(buildList) || world.buildList().empty()) {
    stage::logError("The build list names no scenes");
    return fail(1);
  } else {
    firstScene = pickScene(world, opt_.scene);
    if (*firstScene < 0) {
      std::cerr << "rhymes: no scene '" << opt_.scene << "' in the build list\n";
      return fail(2);
    }
    stage::prefetchScenePictures(stage::Assets::resolve(world.buildList()[*firstScene].file.string()));
  }

  if (!opt_.headless) {
    std::string driver;
    if (!stage::displayAvailable(driver)) {
      // A window there would draw nowhere, as fast as it can.
      if (!opt_.frames && !opt_.seconds && !script_) {
        std::cerr << "rhymes: no display to open a window on (SDL video: " << driver
                  << "); start one, or run with --headless and --seconds, --frames or --script\n";
        return fail(1);
      }
      stage::logWarning("No display (SDL video: " + driver + "); running headless");
      opt_.headless = true;
      stage::setUrlOpener([](const std::string&) { return true; });
    }
  }

  // The window and its renderer are made while the audio device opens and the first scene
  // loads; the first frame waits for them.
  std::optional<stage::WindowOptions> windowOptions;
  std::unique_ptr<stage::RenderBackend> backend;
  if (!opt_.headless) {
    stage::WindowOptions wo;
    wo.width = opt_.window.width;
    wo.height = opt_.window.height;
    wo.fullscreen = opt_.fullscreen;
    // GL that can only be drawn on the CPU draws slower than the software renderer: "auto"
    // skips it where no GPU device exists, and lets it go once made where it names a CPU one.
    const RendererChoice renderer =
        opt_.renderer.value_or(rendererSetting(stage::buildConfig().getString("render.renderer", "auto")));
    wo.forceSoftware = renderer == RendererChoice::Software;
    if (renderer == RendererChoice::Auto) {
      const auto device = stage::probeGpuDevice("/", std::getenv("LIBGL_ALWAYS_SOFTWARE"));
      if (device != stage::GpuDevice::Present) {
        stage::logInfo(std::string("Renderer: ") +
                       (device == stage::GpuDevice::None ? "no GPU device found"
                                                         : "LIBGL_ALWAYS_SOFTWARE asks for GL drawn on the CPU") +
                       "; drawing with the software renderer (set render.renderer to \"gpu\" to use GL)");
        wo.forceSoftware = true;
      }
      wo.softwareOnCpuGl = true;
    }
    wo.vsync = !opt_.noVsync;
    wo.title = stage::buildConfig().getString("app.displayName", "Nursery Rhymes");
    windowOptions = wo;
  } else if (!opt_.screenshotFile.empty() || script_ || opt_.monkey) {
    backend = stage::createOffscreenBackend(opt_.window.width, opt_.window.height);
  }
  if (!opt_.headless) {
    // Native dialogs of the plug-in as message boxes over the window, buttons in order.
    TorvaPlugin::Bridge::setMessageBox([](const std::string& title, const std::string& message,
                                          const std::vector<std::string>& buttons) -> std::optional<int> {
      std::vector<SDL_MessageBoxButtonData> data;
      for (std::size_t i = 0; i < buttons.size(); ++i)
        data.push_back({0, static_cast<int>(i), buttons[i].c_str()});
      const SDL_MessageBoxData box{SDL_MESSAGEBOX_INFORMATION, SDL_GL_GetCurrentWindow(), title.c_str(),
                                   message.c_str(), static_cast<int>(data.size()), data.data(), nullptr};
      int chosen = -1;
      if (SDL_ShowMessageBox(&box, &chosen) != 0) {
        stage::logError(std::string("Cannot show a message box: ") + SDL_GetError());
        return std::nullopt;
      }
      if (chosen < 0) return std::nullopt;
      return chosen;
    });
  }
  if (!opt_.headless) {
    // The plug-in's web view: a browser window over the app's, a margin of the app around it.
    TorvaPlugin::Bridge::setWebViewFactory([](std::string& why) -> std::unique_ptr<stage::WebView> {
      stage::WebViewPlacement where;
      where.title = stage::buildConfig().getString("app.displayName", "Nursery Rhymes");
      for (Uint32 id = 1; id < 16; ++id)
        if (SDL_Window* w = SDL_GetWindowFromID(id)) {
          int x = 0, y = 0, width = 0, height = 0;
          SDL_GetWindowPosition(w, &x, &y);
          SDL_GetWindowSize(w, &width, &height);
          const int margin = std::min(width, height) / 18;
          where = {x + margin, y + margin, std::max(1, width - 2 * margin), std::max(1, height - 2 * margin), where.title};
          break;
        }
      return stage::createWebView(where, why);
    });
  }
  auto drawingWith = [](const stage::RenderBackend& b) {
    stage::setGraphicsDeviceName(b.name());
    stage::logInfo("Drawing with the " + b.name() + " renderer");
  };
  if (backend) drawingWith(*backend);  // offscreen: there from the start, as a window is not
  render_ = world.addSystem(std::make_unique<stage::RenderSystem>(world, std::move(backend)));
  stage::installEngineSystems(world, opt_.headless ? stage::AudioOutputFactory() : stage::createDeviceAudioOutput);
  // Opened after the audio device: both load libraries, and the loader takes one at a time.
  std::unique_ptr<stage::PendingWindow> window;
  if (windowOptions) window = stage::startWindowBackend(*windowOptions);

  if (firstScene) {
    stage::markScriptStart();
    world.loadSceneNow(*firstScene);
  }

  if (window) {
    std::string error;
    backend = window->take(error);
    window.reset();
    if (!backend) {
      std::cerr << "rhymes: cannot open a window: " << error << " (try --headless)\n";
      return fail(1);
    }
    drawingWith(*backend);
    render_->setBackend(std::move(backend));
  }

  if (script_)
    runner_.emplace(
        std::move(*script_), [this](const std::string& f) { return screenshot(f); },
        [this](const std::string& f) { return dump(f); });
  if (opt_.monkey) monkey_.emplace(*opt_.monkey, opt_.seed.value_or(1));
  return true;
}

bool App::screenshot(const std::string& file) {
  std::string e;
  if (!render_->screenshotNow(file, e)) {
    stage::logError("Screenshot " + file + " failed: " + e);
    return false;
  }
  stage::logInfo("Screenshot written to " + file);
  return true;
}

bool App::dump(const std::string& file) {
  std::string e;
  if (!writeDump(*world_, file, e)) {
    stage::logError("Dump " + file + " failed: " + e);
    return false;
  }
  stage::logInfo("Dump written to " + file);
  return true;
}

int App::run() {
  stage::HeadlessWorld& world = *world_;
  std::optional<stage::RealClock> clock;
  std::optional<stage::FramePacer> pacer;
  stage::SdlEventPump events;
  if (!opt_.headless) {
    clock.emplace();
    world.setRealClock([c = &*clock] { return c->now(); });
    // Capped at the target rate (render.targetFrameRate), or the display's refresh when lower,
    // in case presenting does not wait for it: a frame that ends early sleeps to its deadline.
    // Runs with a frame count and benchmarks (--no-vsync) go as fast as they can.
    if (!opt_.frames && !opt_.noVsync) {
      const stage::RenderBackend* backend = render_->backend();
      const double refresh = backend ? backend->refreshRate() : 0;
      const double target = stage::buildConfig().getDouble("render.targetFrameRate", 60);
      if (!(target > 0)) stage::logWarning("render.targetFrameRate is not a positive number; 60 frames a second");
      pacer.emplace(stage::FramePacer::cappedRate(target, refresh), [c = &*clock] { return c->now(); },
                    stage::sleepSeconds);
      char rate[32];
      std::snprintf(rate, sizeof rate, "%g", pacer->hz());
      stage::logInfo(std::string("Frames capped at ") + rate + " a second" +
                     (refresh > 0 ? " (display refresh " + std::to_string(static_cast<int>(refresh + 0.5)) + " Hz)"
                                  : " (display refresh unknown)"));
    }
  }

  RunTimeout timeout(opt_.timeout.value_or(0));
  bool timedOut = false;
  while (true) {
    if (timeout.expired()) {
      stage::logError("The run was stopped by --timeout after " + std::to_string(timeout.seconds()) + " s of real time");
      timedOut = true;
      break;
    }
    if (opt_.frames && world.time().frameCount >= *opt_.frames) break;
    if (opt_.seconds && world.time().time >= *opt_.seconds - 1e-9) break;
    double dt = world.frameDelta();
    if (clock) {
      if (!events.pump(world)) break;
      stage::pumpWebViews();
      dt = clock->tick();
    }
    if (runner_) {
      runner_->beforeFrame(world);
      if (runner_->finished()) break;
    }
    if (monkey_) {
      monkey_->beforeFrame(world);
      if (monkey_->finished()) break;
    }
    world.step(dt);
    if (pacer) pacer->endFrame();
    if (monkey_) monkey_->afterFrame(world);
    if (stage::quitRequested()) break;
    stage::setScreenSize(static_cast<int>(world.screenSize().x), static_cast<int>(world.screenSize().y));
  }

  if (!opt_.screenshotFile.empty()) screenshot(opt_.screenshotFile);
  stage::logInfo("Ran " + std::to_string(world.time().frameCount) + " frames, " + std::to_string(world.time().time) +
                 " s of game time");
  int code = runner_ ? runner_->exitCode() : 0;
  if (monkey_) {
    std::cerr << monkey_->summary() << "\n";
    code = monkey_->exitCode();
  }
  return timedOut ? RunTimeout::kExitCode : code;
}

}  // namespace rhymes
