#include "engine/render/trail.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

#include "engine/core/describe.h"
#include "engine/core/log.h"
#include "engine/core/scene_object.h"
#include "engine/core/world.h"
#include "engine/render/camera.h"
#include "engine/render/particles.h"

namespace stage {
namespace {

// Opaque along the middle of the ribbon, fading to nothing at both edges (v across the width).
const std::shared_ptr<Texture>& ribbonTexture() {
  static const std::shared_ptr<Texture> tex = [] {
    constexpr int w = 4, h = 32;
    auto t = std::make_shared<Texture>(w, h, "trail-ribbon");
    auto& px = t->pixels();
    for (int y = 0; y < h; ++y) {
      const float v = (static_cast<float>(y) + 0.5f) / h;
      const float e = clamp01((1.0f - std::fabs(2 * v - 1)) / 0.5f);
      const auto alpha = static_cast<std::uint8_t>(std::lround(e * e * (3 - 2 * e) * 255));
      for (int x = 0; x < w; ++x) {
        std::uint8_t* p = &px[(static_cast<std::size_t>(y) * w + static_cast<std::size_t>(x)) * 4];
        p[0] = p[1] = p[2] = 255;
        p[3] = alpha;
      }
    }
    t->touch();
    return t;
  }();
  return tex;
}

}  // namespace

void TrailRenderer::describe(Describe<TrailRenderer>& d) {
  d.inherit<Renderer>()
      .field("time", &TrailRenderer::time)
      .field("startWidth", &TrailRenderer::startWidth)
      .field("endWidth", &TrailRenderer::endWidth)
      .field("startColor", &TrailRenderer::startColor)
      .field("endColor", &TrailRenderer::endColor)
      .field("minVertexDistance", &TrailRenderer::minVertexDistance)
      .field("emitting", &TrailRenderer::emitting)
      .op("clear", &TrailRenderer::clear)
      .state([](const TrailRenderer& t, Json& j) {
        j["emitting"] = t.emitting;
        j["positionCount"] = t.positionCount();
      });
}

TrailRenderer::~TrailRenderer() { unregister(); }

void TrailRenderer::onEnable() {
  if (system_) return;
  system_ = &effectsSystem(world());
  system_->add(this);
}

void TrailRenderer::onDisable() {
  unregister();
  points_.clear();
}

void TrailRenderer::unregister() {
  if (!system_) return;
  system_->remove(this);
  system_ = nullptr;
}

void TrailRenderer::simulate() {
  if (!(time > 0)) {
    if (!badTimeLogged_)
      logWarning("TrailRenderer on '" + object().path() + "': time must be positive (got " + std::to_string(time) +
                 "); the trail is not drawn");
    badTimeLogged_ = true;
    points_.clear();
    return;
  }
  const double now = world().time().time;
  std::erase_if(points_, [&](const Point& p) { return now - p.born > time; });
  if (!emitting) return;
  const Vec2 at = transform().position().xy();
  if (points_.empty() || Vec2::distance(points_.back().position, at) >= minVertexDistance)
    points_.push_back({at, now});
}

void TrailRenderer::strip(std::vector<std::pair<Vec2, float>>& out) const {
  out.clear();
  if (!(time > 0)) return;
  const double now = world().time().time;
  auto add = [&](Vec2 p, float f) {
    // Coinciding points give no direction to widen along.
    if (!out.empty() && Vec2::distance(out.back().first, p) < 1e-5f) {
      out.back().second = f;
      return;
    }
    out.emplace_back(p, f);
  };
  for (const Point& p : points_) add(p.position, clamp01(static_cast<float>((now - p.born) / time)));
  if (emitting && !points_.empty()) add(transform().position().xy(), 0.0f);
}

bool TrailRenderer::worldBounds(Vec2& min, Vec2& max) const {
  std::vector<std::pair<Vec2, float>> s;
  strip(s);
  if (s.size() < 2) return false;
  const float r = std::max(std::fabs(startWidth), std::fabs(endWidth)) * 0.5f;
  min = max = s.front().first;
  for (const auto& [p, f] : s) {
    min = {std::min(min.x, p.x), std::min(min.y, p.y)};
    max = {std::max(max.x, p.x), std::max(max.y, p.y)};
  }
  min -= Vec2{r, r};
  max += Vec2{r, r};
  return true;
}

void TrailRenderer::collect(DrawList& list, const Camera& camera, Vec2 screenSize) const {
  std::vector<std::pair<Vec2, float>> s;
  strip(s);
  if (s.size() < 2) return;
  DrawItem item;
  item.texture = ribbonTexture();
  item.vertices.reserve(s.size() * 2);
  const std::size_t n = s.size();
  float minX = 1e30f, minY = 1e30f, maxX = -1e30f, maxY = -1e30f;
  for (std::size_t i = 0; i < n; ++i) {
    // Widen across the direction through the neighbours, so joints stay closed.
    const Vec2 d = s[std::min(i + 1, n - 1)].first - s[i == 0 ? 0 : i - 1].first;
    const float len = d.length();
    const Vec2 normal = len > 0 ? Vec2{-d.y / len, d.x / len} : Vec2{0, 1};
    const float f = s[i].second;
    const float half = lerp(startWidth, endWidth, f) * 0.5f;
    const Color c = Color::lerp(startColor, endColor, f);
    const float u = static_cast<float>(i) / static_cast<float>(n - 1);
    const Vec2 a = worldToDrawPoint(camera, s[i].first + normal * half, screenSize);
    const Vec2 b = worldToDrawPoint(camera, s[i].first - normal * half, screenSize);
    for (Vec2 q : {a, b}) {
      minX = std::min(minX, q.x);
      maxX = std::max(maxX, q.x);
      minY = std::min(minY, q.y);
      maxY = std::max(maxY, q.y);
    }
    item.vertices.push_back({a, c, {u, 0}});
    item.vertices.push_back({b, c, {u, 1}});
  }
  if (maxX <= 0 || maxY <= 0 || minX >= screenSize.x || minY >= screenSize.y) return;  // off screen
  item.indices.reserve((n - 1) * 6);
  for (std::size_t i = 0; i + 1 < n; ++i) {
    const int a = static_cast<int>(2 * i);
    for (int k : {0, 1, 2, 1, 3, 2}) item.indices.push_back(a + k);
  }
  item.layer = kLayerWorld;
  item.sortingOrder = sortingOrder;
  item.queue = renderQueue();
  item.depth = transform().position().z;
  item.sequence = object().creationIndex();
  list.add(std::move(item));
}

}  // namespace stage
