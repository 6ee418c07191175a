// The SDL drawing backends: a window with a GPU (or software) renderer, and an offscreen
// surface drawn by the software renderer.
#include <SDL.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstring>
#include <string>
#include <thread>

#include "engine/core/log.h"
#include "engine/render/band_pool.h"
#include "engine/render/gpu_device.h"
#include "engine/render/raster.h"
#include "engine/render/render_system.h"

namespace stage {
namespace {

std::atomic<std::uint64_t> nextBackendId{1};
// Past this many threads a frame's bands are too thin to be worth the waking.
constexpr int kMaxDrawThreads = 8;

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
  int width = 0, height = 0;       // as uploaded: a large picture may be held smaller
  bool opaque = false;             // no pixel lets anything through
  SDL_BlendMode blend = SDL_BLENDMODE_BLEND;
  SDL_ScaleMode scale = SDL_ScaleModeLinear;
  SDL_Color mod{255, 255, 255, 255};
  // The software renderer's own pixels of the texture, rows pitch32 pixels apart (nullptr: not
  // readable), for copies drawn in bands.
  const std::uint32_t* texels32 = nullptr;
  int pitch32 = 0;
  // Premultiplied texels in the target's layout, for turned quads drawn by the rasteriser;
  // shared with the quads of the frame still to be drawn.
  std::shared_ptr<const std::vector<std::uint32_t>> texels;
  std::uint64_t texelsRevision = 0;
  raster::Layout texelsLayout;
  std::uint64_t backendId = 0;
  std::weak_ptr<RendererLife> life;
  ~CachedTexture() {
    if (texture && !life.expired()) SDL_DestroyTexture(texture);
  }
};

Uint8 toByte(float v) { return static_cast<Uint8>(std::lround(clamp01(v) * 255.0f)); }

class SdlBackend final : public RenderBackend {
 public:
  SdlBackend(SDL_Window* window, SDL_Renderer* renderer, SDL_Surface* surface, bool ownsVideo, int drawThreads)
      : window_(window), surface_(surface), ownsVideo_(ownsVideo), id_(nextBackendId++), bands_(drawThreads) {
    life_ = std::make_shared<RendererLife>();
    life_->renderer = renderer;
    SDL_SetRenderDrawBlendMode(renderer, SDL_BLENDMODE_BLEND);
    // Textures in the renderer's own layout blit faster (a third more sprites in software);
    // a GPU renderer that takes the pixels' own layout gets them unconverted.
    SDL_RendererInfo info{};
    const bool known = SDL_GetRendererInfo(renderer, &info) == 0;
    software_ = (info.flags & SDL_RENDERER_SOFTWARE) != 0;
    bool takesArgb = false, takesRgba = false;
    for (Uint32 i = 0; known && i < info.num_texture_formats; ++i) {
      takesArgb = takesArgb || info.texture_formats[i] == SDL_PIXELFORMAT_ARGB8888;
      takesRgba = takesRgba || info.texture_formats[i] == SDL_PIXELFORMAT_RGBA32;
    }
    if (takesArgb && (software_ || !takesRgba)) textureFormat_ = SDL_PIXELFORMAT_ARGB8888;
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
    // Mirrored copies of pictures gone go with them.
    std::erase_if(mirrored_, [](const Mirrored& m) { return m.source.expired(); });
    SDL_Renderer* r = renderer();
    SDL_RenderSetClipRect(r, nullptr);
    // Cleared when the first item is drawn, unless that item replaces every pixel.
    bool clearPending = clearFirst;
    auto clearNow = [&] {
      clearPending = false;
      SDL_SetRenderDrawColor(r, toByte(clear.r), toByte(clear.g), toByte(clear.b), toByte(clear.a));
      SDL_RenderClear(r);
    };
    SDL_Rect clip{0, 0, 0, 0};
    bool clipping = false;
    const Vec2 out = outputSize();
    for (const DrawItem& item : list.items()) {
      if (item.vertices.empty() || outside(item, out)) continue;
      // The software renderer draws a mirrored picture from a mirrored copy of its texture.
      const std::vector<Vertex>* verts = &item.vertices;
      const Texture* drawn = item.texture.get();
      const QuadPrep prep = prepareQuad(item, out);
      if (prep == QuadPrep::Empty) continue;
      if (prep == QuadPrep::Changed) {
        verts = &quad_;
        if (drawn && (mirrorX_ || mirrorY_)) drawn = mirroredCopy(item.texture, mirrorX_, mirrorY_).get();
      }
      CachedTexture* cached = drawn ? textureFor(*drawn, drawScale(*verts, *drawn), prep == QuadPrep::Turned) : nullptr;
      SDL_Texture* tex = cached ? cached->texture : nullptr;
      if (item.texture && !tex) continue;
      if (clearPending) {
        if (cached && prep != QuadPrep::Turned && item.clipW <= 0 && coversOpaquely(*cached, *verts, out)) clearPending = false;
        else clearNow();
      }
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
      // Turned sprites and opaque copies are kept to be drawn together, in bands of rows.
      if (cached && software_ && prep == QuadPrep::Turned && addTurned(item, *drawn, *cached, clipping ? &clip : nullptr))
        continue;
      if (cached && software_ && prep != QuadPrep::Turned && !clipping && addCopy(*drawn, *cached, *verts)) continue;
      drawKept(clipping ? &clip : nullptr);  // what SDL draws next goes over them
      if (cached) setBlend(*cached, *verts);
      if (cached && !software_) setFilter(*cached, *verts, prep != QuadPrep::Turned);
      if (cached && software_ && prep != QuadPrep::Turned && copyQuad(*cached, *verts)) continue;
      vertices_.resize(verts->size());
      for (std::size_t i = 0; i < verts->size(); ++i) {
        const Vertex& v = (*verts)[i];
        vertices_[i] = {{v.position.x, v.position.y},
                        {toByte(v.color.r), toByte(v.color.g), toByte(v.color.b), toByte(v.color.a)},
                        {v.uv.x, v.uv.y}};
      }
      if (cached && (cached->mod.r != 255 || cached->mod.g != 255 || cached->mod.b != 255 || cached->mod.a != 255)) {
        cached->mod = {255, 255, 255, 255};  // geometry carries its colours in its vertices
        SDL_SetTextureColorMod(tex, 255, 255, 255);
        SDL_SetTextureAlphaMod(tex, 255);
      }
      const bool split = software_ && cached && splitForSoftware(vertices_, item.indices, cached->width, cached->height, pieces_);
      const std::vector<SDL_Vertex>& drawnVertices = split ? pieces_ : vertices_;
      const int ok = SDL_RenderGeometry(r, tex, drawnVertices.data(), static_cast<int>(drawnVertices.size()),
                                        split || item.indices.empty() ? nullptr : item.indices.data(),
                                        split ? 0 : static_cast<int>(item.indices.size()));
      if (ok != 0 && !geometryErrorLogged_) {
        geometryErrorLogged_ = true;
        logError(std::string("A draw item was refused and skipped (") + SDL_GetError() + "); later ones are not logged");
      }
    }
    drawKept(clipping ? &clip : nullptr);
    if (clipping) SDL_RenderSetClipRect(r, nullptr);
    if (clearPending) clearNow();
    for (const Texture* t : uploaded_) t->dropPixels();  // the list still holds them
    uploaded_.clear();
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
  // A turned quad for the rasteriser, or an opaque copy, kept to be drawn with the others.
  struct Kept {
    bool copy = false;
    int rowFrom = 0, rowTo = 0;  // the rows it may write
    // Turned quads.
    std::shared_ptr<const std::vector<std::uint32_t>> quadTexels;  // what source reads
    raster::Source source;
    Vec2 p[4], uv[4];
    Color tint;
    raster::Layout layout;
    struct {
      int x0, y0, x1, y1;
    } clip{};
    // Copies: from the picture's pixels to the target, cut to both; or SDL's rectangles.
    std::shared_ptr<void> keep;  // the backend's texture, alive until drawn
    SDL_Texture* texture = nullptr;
    SDL_Rect sdlFrom{}, sdlTo{}, from{}, to{};
    const std::uint32_t* texels = nullptr;
    int pitch = 0;
    bool clearAlpha = false;
  };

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
  // texture it steps through backwards, or of which a sliver is shown. The GPU renderers get
  // every axis-aligned quad as it is (Unchanged): no copies of mirrored pictures.
  // Turned: not an axis-aligned quad (any other shape, or a rotated quad).
  enum class QuadPrep { Unchanged, Changed, Empty, Turned };
  QuadPrep prepareQuad(const DrawItem& item, Vec2 out) {
    const std::vector<Vertex>& q = item.vertices;
    mirrorX_ = mirrorY_ = false;
    if (q.size() != 4) return QuadPrep::Turned;
    float x0 = q[0].position.x, x1 = x0, y0 = q[0].position.y, y1 = y0;
    for (const Vertex& v : q) {
      x0 = std::min(x0, v.position.x);
      x1 = std::max(x1, v.position.x);
      y0 = std::min(y0, v.position.y);
      y1 = std::max(y1, v.position.y);
    }
    if (!(x1 > x0) || !(y1 > y0)) return QuadPrep::Turned;
    // Each corner on the box, u fixed by x and v by y: otherwise the quad is turned.
    float uAt[2] = {0, 0}, vAt[2] = {0, 0};
    bool seenU[2] = {false, false}, seenV[2] = {false, false};
    for (const Vertex& v : q) {
      if ((v.position.x != x0 && v.position.x != x1) || (v.position.y != y0 && v.position.y != y1))
        return QuadPrep::Turned;
      const int i = v.position.x == x1, j = v.position.y == y1;
      if ((seenU[i] && uAt[i] != v.uv.x) || (seenV[j] && vAt[j] != v.uv.y)) return QuadPrep::Turned;
      uAt[i] = v.uv.x, seenU[i] = true;
      vAt[j] = v.uv.y, seenV[j] = true;
    }
    // The GPU renderers clip and mirror by themselves.
    if (!software_) return QuadPrep::Unchanged;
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

  // The texture mirrored as asked, made once per texture revision. A copy holds no pixels of
  // its own: it mirrors its source, at the size asked.
  std::shared_ptr<Texture> mirroredCopy(const std::shared_ptr<Texture>& t, bool mx, bool my) {
    Mirrored* found = nullptr;
    for (Mirrored& m : mirrored_)
      if (m.x == mx && m.y == my && m.source.lock() == t) found = &m;
    if (!found) {
      mirrored_.push_back({t, 0, mx, my, nullptr});
      found = &mirrored_.back();
    }
    if (found->revision != t->revision() || !found->copy) {
      std::weak_ptr<Texture> source = t;
      found->copy = Texture::deferred(
          t->width(), t->height(), t->name() + " (mirrored)",
          [source, mx, my](int w, int h, std::vector<std::uint8_t>& pixels, std::string& error) {
            const auto from = source.lock();
            if (!from) {
              error = "its picture is gone";
              return false;
            }
            pixels = from->scaledPixels(w, h);
            mirrorPixels(pixels, w, h, mx, my);
            return true;
          });
      found->revision = t->revision();
    }
    return found->copy;
  }

  static void mirrorPixels(std::vector<std::uint8_t>& px, int w, int h, bool mx, bool my) {
    auto* p = reinterpret_cast<std::uint32_t*>(px.data());
    const std::size_t row = static_cast<std::size_t>(w);
    if (my)
      for (int y = 0; y < h / 2; ++y)
        std::swap_ranges(p + y * row, p + (y + 1) * row, p + static_cast<std::size_t>(h - 1 - y) * row);
    if (mx)
      for (int y = 0; y < h; ++y) std::reverse(p + y * row, p + (y + 1) * row);
  }

  // How many output pixels a texel of the texture covers in a quad (the larger of its two
  // directions); 0 for other shapes.
  static float drawScale(const std::vector<Vertex>& q, const Texture& t) {
    if (q.size() != 4 || t.width() <= 0 || t.height() <= 0) return 0;
    auto len = [](Vec2 a, Vec2 b) { return std::hypot(a.x - b.x, a.y - b.y); };
    const float du = std::fabs(q[1].uv.x - q[0].uv.x) * static_cast<float>(t.width());
    const float dv = std::fabs(q[3].uv.y - q[0].uv.y) * static_cast<float>(t.height());
    if (!(du > 0) || !(dv > 0)) return 0;
    return std::max(len(q[1].position, q[0].position) / du, len(q[3].position, q[0].position) / dv);
  }

  // Opaque pictures drawn at full opacity replace what is under them: no blending.
  void setBlend(CachedTexture& c, const std::vector<Vertex>& verts) {
    bool solid = c.opaque;
    for (std::size_t i = 0; solid && i < verts.size(); ++i) solid = verts[i].color.a >= 1.0f;
    const SDL_BlendMode want = solid ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND;
    if (want != c.blend) {
      SDL_SetTextureBlendMode(c.texture, want);
      c.blend = want;
    }
  }

  // Whether an axis-aligned quad of an opaque picture at full opacity covers the whole output:
  // drawn unblended, it leaves nothing of what was under it.
  static bool coversOpaquely(const CachedTexture& c, const std::vector<Vertex>& q, Vec2 out) {
    if (!c.opaque || q.size() != 4) return false;
    float x0 = q[0].position.x, x1 = x0, y0 = q[0].position.y, y1 = y0;
    for (const Vertex& v : q) {
      if (v.color.a < 1.0f) return false;
      x0 = std::min(x0, v.position.x);
      x1 = std::max(x1, v.position.x);
      y0 = std::min(y0, v.position.y);
      y1 = std::max(y1, v.position.y);
    }
    return x0 <= 0 && y0 <= 0 && x1 >= out.x && y1 >= out.y;
  }

  // A quad that maps texels one to one onto whole pixels samples each texel at its centre, and
  // a picture of one texel is that texel anywhere: drawn unfiltered, the same pixels at a
  // fraction of a filtering rasteriser's cost.
  void setFilter(CachedTexture& c, const std::vector<Vertex>& q, bool straight) {
    const bool exact = (c.width == 1 && c.height == 1) || (straight && texelExact(q, c.width, c.height));
    const SDL_ScaleMode want = exact ? SDL_ScaleModeNearest : SDL_ScaleModeLinear;
    if (want != c.scale) {
      SDL_RenderFlush(renderer());  // the mode is the texture's, not queued with the draws before
      SDL_SetTextureScaleMode(c.texture, want);
      c.scale = want;
    }
  }

  // Whether an axis-aligned quad's corners are whole pixels and whole texels, as many of one
  // as of the other along each edge.
  static bool texelExact(const std::vector<Vertex>& q, int width, int height) {
    if (q.size() != 4) return false;
    auto whole = [](float v) { return std::fabs(v - std::round(v)) < 1e-3f; };
    for (std::size_t i = 0; i < 4; ++i) {
      const Vertex& a = q[i];
      const Vertex& b = q[(i + 1) % 4];
      const float u = a.uv.x * static_cast<float>(width), v = a.uv.y * static_cast<float>(height);
      if (!whole(a.position.x) || !whole(a.position.y) || !whole(u) || !whole(v)) return false;
      const float du = (b.uv.x - a.uv.x) * static_cast<float>(width), dv = (b.uv.y - a.uv.y) * static_cast<float>(height);
      if (std::fabs(std::fabs(b.position.x - a.position.x) - std::fabs(du)) > 1e-3f ||
          std::fabs(std::fabs(b.position.y - a.position.y) - std::fabs(dv)) > 1e-3f)
        return false;
    }
    return true;
  }

  // The software renderer copies an axis-aligned quad of one colour as a rectangle, whole
  // pixels to whole pixels: a picture held at the size it is drawn copies without scaling.
  // false: not such a quad (drawn as geometry).
  bool copyQuad(CachedTexture& c, const std::vector<Vertex>& q) {
    SDL_Rect src{}, dst{};
    if (!copyRects(c, q, src, dst)) return false;
    if (src.w <= 0 || src.h <= 0 || dst.w <= 0 || dst.h <= 0) return true;
    const Color col = q[0].color;
    const SDL_Color m{toByte(col.r), toByte(col.g), toByte(col.b), toByte(col.a)};
    if (m.r != c.mod.r || m.g != c.mod.g || m.b != c.mod.b) SDL_SetTextureColorMod(c.texture, m.r, m.g, m.b);
    if (m.a != c.mod.a) SDL_SetTextureAlphaMod(c.texture, m.a);
    c.mod = m;
    return SDL_RenderCopy(renderer(), c.texture, &src, &dst) == 0;
  }

  // The source and destination rectangles of such a quad; false: not one.
  static bool copyRects(const CachedTexture& c, const std::vector<Vertex>& q, SDL_Rect& src, SDL_Rect& dst) {
    if (q.size() != 4) return false;
    const Color col = q[0].color;
    for (const Vertex& v : q)
      if (!(v.color == col)) return false;
    float x0 = q[0].position.x, x1 = x0, y0 = q[0].position.y, y1 = y0;
    float u0 = q[0].uv.x, u1 = u0, v0 = q[0].uv.y, v1 = v0;
    for (const Vertex& v : q) {
      if (v.position.x < x0) x0 = v.position.x, u0 = v.uv.x;
      if (v.position.x > x1) x1 = v.position.x, u1 = v.uv.x;
      if (v.position.y < y0) y0 = v.position.y, v0 = v.uv.y;
      if (v.position.y > y1) y1 = v.position.y, v1 = v.uv.y;
    }
    if (u1 < u0 || v1 < v0) return false;  // mirrored: prepareQuad made a copy for these
    // One edge of source and destination in whole pixels; a pixel's difference is rounding.
    auto span = [](float a0, float a1, float t0, float t1, int size, int& from, int& count, int& at, int& length) {
      at = static_cast<int>(std::lround(a0));
      length = static_cast<int>(std::lround(a1)) - at;
      from = static_cast<int>(std::lround(t0 * static_cast<float>(size)));
      count = static_cast<int>(std::lround(t1 * static_cast<float>(size))) - from;
      if (std::abs(count - length) == 1 && length <= size) {
        count = length;
        from = std::clamp(from, 0, size - count);
      }
    };
    span(x0, x1, u0, u1, c.width, src.x, src.w, dst.x, dst.w);
    span(y0, y1, v0, v1, c.height, src.y, src.h, dst.y, dst.h);
    return true;
  }

  // An opaque picture copied texel for pixel, untinted, kept to be drawn with the turned quads
  // around it; false: drawn by SDL now (scaled, tinted, blended, or of a layout not copied here).
  bool addCopy(const Texture& t, CachedTexture& c, const std::vector<Vertex>& q) {
    if (!c.texels32 || !c.opaque) return false;
    for (const Vertex& v : q)
      if (!(v.color == Color{1, 1, 1, 1})) return false;
    SDL_Rect src{}, dst{};
    if (!copyRects(c, q, src, dst)) return false;
    if (src.w != dst.w || src.h != dst.h) return false;
    SDL_Surface* target = softwareTarget();
    if (!target || SDL_MUSTLOCK(target) || !target->pixels || !target->format) return false;
    // SDL copies a picture of the target's layout as it is; its own pictures of 8-bit channels
    // onto a target without alpha with the alpha byte cleared. Other layouts are left to it.
    const Uint32 tf = target->format->format;
    bool clearAlpha = false;
    if (tf != textureFormat_) {
      if (!(textureFormat_ == SDL_PIXELFORMAT_ARGB8888 && tf == SDL_PIXELFORMAT_RGB888)) return false;
      clearAlpha = true;
    }
    setBlend(c, q);  // unblended: what SDL does with it when it draws it alone
    if (c.mod.r != 255 || c.mod.g != 255 || c.mod.b != 255 || c.mod.a != 255) {
      SDL_SetTextureColorMod(c.texture, 255, 255, 255);
      SDL_SetTextureAlphaMod(c.texture, 255);
      c.mod = {255, 255, 255, 255};
    }
    Kept k;
    k.copy = true;
    k.keep = t.backendHandle;
    k.texture = c.texture;
    k.sdlFrom = k.from = src;
    k.sdlTo = k.to = dst;
    // Cut to the picture, then to the target, as SDL cuts a copy.
    if (k.from.x < 0) k.to.x -= k.from.x, k.from.w += k.from.x, k.from.x = 0;
    if (k.from.y < 0) k.to.y -= k.from.y, k.from.h += k.from.y, k.from.y = 0;
    k.from.w = std::min(k.from.w, c.width - k.from.x);
    k.from.h = std::min(k.from.h, c.height - k.from.y);
    k.to.w = k.from.w, k.to.h = k.from.h;
    if (k.to.x < 0) k.from.x -= k.to.x, k.to.w += k.to.x, k.to.x = 0;
    if (k.to.y < 0) k.from.y -= k.to.y, k.to.h += k.to.y, k.to.y = 0;
    k.to.w = std::min(k.to.w, target->w - k.to.x);
    k.to.h = std::min(k.to.h, target->h - k.to.y);
    if (k.to.w <= 0 || k.to.h <= 0) return true;  // nothing shows
    k.texels = c.texels32;
    k.pitch = c.pitch32;
    k.clearAlpha = clearAlpha;
    k.rowFrom = k.to.y;
    k.rowTo = k.to.y + k.to.h;
    keptWork_ += static_cast<double>(k.to.w) * k.to.h * kCopyWork;
    kept_.push_back(std::move(k));
    return true;
  }

  // A turned sprite quad kept for the rasteriser, drawn into the software renderer's target
  // with the others that follow it before anything SDL draws (drawKept); false: left to SDL's
  // triangles (other shapes, colours per corner, large pictures, targets of other layouts).
  bool addTurned(const DrawItem& item, const Texture& t, CachedTexture& c, const SDL_Rect* clip) {
    const auto& q = item.vertices;
    if (q.size() != 4 || t.width() > kMaxTurnedSide || t.height() > kMaxTurnedSide) return false;
    static const std::vector<int> kQuad{0, 1, 2, 0, 2, 3};
    if (item.indices != kQuad) return false;
    for (const Vertex& v : q)
      if (!(v.color == q[0].color)) return false;
    SDL_Surface* target = softwareTarget();
    raster::Layout layout;
    if (!layoutOf(target, layout) || SDL_MUSTLOCK(target) || !target->pixels) return false;
    Kept turned;
    for (int i = 0; i < 4; ++i) {
      turned.p[i] = q[i].position;
      turned.uv[i] = {q[i].uv.x * static_cast<float>(t.width()), q[i].uv.y * static_cast<float>(t.height())};
    }
    if (!raster::parallelogram(turned.p, turned.uv)) return false;
    if (c.texelsRevision != t.revision() || !c.texels || !(c.texelsLayout == layout)) {
      const bool held = t.pixelsHeld();
      c.texels = std::make_shared<const std::vector<std::uint32_t>>(raster::premultiply(t.pixels(), layout));
      c.texelsRevision = t.revision();
      c.texelsLayout = layout;
      if (!held) t.dropPixels();
    }
    // The texels the quad shows: it never samples its neighbours in an atlas.
    const Vec2* uv = turned.uv;
    const float u0 = std::min({uv[0].x, uv[1].x, uv[2].x, uv[3].x}), u1 = std::max({uv[0].x, uv[1].x, uv[2].x, uv[3].x});
    const float v0 = std::min({uv[0].y, uv[1].y, uv[2].y, uv[3].y}), v1 = std::max({uv[0].y, uv[1].y, uv[2].y, uv[3].y});
    raster::Source& src = turned.source;
    src = {c.texels->data(), t.width(), std::clamp(static_cast<int>(std::floor(u0 + 0.01f)), 0, t.width() - 1),
           std::clamp(static_cast<int>(std::floor(v0 + 0.01f)), 0, t.height() - 1), 0, 0};
    src.x1 = std::clamp(static_cast<int>(std::ceil(u1 - 0.01f)), src.x0 + 1, t.width());
    src.y1 = std::clamp(static_cast<int>(std::ceil(v1 - 0.01f)), src.y0 + 1, t.height());
    turned.quadTexels = c.texels;
    turned.tint = q[0].color;
    turned.layout = layout;
    turned.clip = {0, 0, target->w, target->h};
    if (clip) {
      turned.clip.x0 = std::max(0, clip->x);
      turned.clip.y0 = std::max(0, clip->y);
      turned.clip.x1 = std::min(target->w, clip->x + clip->w);
      turned.clip.y1 = std::min(target->h, clip->y + clip->h);
    }
    // The rows it may touch (the rasteriser's soft edge reaches a pixel past the corners).
    const float y0 = std::min({turned.p[0].y, turned.p[1].y, turned.p[2].y, turned.p[3].y});
    const float y1 = std::max({turned.p[0].y, turned.p[1].y, turned.p[2].y, turned.p[3].y});
    const float x0 = std::min({turned.p[0].x, turned.p[1].x, turned.p[2].x, turned.p[3].x});
    const float x1 = std::max({turned.p[0].x, turned.p[1].x, turned.p[2].x, turned.p[3].x});
    if (!std::isfinite(x0) || !std::isfinite(x1) || !std::isfinite(y0) || !std::isfinite(y1)) return true;
    turned.rowFrom = std::max(turned.clip.y0, static_cast<int>(std::floor(std::max(y0, -2.0f))) - 1);
    turned.rowTo = std::min(turned.clip.y1, static_cast<int>(std::ceil(std::min(y1, target->h + 2.0f))) + 1);
    if (turned.rowFrom >= turned.rowTo || turned.clip.x0 >= turned.clip.x1) return true;  // nothing shows
    const float w = std::clamp(x1 - x0 + 2, 0.0f, static_cast<float>(target->w));
    keptWork_ += static_cast<double>(w) * (turned.rowTo - turned.rowFrom);
    kept_.push_back(std::move(turned));
    return true;
  }

  // Draws what was kept, in order, after what SDL has queued: in bands of rows spread over the
  // drawing threads when there are enough pixels to share, each band cutting them all to its
  // rows (every row comes out as one thread would draw it); otherwise on this thread, the
  // copies by SDL (unclipped: clip is the renderer's clip rectangle now, set again after them).
  void drawKept(const SDL_Rect* clip) {
    if (kept_.empty()) return;
    SDL_Renderer* r = renderer();
    SDL_Surface* target = softwareTarget();
    // A band for so much work, in rows enough to be worth it, a few a thread at most.
    int bands = 1;
    if (bands_.threads() > 1 && keptWork_ >= 2 * kBandWork)
      bands = std::clamp(std::min(target->h / kBandMinRows, static_cast<int>(keptWork_ / kBandWork)), 1,
                         bands_.threads() * kBandsPerThread);
    if (bands == 1) {
      bool flushed = false;
      if (clip) SDL_RenderSetClipRect(r, nullptr);
      for (const Kept& k : kept_) {
        if (k.copy) {
          SDL_RenderCopy(r, k.texture, &k.sdlFrom, &k.sdlTo);
          flushed = false;
          continue;
        }
        if (!flushed) SDL_RenderFlush(r);
        flushed = true;
        drawOne(k, target, 0, target->h);
      }
      if (clip) SDL_RenderSetClipRect(r, clip);
    } else {
      SDL_RenderFlush(r);
      bands_.run(bands, [&](int band) {
        int from = 0, to = 0;
        bandRows(band, bands, target->h, from, to);
        for (const Kept& k : kept_)
          if (k.rowTo > from && k.rowFrom < to) drawOne(k, target, from, to);
      });
    }
    kept_.clear();
    keptWork_ = 0;
  }

  // One kept item's part in the rows [from, to).
  static void drawOne(const Kept& k, SDL_Surface* target, int from, int to) {
    auto* pixels = static_cast<std::uint32_t*>(target->pixels);
    const int stride = target->pitch / 4;
    if (k.copy) {
      const int y0 = std::max(k.to.y, from), y1 = std::min(k.to.y + k.to.h, to);
      for (int y = y0; y < y1; ++y) {
        const std::uint32_t* in = k.texels + static_cast<std::ptrdiff_t>(k.from.y + y - k.to.y) * k.pitch + k.from.x;
        std::uint32_t* out = pixels + static_cast<std::ptrdiff_t>(y) * stride + k.to.x;
        if (!k.clearAlpha) {
          std::memcpy(out, in, static_cast<std::size_t>(k.to.w) * 4);
        } else {
          for (int x = 0; x < k.to.w; ++x) out[x] = in[x] & 0x00FFFFFFu;
        }
      }
      return;
    }
    raster::Target dst{pixels, stride, k.clip.x0, std::max(k.clip.y0, from), k.clip.x1, std::min(k.clip.y1, to)};
    raster::drawQuad(dst, k.source, k.p, k.uv, k.tint, k.layout);
  }

  // SDL's software renderer steps through a textured triangle in 32-bit integers: the largest
  // texel coordinate times eight times the triangle's area in pixels must stay under 2^31, or
  // it reads far outside the texture (a crash, or a picture drawn garbled) -- a large picture
  // drawn large, on a large output. Such triangles are halved along their longest edge until
  // each fits, with a margin for SDL's rounding of corners to whole pixels. false: every
  // triangle fits as it is (out is left alone).
  static bool splitForSoftware(const std::vector<SDL_Vertex>& v, const std::vector<int>& indices, int width, int height,
                               std::vector<SDL_Vertex>& out) {
    const std::size_t n = indices.empty() ? v.size() : indices.size();
    for (int i : indices)
      if (i < 0 || static_cast<std::size_t>(i) >= v.size()) return false;  // SDL refuses these itself
    using Triangle = std::array<SDL_Vertex, 3>;
    auto fits = [width, height](const Triangle& t) {
      const SDL_FPoint a = t[0].position, b = t[1].position, c = t[2].position;
      const double cross = std::fabs(static_cast<double>(b.x - a.x) * (c.y - a.y) -
                                     static_cast<double>(b.y - a.y) * (c.x - a.x));
      const double perimeter = std::hypot(b.x - a.x, b.y - a.y) + std::hypot(c.x - b.x, c.y - b.y) +
                               std::hypot(a.x - c.x, a.y - c.y);
      double texel = 0;
      for (const SDL_Vertex& p : t)
        texel = std::max({texel, std::fabs(static_cast<double>(p.tex_coord.x)) * width,
                          std::fabs(static_cast<double>(p.tex_coord.y)) * height});
      // cross is twice the area; rounding the corners moves it by at most a pixel per edge.
      return !((texel + 1) * 4 * (cross + 2 * perimeter + 4) >= kSoftwareTriangleLimit);  // NaN: left to SDL
    };
    auto corner = [&](std::size_t i) -> const SDL_Vertex& { return v[indices.empty() ? i : static_cast<std::size_t>(indices[i])]; };
    bool any = false;
    for (std::size_t i = 0; i + 2 < n && !any; i += 3) any = !fits({corner(i), corner(i + 1), corner(i + 2)});
    if (!any) return false;
    auto mid = [](const SDL_Vertex& a, const SDL_Vertex& b) {
      auto byte = [](Uint8 x, Uint8 y) { return static_cast<Uint8>((x + y + 1) / 2); };
      return SDL_Vertex{{(a.position.x + b.position.x) * 0.5f, (a.position.y + b.position.y) * 0.5f},
                        {byte(a.color.r, b.color.r), byte(a.color.g, b.color.g), byte(a.color.b, b.color.b),
                         byte(a.color.a, b.color.a)},
                        {(a.tex_coord.x + b.tex_coord.x) * 0.5f, (a.tex_coord.y + b.tex_coord.y) * 0.5f}};
    };
    out.clear();
    std::vector<Triangle> todo;
    for (std::size_t i = 0; i + 2 < n; i += 3) {
      todo.push_back({corner(i), corner(i + 1), corner(i + 2)});
      while (!todo.empty()) {
        const Triangle t = todo.back();
        todo.pop_back();
        if (fits(t) || out.size() >= kMaxSplitVertices) {
          out.insert(out.end(), t.begin(), t.end());
          continue;
        }
        // The midpoint of an edge is the same from both triangles that share it: no cracks.
        int e = 0;
        float longest = -1;
        for (int k = 0; k < 3; ++k) {
          const SDL_FPoint a = t[k].position, b = t[(k + 1) % 3].position;
          const float len = std::hypot(b.x - a.x, b.y - a.y);
          if (len > longest) longest = len, e = k;
        }
        const SDL_Vertex &a = t[e], &b = t[(e + 1) % 3], &c = t[(e + 2) % 3];
        const SDL_Vertex m = mid(a, b);
        todo.push_back({m, b, c});
        todo.push_back({a, m, c});
      }
    }
    return true;
  }

  // What the software renderer draws into: the offscreen surface or the window's.
  SDL_Surface* softwareTarget() const {
    if (!software_) return nullptr;
    return surface_ ? surface_ : (window_ ? SDL_GetWindowSurface(window_) : nullptr);
  }

  // The byte of each channel of a surface of 32-bit pixels with 8-bit channels; false for others.
  static bool layoutOf(const SDL_Surface* s, raster::Layout& out) {
    const SDL_PixelFormat* f = s ? s->format : nullptr;
    if (!f || f->BytesPerPixel != 4) return false;
    auto byteOf = [](Uint32 mask) {
      for (int i = 0; i < 4; ++i)
        if (mask == (0xFFu << (8 * i))) return i;
      return -1;
    };
    const int r = byteOf(f->Rmask), g = byteOf(f->Gmask), b = byteOf(f->Bmask);
    if (r < 0 || g < 0 || b < 0 || r == g || g == b || r == b) return false;
    const int a = 6 - r - g - b;
    if (f->Amask != 0 && f->Amask != (0xFFu << (8 * a))) return false;
    out = {r, g, b, a};
    return true;
  }

  // This backend's texture for the pixels, uploaded once per revision. A picture larger than
  // the output and drawn smaller (scale: output pixels per texel) is held at the size drawn,
  // made again larger if it is later drawn at least a quarter larger.
  CachedTexture* textureFor(const Texture& t, float scale, bool turned) {
    if (t.width() <= 0 || t.height() <= 0) return nullptr;
    auto* cached = t.backendOwner == this ? static_cast<CachedTexture*>(t.backendHandle.get()) : nullptr;
    // The owner address alone could be a later backend at a freed one's address.
    if (cached && cached->backendId != id_) cached = nullptr;
    const Vec2 out = outputSize();
    const bool large = static_cast<float>(t.width()) > out.x || static_cast<float>(t.height()) > out.y;
    const float wanted = large && scale > 0 && scale < kHoldSmallerBelow ? scale : 1.0f;
    if (cached && cached->texture) {
      const float held = static_cast<float>(cached->width) / static_cast<float>(t.width());
      if (held < 1 && wanted >= held * 1.25f) cached = nullptr;  // drawn larger now: made again
    }
    if (!cached) {
      auto fresh = std::make_shared<CachedTexture>();
      fresh->backendId = id_;
      fresh->life = life_;
      fresh->width = std::max(1, static_cast<int>(std::lround(static_cast<float>(t.width()) * wanted)));
      fresh->height = std::max(1, static_cast<int>(std::lround(static_cast<float>(t.height()) * wanted)));
      fresh->texture =
          SDL_CreateTexture(renderer(), textureFormat_, software_ ? SDL_TEXTUREACCESS_STREAMING : SDL_TEXTUREACCESS_STATIC,
                            fresh->width, fresh->height);
      if (fresh->texture) {
        SDL_SetTextureBlendMode(fresh->texture, SDL_BLENDMODE_BLEND);
        SDL_SetTextureScaleMode(fresh->texture, SDL_ScaleModeLinear);
        // A streaming texture of the software renderer is drawn as a static one; locked, it
        // hands out where its pixels lie, for the copies drawn in bands.
        void* pixels = nullptr;
        int pitch = 0;
        if (software_ && SDL_LockTexture(fresh->texture, nullptr, &pixels, &pitch) == 0) {
          if (pitch % 4 == 0 && pitch / 4 >= fresh->width) {
            fresh->texels32 = static_cast<const std::uint32_t*>(pixels);
            fresh->pitch32 = pitch / 4;
          }
          SDL_UnlockTexture(fresh->texture);
        }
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
      upload(t, *cached);
      // Drawn turned: the rasteriser's texels too, while the pixels are at hand.
      raster::Layout layout;
      if (turned && software_ && t.width() <= kMaxTurnedSide && t.height() <= kMaxTurnedSide &&
          layoutOf(softwareTarget(), layout)) {
        cached->texels = std::make_shared<const std::vector<std::uint32_t>>(raster::premultiply(t.pixels(), layout));
        cached->texelsRevision = t.revision();
        cached->texelsLayout = layout;
      }
      t.backendRevision = t.revision();
      // The backend's copy is the one kept: a picture read from a file is read again if asked,
      // after this frame (a mirrored copy made later in it would read it again at once).
      uploaded_.push_back(&t);
    }
    return cached->texture ? cached : nullptr;
  }

  // Copies the pixels into the texture, scaled to its size, converted a strip of rows at a time.
  void upload(const Texture& t, CachedTexture& c) {
    // A picture held smaller is made at that size: its full-size pixels are not kept.
    const bool smaller = c.width != t.width() || c.height != t.height();
    std::vector<std::uint8_t> scaled;
    if (smaller) scaled = t.scaledPixels(c.width, c.height);
    c.opaque = smaller ? Texture::allOpaque(scaled) : t.opaque();
    const std::uint8_t* rows = smaller ? scaled.data() : t.pixels().data();
    const int pitch = c.width * 4;
    if (textureFormat_ == SDL_PIXELFORMAT_RGBA32) {
      SDL_UpdateTexture(c.texture, nullptr, rows, pitch);
    } else {
      const int stripRows = std::max(1, kStripBytes / (c.width * 4));
      std::vector<std::uint8_t> strip(static_cast<std::size_t>(std::min(stripRows, c.height)) * c.width * 4);
      for (int y = 0; y < c.height; y += stripRows) {
        const int n = std::min(stripRows, c.height - y);
        SDL_ConvertPixels(c.width, n, SDL_PIXELFORMAT_RGBA32, rows + static_cast<std::size_t>(y) * pitch, pitch,
                          textureFormat_, strip.data(), c.width * 4);
        const SDL_Rect part{0, y, c.width, n};
        SDL_UpdateTexture(c.texture, &part, strip.data(), c.width * 4);
      }
    }
  }

  // Pictures drawn at under this share of their size are held smaller.
  static constexpr float kHoldSmallerBelow = 0.8f;
  static constexpr int kStripBytes = 256 << 10;
  // Larger pictures drawn turned go to SDL's triangles rather than a second copy here.
  static constexpr int kMaxTurnedSide = 1024;
  // Half of 2^31: what a triangle's texel coordinates times its area may reach in SDL's
  // software rasteriser; and how far its pieces may go for one draw item (then drawn as they are).
  static constexpr double kSoftwareTriangleLimit = 1u << 30;
  static constexpr std::size_t kMaxSplitVertices = 3u << 16;
  // The work of a band: a turned quad's pixel counts one, a copied one a 32nd. Less than two
  // bands' work is drawn by one thread; bands have at least kBandMinRows rows, and each thread
  // has a few to take, for threads that are held up.
  static constexpr double kBandWork = 8192, kCopyWork = 1.0 / 32;
  static constexpr int kBandMinRows = 16;
  static constexpr int kBandsPerThread = 3;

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
  std::vector<const Texture*> uploaded_;  // this frame's uploads, their pixels dropped after it
  std::vector<Vertex> quad_;
  bool mirrorX_ = false, mirrorY_ = false;
  bool software_ = false;
  Uint32 textureFormat_ = SDL_PIXELFORMAT_RGBA32;
  std::vector<SDL_Vertex> vertices_;
  std::vector<SDL_Vertex> pieces_;  // vertices_ split for the software renderer
  std::vector<Kept> kept_;  // for drawKept
  double keptWork_ = 0;     // how much drawing they are: the pixels they may cover, weighed
  BandPool bands_;
  bool geometryErrorLogged_ = false;
};

}  // namespace

namespace {

// A window and its renderer as made, before a backend holds them; warning and error are for the
// caller's thread to log or report.
struct OpenedWindow {
  SDL_Window* window = nullptr;
  SDL_Renderer* renderer = nullptr;
  int drawThreads = 1;
  std::string info, warning, error;
};

// GL_RENDERER of the context current on this thread; empty without one.
std::string currentGlRenderer() {
  if (!SDL_GL_GetCurrentContext()) return {};
  using GetString = const unsigned char* (*)(unsigned int);
  auto getString = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
  constexpr unsigned int kGlRenderer = 0x1F01;
  const unsigned char* name = getString ? getString(kGlRenderer) : nullptr;
  return name ? reinterpret_cast<const char*>(name) : std::string();
}

// Hints are read by the window's making: set before it, on the caller's thread.
void setWindowHints(const WindowOptions& options) {
  // Smooth filtering for art drawn at other sizes than it was painted.
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "linear");
  // The software renderer draws straight into the window's surface: no GL underneath.
  if (options.forceSoftware || options.softwareOnCpuGl) SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
}

// The window with a GPU renderer, else the software one; SDL video is up. Logs nothing.
OpenedWindow openWindow(const WindowOptions& options) {
  OpenedWindow opened;
  Uint32 flags = SDL_WINDOW_RESIZABLE;
  if (options.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
  const int w = std::max(options.width, 1), h = std::max(options.height, 1);
  // Flat drawing in order: no depth buffer to allocate, clear or carry.
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
  // Made for GL at once: a GL renderer would otherwise make the window again.
  SDL_Window* window = options.forceSoftware ? nullptr
                                             : SDL_CreateWindow(options.title.c_str(), SDL_WINDOWPOS_CENTERED,
                                                                SDL_WINDOWPOS_CENTERED, w, h, flags | SDL_WINDOW_OPENGL);
  if (!window)
    window = SDL_CreateWindow(options.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w, h, flags);
  if (!window) {
    opened.error = std::string("cannot open a window: ") + SDL_GetError();
    return opened;
  }
  const Uint32 vsync = options.vsync ? SDL_RENDERER_PRESENTVSYNC : 0;
  SDL_Renderer* renderer = nullptr;
  if (!options.forceSoftware) {
    renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED | vsync);
    if (!renderer) {
      opened.warning = std::string("No GPU renderer (") + SDL_GetError() + "); drawing with the software renderer";
    } else if (options.softwareOnCpuGl) {
      const std::string gl = currentGlRenderer();
      if (isCpuRasteriser(gl)) {
        // Its context goes with it; the window takes a software renderer as it is.
        SDL_DestroyRenderer(renderer);
        renderer = nullptr;
        opened.info = "Renderer: GL draws on the CPU here (" + gl +
                      "); drawing with the software renderer (set render.renderer to \"gpu\" to use GL)";
      }
    }
  }
  if (!renderer) renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE | vsync);
  if (!renderer) {
    opened.error = std::string("cannot create a renderer for the window: ") + SDL_GetError();
    SDL_DestroyWindow(window);
    return opened;
  }
  opened.window = window;
  opened.renderer = renderer;
  opened.drawThreads = options.drawThreads > 0 ? options.drawThreads : BandPool::usableCpus(kMaxDrawThreads);
  return opened;
}

// The backend over what was opened (its warning logged), or nullptr with error set; either way
// the one hold on SDL video the opening took passes on (to the backend) or is let go.
std::unique_ptr<RenderBackend> backendFor(OpenedWindow& opened, std::string& error) {
  if (!opened.info.empty()) logInfo(opened.info);
  if (!opened.warning.empty()) logWarning(opened.warning);
  if (!opened.renderer) {
    error = opened.error;
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return nullptr;
  }
  auto backend = std::make_unique<SdlBackend>(opened.window, opened.renderer, nullptr, true, opened.drawThreads);
  opened = {};
  return backend;
}

class StartedWindow final : public PendingWindow {
 public:
  explicit StartedWindow(const WindowOptions& options) {
    // Reference-counted by SDL: balanced when the backend goes, or by this when none is made.
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
      videoError_ = std::string("cannot start SDL video: ") + SDL_GetError();
      return;
    }
    setWindowHints(options);
    // X11 lets a window and its GL context made on one thread be used on another afterwards;
    // other video drivers are left to the thread that started video.
    const char* driver = SDL_GetCurrentVideoDriver();
    if (driver && std::string(driver) == "x11") {
      thread_ = std::thread([this, options] {
        opened_ = openWindow(options);
        // A context is current on one thread at a time: the first draw makes it current again.
        if (opened_.renderer && SDL_GL_GetCurrentContext()) SDL_GL_MakeCurrent(opened_.window, nullptr);
        SDL_TLSCleanup();
      });
    } else {
      opened_ = openWindow(options);
    }
  }
  ~StartedWindow() override {
    wait();
    if (!videoError_.empty() || taken_) return;
    if (opened_.renderer) SDL_DestroyRenderer(opened_.renderer);
    if (opened_.window) SDL_DestroyWindow(opened_.window);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
  }
  StartedWindow(const StartedWindow&) = delete;
  StartedWindow& operator=(const StartedWindow&) = delete;

