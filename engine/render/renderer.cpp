#include "engine/render/renderer.h"

#include <algorithm>

#include "engine/core/describe.h"
#include "engine/core/scene_object.h"

namespace stage {
namespace {

// Every enabled sprite renderer; each knows its slot, so leaving the list is O(1).
std::vector<SpriteRenderer*>& registry() {
  static std::vector<SpriteRenderer*> list;
  return list;
}

}  // namespace

bool FieldCodec<Material, void>::read(const Json& j, Material& v, FieldReader& r) {
  if (j.is_string()) {
    v = Material{j.get<std::string>()};
    return true;
  }
  if (!j.is_object())
    return detail::fail(r, "expected a material {\"name\": \"...\", \"renderQueue\": n}, got " + jsonTypeName(j));
  Material m;
  if (auto it = j.find("name"); it != j.end() && !FieldCodec<std::string>::read(*it, m.name, r)) {
    r.error = "material name: " + r.error;
    return false;
  }
  if (auto it = j.find("renderQueue"); it != j.end() && !FieldCodec<int>::read(*it, m.renderQueue, r)) {
    r.error = "material renderQueue: " + r.error;
    return false;
  }
  v = std::move(m);
  return true;
}

Json toJson(const Material& m) { return Json{{"name", m.name}, {"renderQueue", m.renderQueue}}; }

// ---- Renderer ----

void Renderer::describe(Describe<Renderer>& d) {
  d.field("sortingOrder", &Renderer::sortingOrder).field("materials", &Renderer::materials);
}

int Renderer::renderQueue() const { return materials.empty() ? 3000 : materials.front().renderQueue; }

bool Renderer::isVisible() const {
  const SceneObject& o = object();
  return enabled() && !destroyed() && !o.destroyed() && o.activeInHierarchy();
}

// ---- SpriteRenderer ----

void SpriteRenderer::describe(Describe<SpriteRenderer>& d) {
  d.inherit<Renderer>()
      .field("sprite", &SpriteRenderer::sprite)
      .field("color", &SpriteRenderer::color)
      .field("flipX", &SpriteRenderer::flipX)
      .field("flipY", &SpriteRenderer::flipY)
      .state([](const SpriteRenderer& r, Json& j) {
        j["sprite"] = r.sprite ? Json(r.sprite->name) : Json(nullptr);
        j["color"] = toJson(r.color);
      });
}

SpriteRenderer::~SpriteRenderer() { unlist(); }

void SpriteRenderer::setSprite(std::shared_ptr<Sprite> s) {
  sprite.path = s ? s->name : std::string();
  sprite.asset = std::move(s);
}

Vec2 SpriteRenderer::worldSize() const {
  if (!sprite) return {};
  const Vec2 size = sprite->worldSize();
  const Vec3 scale = transform().lossyScale();
  return {size.x * std::fabs(scale.x), size.y * std::fabs(scale.y)};
}

bool SpriteRenderer::worldCorners(Vec2 out[4]) const {
  const Sprite* s = sprite.get();
  if (!s || s->pixelsPerUnit <= 0) return false;
  const Vec2 size = s->worldSize();
  float left = -s->pivot.x * size.x, right = left + size.x;
  float bottom = -s->pivot.y * size.y, top = bottom + size.y;
  // Mirroring about the pivot is mirroring about the local origin.
  if (flipX) {
    left = -left;
    right = -right;
  }
  if (flipY) {
    bottom = -bottom;
    top = -top;
  }
  // One matrix for the four corners: origin and the images of the local axes.
  const Transform& t = transform();
  const Vec2 o = t.transformPoint({0, 0});
  const Vec2 ax = t.transformPoint({1, 0}) - o, ay = t.transformPoint({0, 1}) - o;
  auto map = [&](float x, float y) { return o + ax * x + ay * y; };
  // After a flip "left" still names the image's left edge, now on the right.
  out[0] = map(left, top);
  out[1] = map(right, top);
  out[2] = map(right, bottom);
  out[3] = map(left, bottom);
  return true;
}

bool SpriteRenderer::worldBounds(Vec2& min, Vec2& max) const {
  Vec2 c[4];
  if (!worldCorners(c)) return false;
  min = max = c[0];
  for (int i = 1; i < 4; ++i) {
    min = {std::min(min.x, c[i].x), std::min(min.y, c[i].y)};
    max = {std::max(max.x, c[i].x), std::max(max.y, c[i].y)};
  }
  return true;
}

void SpriteRenderer::onEnable() {
  if (listed_ != kUnlisted) return;
  listed_ = registry().size();
  registry().push_back(this);
}

void SpriteRenderer::onDisable() { unlist(); }

void SpriteRenderer::unlist() {
  if (listed_ == kUnlisted) return;
  auto& list = registry();
  SpriteRenderer* last = list.back();
  list[listed_] = last;
  last->listed_ = listed_;
  list.pop_back();
  listed_ = kUnlisted;
}

const std::vector<SpriteRenderer*>& SpriteRenderer::enabledRenderers() { return registry(); }

}  // namespace stage
