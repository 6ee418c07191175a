#pragma once
// Drawing a frame: the world's sprites through the main camera, then canvases, then the GUI pass.
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/world.h"
#include "engine/render/draw_list.h"

namespace stage {

// Where frames are drawn: a window, or an offscreen surface (tests, headless screenshots).
class RenderBackend {
 public:
  virtual ~RenderBackend() = default;
  virtual Vec2 outputSize() const = 0;                            // pixels
  // Draws a frame, not shown yet; clearFirst false draws over what is there (the GUI pass).
  virtual void draw(const DrawList& list, Color clear, bool clearFirst = true) = 0;
  virtual void present() = 0;                                     // shows it (vsync-paced in a window)
  virtual std::shared_ptr<Texture> readPixels() = 0;              // the frame last drawn (a window: until present)
  virtual std::string name() const = 0;                           // the renderer in use, for logs
  virtual double refreshRate() const { return 0; }                // of the display shown on, hertz; 0 unknown
};

struct WindowOptions {
  std::string title = "Nursery Rhymes";
  int width = 1280, height = 720;
  bool fullscreen = false;
  bool vsync = true;
  bool forceSoftware = false;
  // A GL renderer whose GL draws on the CPU (llvmpipe and the like) is let go for the software
  // renderer on the same window, which draws the same frames with less CPU.
  bool softwareOnCpuGl = false;
  // Threads the software renderer draws with (the caller counts); 0: one a CPU this process
  // may use, up to a few.
  int drawThreads = 0;
};

// A resizable window with a GPU renderer, falling back to the software renderer;
// nullptr with error set when no window can be opened.
std::unique_ptr<RenderBackend> createWindowBackend(const WindowOptions& options, std::string& error);
// A window being opened while its caller goes on with its own start-up. On X11 the window and
// its renderer are made on a start-up thread and handed over when taken (the GL context is let
// go there and made current again by the first draw); elsewhere they are made before this returns.
class PendingWindow {
 public:
  virtual ~PendingWindow() = default;  // a window never taken is closed
  // Waits for the window: what createWindowBackend would return, with its warnings logged here.
  virtual std::unique_ptr<RenderBackend> take(std::string& error) = 0;
};
std::unique_ptr<PendingWindow> startWindowBackend(const WindowOptions& options);
// Draws into memory with the software renderer; needs no display. drawThreads as in
// WindowOptions, but one unless asked.
std::unique_ptr<RenderBackend> createOffscreenBackend(int width, int height, int drawThreads = 1);

// The world system that draws. Without a backend it draws nothing (headless runs).
class RenderSystem : public WorldSystem {
 public:
  explicit RenderSystem(World& world, std::unique_ptr<RenderBackend> backend = nullptr);
  ~RenderSystem() override;

  void setBackend(std::unique_ptr<RenderBackend> backend);
  RenderBackend* backend() const { return backend_.get(); }

  // Contributors add to each frame (canvases, particles). Not owned; remove before destroying.
  void addContributor(DrawContributor* c);
  void removeContributor(DrawContributor* c);

  // Writes a PNG of the next drawn frame (after its GUI pass); logs the outcome.
  void requestScreenshot(std::filesystem::path file);
  // Draws the current state now and writes it; false with error set on failure.
  bool screenshotNow(const std::filesystem::path& file, std::string& error);

  void render() override;
  void present() override;
  // The last frame's items let go of the pictures the scene drew.
  void sceneUnloaded() override;

  const DrawList& lastFrame() const { return list_; }
  std::uint64_t framesDrawn() const { return framesDrawn_; }

 private:
  // Adds the main camera's sprites; gives the colour to clear with.
  void collectWorld(Color& clear);
  // The GUI pass's items, drawn over the frame.
  void drawGui();
  bool writeShot(const std::filesystem::path& file, std::string& error);
  template <class F>
  void forEachContributor(F&& f);
  World& world_;
  std::unique_ptr<RenderBackend> backend_;
  std::vector<DrawContributor*> contributors_;  // removed ones are nulled while walking
  int walking_ = 0;
  DrawList list_;
  DrawList gui_;
  bool noCameraLogged_ = false;
  std::vector<std::filesystem::path> pendingShots_;
  std::uint64_t framesDrawn_ = 0;
};

}  // namespace stage