  std::unique_ptr<RenderBackend> take(std::string& error) override {
    wait();
    if (!videoError_.empty()) {
      error = videoError_;
      return nullptr;
    }
    if (taken_) {
      error = "the window was taken already";
      return nullptr;
    }
    taken_ = true;
    return backendFor(opened_, error);
  }

 private:
  void wait() {
    if (thread_.joinable()) thread_.join();
  }

  std::thread thread_;
  OpenedWindow opened_;
  std::string videoError_;
  bool taken_ = false;
};

}  // namespace

std::unique_ptr<RenderBackend> createWindowBackend(const WindowOptions& options, std::string& error) {
  // Reference-counted by SDL: balanced when the backend goes.
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    error = std::string("cannot start SDL video: ") + SDL_GetError();
    return nullptr;
  }
  setWindowHints(options);
  OpenedWindow opened = openWindow(options);
  return backendFor(opened, error);
}

std::unique_ptr<PendingWindow> startWindowBackend(const WindowOptions& options) {
  return std::make_unique<StartedWindow>(options);
}

std::unique_ptr<RenderBackend> createOffscreenBackend(int width, int height, int drawThreads) {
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
  return std::make_unique<SdlBackend>(nullptr, renderer, surface, false, std::max(drawThreads, 1));
}

}  // namespace stage
