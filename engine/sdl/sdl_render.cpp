// The SDL drawing backends: a window with a GPU (or software) renderer, and an offscreen
// surface drawn by the software renderer.
#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <cmath>

#include "engine/core/log.h"
#include "engine/render/render_system.h"

namespace stage {
namespace {

std::atomic<std::uint64_t> nextBackendId{1};

// The SDL renderer; textures check that it still exists before destroying themselves.
struct RendererLife {
  SDL_Renderer* renderer = nullptr;
  ~RendererLife() {
    if (renderer) SDL_DestroyRenderer(renderer);  // frees the textures still made on it
  }
};

// What a Texture caches for a backend: that backend's copy of the pixels. It may outlive the
// backend; then the renderer already freed the SDL texture and nothing is left to do.
struct CachedTexture {
  SDL_Texture* texture = nullptr;  // nullptr: the upload failed (logged once)
  std::uint64_t backendId = 0;
  std::weak_ptr<RendererLife> life;
  ~CachedTexture() {
    if (texture && !life.expired()) SDL_DestroyTexture(texture);
  }
};

Uint8 toByte(float v) { return static_cast<Uint8>(std::lround(clamp01(v) * 255.0f)); }

class SdlBackend final : public RenderBackend {
 public:
  SdlBackend(SDL_Window* window, SDL_Renderer* renderer, SDL_Surface* surface, bool ownsVideo)
      : window_(window), surface_(surface), ownsVideo_(ownsVideo), id_(nextBackendId++) {
    life_ = std::make_shared<RendererLife>();
    life_->renderer = renderer;
    SDL_SetRenderDrawBlendMode(renderer, SDL_BLENDMODE_BLEND);
    // Textures in the renderer's own layout blit faster (a third more sprites in software).
    SDL_RendererInfo info{};
    if (SDL_GetRendererInfo(renderer, &info) == 0)
      for (Uint32 i = 0; i < info.num_texture_formats; ++i)
        if (info.texture_formats[i] == SDL_PIXELFORMAT_ARGB8888) textureFormat_ = SDL_PIXELFORMAT_ARGB8888;
    software_ = (info.flags & SDL_RENDERER_SOFTWARE) != 0;
  }
  ~SdlBackend() override {
    life_.reset();
    if (surface_) SDL_FreeSurface(surface_);
    if (window_) SDL_DestroyWindow(window_);
    if (ownsVideo_) SDL_QuitSubSystem(SDL_INIT_VIDEO);
  }
  SdlBackend(const SdlBackend&) = delete;
  SdlBackend& operator=(const SdlBackend&) = delete;

  Vec2 outputSize() const override {
    int w = 0, h = 0;
    SDL_GetRendererOutputSize(renderer(), &w, &h);
    return {static_cast<float>(w), static_cast<float>(h)};
  }

  void draw(const DrawList& list, Color clear, bool clearFirst) override {
    SDL_Renderer* r = renderer();
    SDL_RenderSetClipRect(r, nullptr);
    if (clearFirst) {
      SDL_SetRenderDrawColor(r, toByte(clear.r), toByte(clear.g), toByte(clear.b), toByte(clear.a));
      SDL_RenderClear(r);
    }
    SDL_Rect clip{0, 0, 0, 0};
    bool clipping = false;
    const Vec2 out = outputSize();
    for (const DrawItem& item : list.items()) {
      if (item.vertices.empty() || outside(item, out)) continue;
      // A mirrored picture is drawn from a mirrored copy of its texture with plain coordinates.
      const std::vector<Vertex>* verts = &item.vertices;
      const Texture* drawn = item.texture.get();
      const QuadPrep prep = prepareQuad(item, out);
      if (prep == QuadPrep::Empty) continue;
      if (prep == QuadPrep::Changed) {
        verts = &quad_;
        if (drawn && (mirrorX_ || mirrorY_)) drawn = mirroredCopy(item.texture, mirrorX_, mirrorY_).get();
      }
      SDL_Texture* tex = drawn ? textureFor(*drawn) : nullptr;
      if (item.texture && !tex) continue;
      if (item.clipW > 0 && item.clipH > 0) {
        const SDL_Rect want{static_cast<int>(std::lround(item.clipX)), static_cast<int>(std::lround(item.clipY)),
                            static_cast<int>(std::lround(item.clipW)), static_cast<int>(std::lround(item.clipH))};
        if (!clipping || !SDL_RectEquals(&want, &clip)) {
          clip = want;
          clipping = true;
          SDL_RenderSetClipRect(r, &clip);
        }
      } else if (clipping) {
        clipping = false;
        SDL_RenderSetClipRect(r, nullptr);
      }
      vertices_.resize(verts->size());
      for (std::size_t i = 0; i < verts->size(); ++i) {
        const Vertex& v = (*verts)[i];
        vertices_[i] = {{v.position.x, v.position.y},
                        {toByte(v.color.r), toByte(v.color.g), toByte(v.color.b), toByte(v.color.a)},
                        {v.uv.x, v.uv.y}};
      }
      const int ok = SDL_RenderGeometry(r, tex, vertices_.data(), static_cast<int>(vertices_.size()),
                                        item.indices.empty() ? nullptr : item.indices.data(),
                                        static_cast<int>(item.indices.size()));
      if (ok != 0 && !geometryErrorLogged_) {
        geometryErrorLogged_ = true;
        logError(std::string("A draw item was refused and skipped (") + SDL_GetError() + "); later ones are not logged");
      }
    }
    if (clipping) SDL_RenderSetClipRect(r, nullptr);
  }

