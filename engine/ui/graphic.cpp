#include "engine/ui/graphic.h"

#include "engine/core/describe.h"

namespace stage {

bool FieldCodec<Rect, void>::read(const Json& j, Rect& v, FieldReader& r) {
  float f[4] = {0, 0, 0, 0};
  const std::size_t warned = r.warnings.size();
  if (!detail::readFloats(j, f, 4, 4, r, "[x, y, width, height]")) return false;
  if (r.warnings.size() == warned) v = {f[0], f[1], f[2], f[3]};
  return true;
}

Json toJson(const Rect& r) { return Json::array({r.x, r.y, r.width, r.height}); }

// ---- UiDrawContext ----

DrawItem UiDrawContext::keys() {
  DrawItem item;
  item.layer = layer;
  item.sequence = ++sequence;
  return item;
}

void UiDrawContext::addQuad(const UiFrame& frame, const Rect& r, std::shared_ptr<Texture> texture, Vec2 uv0, Vec2 uv1,
                            Color color) {
  const Vec2 topLeft = toDrawing(frame.toScreen.apply({r.x, r.yMax()}));
  const Vec2 topRight = toDrawing(frame.toScreen.apply({r.xMax(), r.yMax()}));
  const Vec2 bottomRight = toDrawing(frame.toScreen.apply({r.xMax(), r.y}));
  const Vec2 bottomLeft = toDrawing(frame.toScreen.apply({r.x, r.y}));
  DrawItem item = keys();
  item.texture = std::move(texture);
  item.vertices = {{topLeft, color, {uv0.x, uv0.y}},
                   {topRight, color, {uv1.x, uv0.y}},
                   {bottomRight, color, {uv1.x, uv1.y}},
                   {bottomLeft, color, {uv0.x, uv1.y}}};
  item.indices = {0, 1, 2, 0, 2, 3};
  list.add(std::move(item));
}

// ---- Graphic ----

void Graphic::describe(Describe<Graphic>& d) {
  d.field("color", &Graphic::color).field("raycastTarget", &Graphic::raycastTarget);
}

Color Graphic::drawnColor() const {
  return {color.r * tint_.r, color.g * tint_.g, color.b * tint_.b, color.a * tint_.a};
}

// ---- Image ----

void Image::describe(Describe<Image>& d) {
  d.inherit<Graphic>().field("sprite", &Image::sprite).field("preserveAspect", &Image::preserveAspect);
}

void Image::setSprite(std::shared_ptr<Sprite> s) {
  sprite.path = s ? s->name : std::string();
  sprite.asset = std::move(s);
}

void Image::populate(UiDrawContext& ctx, const UiFrame& frame) {
  const Color c = drawnColor();
  if (c.a <= 0) return;
  Rect r = frame.rect;
  std::shared_ptr<Texture> texture;
  Vec2 uv0{0, 0}, uv1{1, 1};
  const Sprite* s = sprite.get();
  if (s && s->texture && s->w > 0 && s->h > 0 && s->texture->width() > 0 && s->texture->height() > 0) {
    texture = s->texture;
    const float tw = static_cast<float>(texture->width()), th = static_cast<float>(texture->height());
    uv0 = {static_cast<float>(s->x) / tw, static_cast<float>(s->y) / th};
    uv1 = {(static_cast<float>(s->x) + static_cast<float>(s->w)) / tw, (static_cast<float>(s->y) + static_cast<float>(s->h)) / th};
    if (preserveAspect && r.width > 0 && r.height > 0) {
      // Fitted inside, the spare room split as the pivot splits the rectangle.
      const RectTransform* rt = getComponent<RectTransform>();
      const Vec2 pivot = rt ? rt->pivot : Vec2{0.5f, 0.5f};
      const float spriteAspect = static_cast<float>(s->w) / static_cast<float>(s->h);
      if (spriteAspect > r.width / r.height) {
        const float h = r.width / spriteAspect;
        r.y += (r.height - h) * pivot.y;
        r.height = h;
      } else {
        const float w = r.height * spriteAspect;
        r.x += (r.width - w) * pivot.x;
        r.width = w;
      }
    }
  }
  ctx.addQuad(frame, r, std::move(texture), uv0, uv1, c);
}

// ---- RawImage ----

void RawImage::describe(Describe<RawImage>& d) { d.inherit<Graphic>().field("uvRect", &RawImage::uvRect); }

void RawImage::populate(UiDrawContext& ctx, const UiFrame& frame) {
  const Color c = drawnColor();
  if (c.a <= 0) return;
  std::shared_ptr<Texture> t = texture && texture->width() > 0 && texture->height() > 0 ? texture : nullptr;
  // uvRect counts from the bottom-left; texture rows run from the top.
  const Vec2 uv0{uvRect.x, 1 - uvRect.yMax()}, uv1{uvRect.xMax(), 1 - uvRect.y};
  ctx.addQuad(frame, frame.rect, std::move(t), uv0, uv1, c);
}

}  // namespace stage
