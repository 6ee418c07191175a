#include "engine/render/render_system.h"

#include "engine/core/start_marks.h"

#include <algorithm>
#include <system_error>

#include "engine/core/log.h"
#include "engine/core/scene_object.h"
#include "engine/core/start_marks.h"
#include "engine/render/camera.h"
#include "engine/render/renderer.h"

namespace stage {

RenderSystem::RenderSystem(World& world, std::unique_ptr<RenderBackend> backend)
    : world_(world), backend_(std::move(backend)) {}

RenderSystem::~RenderSystem() = default;

void RenderSystem::setBackend(std::unique_ptr<RenderBackend> backend) { backend_ = std::move(backend); }

void RenderSystem::addContributor(DrawContributor* c) {
  if (c && std::find(contributors_.begin(), contributors_.end(), c) == contributors_.end()) contributors_.push_back(c);
}

void RenderSystem::removeContributor(DrawContributor* c) {
  auto it = std::find(contributors_.begin(), contributors_.end(), c);
  if (it == contributors_.end()) return;
  // While walking, a slot is only emptied so the walk's indices stay valid.
  if (walking_ > 0) *it = nullptr;
  else contributors_.erase(it);
}

template <class F>
void RenderSystem::forEachContributor(F&& f) {
  ++walking_;
  // By index: contributors added during the walk are called too.
  for (std::size_t i = 0; i < contributors_.size(); ++i)
    if (DrawContributor* c = contributors_[i]) f(*c);
  if (--walking_ == 0) std::erase(contributors_, nullptr);
}

void RenderSystem::requestScreenshot(std::filesystem::path file) {
  if (!backend_) {
    logError("Screenshot '" + file.string() + "' not taken: nothing is drawn without a drawing backend");
    return;
  }
  pendingShots_.push_back(std::move(file));
}

bool RenderSystem::writeShot(const std::filesystem::path& file, std::string& error) {
  std::shared_ptr<Texture> pixels = backend_->readPixels();
  if (!pixels) {
    error = "the " + backend_->name() + " renderer could not read the frame back";
    return false;
  }
  std::error_code ec;
  if (file.has_parent_path()) std::filesystem::create_directories(file.parent_path(), ec);
  return pixels->savePng(file, error);
}

bool RenderSystem::screenshotNow(const std::filesystem::path& file, std::string& error) {
  if (!backend_) {
    error = "nothing is drawn without a drawing backend";
    return false;
  }
  render();
  drawGui();
  return writeShot(file, error);
}

void RenderSystem::collectWorld(Color& clear) {
  clear = Color::black();
  Camera* cam = Camera::main();
  if (cam && &cam->world() != &world_) cam = nullptr;
  if (!cam) {
    if (!noCameraLogged_) logWarning("No main camera: the world is not drawn");
    noCameraLogged_ = true;
    return;
  }
  noCameraLogged_ = false;
  clear = cam->backgroundColor;

  const Vec2 screen = world_.screenSize();
  if (cam->orthographicSize <= 0 || screen.y <= 0) return;
  // The view keeps its height: the width follows the aspect ratio.
  const float ppu = screen.y / (2.0f * cam->orthographicSize);
  const Vec3 eye = cam->transform().position();
  auto toScreen = [&](Vec2 p) {
    return Vec2{(p.x - eye.x) * ppu + screen.x * 0.5f, screen.y * 0.5f - (p.y - eye.y) * ppu};
  };

  for (SpriteRenderer* r : SpriteRenderer::enabledRenderers()) {
    if (&r->world() != &world_ || !r->isVisible()) continue;
    const Sprite* s = r->getSprite();
    if (!s || !s->texture || s->w <= 0 || s->h <= 0 || r->color.a <= 0) continue;
    Vec2 corners[4];
    if (!r->worldCorners(corners)) continue;
    float minX = 1e30f, minY = 1e30f, maxX = -1e30f, maxY = -1e30f;
    for (Vec2& c : corners) {
      c = toScreen(c);
      minX = std::min(minX, c.x);
      maxX = std::max(maxX, c.x);
      minY = std::min(minY, c.y);
      maxY = std::max(maxY, c.y);
    }
    if (maxX <= 0 || maxY <= 0 || minX >= screen.x || minY >= screen.y) continue;  // off screen

    const float tw = static_cast<float>(s->texture->width()), th = static_cast<float>(s->texture->height());
    // In floating point: the rectangle's ints may come from anywhere and must not overflow.
    const float sx = static_cast<float>(s->x), sy = static_cast<float>(s->y);
    const Vec2 uv0{sx / tw, sy / th}, uv1{(sx + static_cast<float>(s->w)) / tw, (sy + static_cast<float>(s->h)) / th};
    DrawItem item;
    item.texture = s->texture;
    item.vertices = {{corners[0], r->color, {uv0.x, uv0.y}},
                     {corners[1], r->color, {uv1.x, uv0.y}},
                     {corners[2], r->color, {uv1.x, uv1.y}},
                     {corners[3], r->color, {uv0.x, uv1.y}}};
    item.indices = {0, 1, 2, 0, 2, 3};
    item.layer = kLayerWorld;
    item.sortingOrder = r->sortingOrder;
    item.queue = r->renderQueue();
    item.depth = r->transform().position().z;
    item.sequence = r->object().creationIndex();
    list_.add(std::move(item));
  }
}

void RenderSystem::sceneUnloaded() {
  list_.clear();
  gui_.clear();
}

void RenderSystem::render() {
  if (!backend_) return;
  const Vec2 screen = backend_->outputSize();
  world_.setScreenSize(screen);
  list_.clear();
  Color clear;
  collectWorld(clear);
  forEachContributor([&](DrawContributor& c) { c.collect(list_, screen); });
  list_.sort();
  backend_->draw(list_, clear, true);
  ++framesDrawn_;
}

void RenderSystem::drawGui() {
  gui_.clear();
  const Vec2 screen = backend_->outputSize();
  forEachContributor([&](DrawContributor& c) { c.collectGui(gui_, screen); });
  if (gui_.items().empty()) return;
  gui_.sort();
  backend_->draw(gui_, Color::clear(), false);
}

void RenderSystem::present() {
  if (!backend_) return;
  drawGui();
  // Read back before presenting: a window's back buffer is undefined afterwards.
  auto shots = std::move(pendingShots_);
  pendingShots_.clear();
  for (const auto& file : shots) {
    std::string error;
    if (writeShot(file, error)) logInfo("Screenshot written to '" + file.string() + "'");
    else logError("Screenshot '" + file.string() + "' failed: " + error);
  }
  backend_->present();
  markFirstFrame();
}

}  // namespace stage