  void present() override { SDL_RenderPresent(renderer()); }

  std::shared_ptr<Texture> readPixels() override {
    int w = 0, h = 0;
    if (SDL_GetRendererOutputSize(renderer(), &w, &h) != 0 || w <= 0 || h <= 0) return nullptr;
    auto frame = std::make_shared<Texture>(w, h, "frame");
    if (SDL_RenderReadPixels(renderer(), nullptr, SDL_PIXELFORMAT_RGBA32, frame->pixels().data(), w * 4) != 0)
      return nullptr;
    return frame;
  }

  double refreshRate() const override {
    SDL_DisplayMode mode{};
    if (!window_ || SDL_GetWindowDisplayMode(window_, &mode) != 0) return 0;
    return mode.refresh_rate > 0 ? mode.refresh_rate : 0;
  }

  std::string name() const override {
    SDL_RendererInfo info{};
    if (SDL_GetRendererInfo(renderer(), &info) != 0 || !info.name) return "unknown";
    return info.name;
  }

 private:
  SDL_Renderer* renderer() const { return life_->renderer; }

  // Whether the item lies wholly outside the output: nothing to draw.
  static bool outside(const DrawItem& item, Vec2 out) {
    float x0 = item.vertices[0].position.x, x1 = x0, y0 = item.vertices[0].position.y, y1 = y0;
    for (const Vertex& v : item.vertices) {
      x0 = std::min(x0, v.position.x);
      x1 = std::max(x1, v.position.x);
      y0 = std::min(y0, v.position.y);
      y1 = std::max(y1, v.position.y);
    }
    return x1 <= 0 || y1 <= 0 || x0 >= out.x || y0 >= out.y;
  }

  // An axis-aligned quad (u following x, v following y) is handed to SDL in a form its
  // software renderer draws safely: a flipped one (texture running against x or y) from a
  // mirrored copy of its texture (mirrorX_/mirrorY_ say which way), one reaching past the
  // output cut to it with its texture coordinates cut to match, and one with under a pixel
  // left not at all (Empty). Changed quads are in quad_. That renderer reads outside a
  // texture it steps through backwards, or of which a sliver is shown.
  enum class QuadPrep { Unchanged, Changed, Empty };
  QuadPrep prepareQuad(const DrawItem& item, Vec2 out) {
    const std::vector<Vertex>& q = item.vertices;
    mirrorX_ = mirrorY_ = false;
    if (q.size() != 4) return QuadPrep::Unchanged;
    float x0 = q[0].position.x, x1 = x0, y0 = q[0].position.y, y1 = y0;
    for (const Vertex& v : q) {
      x0 = std::min(x0, v.position.x);
      x1 = std::max(x1, v.position.x);
      y0 = std::min(y0, v.position.y);
      y1 = std::max(y1, v.position.y);
    }
    if (!(x1 > x0) || !(y1 > y0)) return QuadPrep::Unchanged;
    // Each corner on the box, u fixed by x and v by y: otherwise the quad is turned.
    float uAt[2] = {0, 0}, vAt[2] = {0, 0};
    bool seenU[2] = {false, false}, seenV[2] = {false, false};
    for (const Vertex& v : q) {
      if ((v.position.x != x0 && v.position.x != x1) || (v.position.y != y0 && v.position.y != y1))
        return QuadPrep::Unchanged;
      const int i = v.position.x == x1, j = v.position.y == y1;
      if ((seenU[i] && uAt[i] != v.uv.x) || (seenV[j] && vAt[j] != v.uv.y)) return QuadPrep::Unchanged;
      uAt[i] = v.uv.x, seenU[i] = true;
      vAt[j] = v.uv.y, seenV[j] = true;
    }
    const bool textured = item.texture != nullptr;
    mirrorX_ = textured && uAt[0] > uAt[1];
    mirrorY_ = textured && vAt[0] > vAt[1];
    const bool within = x0 >= 0 && y0 >= 0 && x1 <= out.x && y1 <= out.y;
    const bool whole = x0 == std::round(x0) && x1 == std::round(x1) && y0 == std::round(y0) && y1 == std::round(y1);
    if (within && !mirrorX_ && !mirrorY_ && (whole || !software_)) return QuadPrep::Unchanged;
    if (mirrorX_) uAt[0] = 1 - uAt[0], uAt[1] = 1 - uAt[1];
    if (mirrorY_) vAt[0] = 1 - vAt[0], vAt[1] = 1 - vAt[1];
    // The software renderer gets whole pixels: at fractional edges it reads a texel too far.
    auto edge = [this](float v) { return software_ ? std::round(v) : v; };
    const float cx0 = edge(std::max(x0, 0.0f)), cx1 = edge(std::min(x1, out.x)), cy0 = edge(std::max(y0, 0.0f)),
                cy1 = edge(std::min(y1, out.y));
    if (cx1 - cx0 < 1 || cy1 - cy0 < 1) return QuadPrep::Empty;
    auto lerpAt = [](float a, float b, float t) { return a + (b - a) * t; };
    quad_ = q;
    for (Vertex& v : quad_) {
      const float x = v.position.x == x0 ? cx0 : cx1, y = v.position.y == y0 ? cy0 : cy1;
      v.position = {x, y};
      // Rounding may step a little past the picture; SDL refuses coordinates outside 0..1.
      v.uv = {std::clamp(lerpAt(uAt[0], uAt[1], (x - x0) / (x1 - x0)), 0.0f, 1.0f),
              std::clamp(lerpAt(vAt[0], vAt[1], (y - y0) / (y1 - y0)), 0.0f, 1.0f)};
    }
    return QuadPrep::Changed;
  }

  // The texture mirrored as asked, made once per texture revision; copies of textures gone
  // are dropped.
  std::shared_ptr<Texture> mirroredCopy(const std::shared_ptr<Texture>& t, bool mx, bool my) {
    std::erase_if(mirrored_, [](const Mirrored& m) { return m.source.expired(); });
    Mirrored* found = nullptr;
    for (Mirrored& m : mirrored_)
      if (m.x == mx && m.y == my && m.source.lock() == t) found = &m;
    if (!found) {
      mirrored_.push_back({t, 0, mx, my, std::make_shared<Texture>(t->width(), t->height(), t->name() + " (mirrored)")});
      found = &mirrored_.back();
    }
    if (found->revision != t->revision()) {
      const int w = t->width(), h = t->height();
      const auto& src = t->pixels();
      auto& dst = found->copy->pixels();
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
          const std::size_t from = (static_cast<std::size_t>(my ? h - 1 - y : y) * w + (mx ? w - 1 - x : x)) * 4;
          std::copy_n(src.begin() + static_cast<std::ptrdiff_t>(from), 4,
                      dst.begin() + static_cast<std::ptrdiff_t>((static_cast<std::size_t>(y) * w + x) * 4));
        }
      found->copy->touch();
      found->revision = t->revision();
    }
    return found->copy;
  }

  // This backend's texture for the pixels, uploaded once per revision.
  SDL_Texture* textureFor(const Texture& t) {
    if (t.width() <= 0 || t.height() <= 0) return nullptr;
    auto* cached = t.backendOwner == this ? static_cast<CachedTexture*>(t.backendHandle.get()) : nullptr;
    // The owner address alone could be a later backend at a freed one's address.
    if (cached && cached->backendId != id_) cached = nullptr;
    if (!cached) {
      auto fresh = std::make_shared<CachedTexture>();
      fresh->backendId = id_;
      fresh->life = life_;
      fresh->texture = SDL_CreateTexture(renderer(), textureFormat_, SDL_TEXTUREACCESS_STATIC, t.width(), t.height());
      if (fresh->texture) {
        SDL_SetTextureBlendMode(fresh->texture, SDL_BLENDMODE_BLEND);
        SDL_SetTextureScaleMode(fresh->texture, SDL_ScaleModeLinear);
      } else {
        logError("Texture '" + t.name() + "' (" + std::to_string(t.width()) + "x" + std::to_string(t.height()) +
                 ") cannot be drawn by the " + name() + " renderer: " + SDL_GetError());
      }
      cached = fresh.get();
      t.backendHandle = std::move(fresh);
      t.backendOwner = this;
      t.backendRevision = 0;
    }
    if (cached->texture && t.backendRevision != t.revision()) {
      const int pitch = t.width() * 4;
      const void* pixels = t.pixels().data();
      if (textureFormat_ != SDL_PIXELFORMAT_RGBA32) {
        converted_.resize(t.pixels().size());
        SDL_ConvertPixels(t.width(), t.height(), SDL_PIXELFORMAT_RGBA32, pixels, pitch, textureFormat_,
                          converted_.data(), pitch);
        pixels = converted_.data();
      }
      SDL_UpdateTexture(cached->texture, nullptr, pixels, pitch);
      t.backendRevision = t.revision();
    }
    return cached->texture;
  }

  SDL_Window* window_;
  SDL_Surface* surface_;
  bool ownsVideo_;
  std::uint64_t id_;
  std::shared_ptr<RendererLife> life_;
  struct Mirrored {
    std::weak_ptr<Texture> source;
    std::uint64_t revision = 0;
    bool x = false, y = false;
    std::shared_ptr<Texture> copy;
  };
  std::vector<Mirrored> mirrored_;
  std::vector<Vertex> quad_;
  bool mirrorX_ = false, mirrorY_ = false;
  bool software_ = false;
  Uint32 textureFormat_ = SDL_PIXELFORMAT_RGBA32;
  std::vector<SDL_Vertex> vertices_;
  std::vector<std::uint8_t> converted_;  // upload buffer in textureFormat_
  bool geometryErrorLogged_ = false;
};

}  // namespace

std::unique_ptr<RenderBackend> createWindowBackend(const WindowOptions& options, std::string& error) {
  // Reference-counted by SDL: balanced when the backend goes.
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    error = std::string("cannot start SDL video: ") + SDL_GetError();
    return nullptr;
  }
  // Smooth filtering for art drawn at other sizes than it was painted.
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "linear");
  // The software renderer draws straight into the window's surface: no GL underneath.
  if (options.forceSoftware) SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  Uint32 flags = SDL_WINDOW_RESIZABLE;
  if (options.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
  SDL_Window* window = SDL_CreateWindow(options.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                        std::max(options.width, 1), std::max(options.height, 1), flags);
  if (!window) {
    error = std::string("cannot open a window: ") + SDL_GetError();
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return nullptr;
  }
  const Uint32 vsync = options.vsync ? SDL_RENDERER_PRESENTVSYNC : 0;
  SDL_Renderer* renderer = nullptr;
  if (!options.forceSoftware) {
    renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED | vsync);
    if (!renderer)
      logWarning(std::string("No GPU renderer (") + SDL_GetError() + "); drawing with the software renderer");
  }
  if (!renderer) renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE | vsync);
  if (!renderer) {
    error = std::string("cannot create a renderer for the window: ") + SDL_GetError();
    SDL_DestroyWindow(window);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return nullptr;
  }
  return std::make_unique<SdlBackend>(window, renderer, nullptr, true);
}

std::unique_ptr<RenderBackend> createOffscreenBackend(int width, int height) {
  SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, std::max(width, 1), std::max(height, 1), 32,
                                                        SDL_PIXELFORMAT_ARGB8888);
  if (!surface) {
    logError(std::string("Offscreen drawing unavailable: cannot make a surface (") + SDL_GetError() + ")");
    return nullptr;
  }
  SDL_Renderer* renderer = SDL_CreateSoftwareRenderer(surface);
  if (!renderer) {
    logError(std::string("Offscreen drawing unavailable: no software renderer (") + SDL_GetError() + ")");
    SDL_FreeSurface(surface);
    return nullptr;
  }
  return std::make_unique<SdlBackend>(nullptr, renderer, surface, false);
}

}  // namespace stage
