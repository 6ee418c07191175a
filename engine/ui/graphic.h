#pragma once
// What a canvas draws: the Graphic base, images of sprites, raw textures and solid colours.
#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <memory>

#include "engine/core/assets.h"
#include "engine/core/component.h"
#include "engine/core/math.h"
#include "engine/render/draw_list.h"
#include "engine/render/font.h"
#include "engine/render/texture.h"
#include "engine/ui/rect_transform.h"

namespace stage {

class FieldReader;
template <class T, class Enable>
struct FieldCodec;

// Reads [x, y, width, height].
template <>
struct FieldCodec<Rect, void> {
  static bool read(const nlohmann::json& j, Rect& v, FieldReader& r);
};
nlohmann::json toJson(const Rect& r);

// Where a graphic's items go in a frame being collected.
struct UiDrawContext {
  DrawList& list;
  Vec2 screen;                // pixels
  int layer = kLayerCanvasBase;
  std::uint64_t sequence = 0;  // hierarchy order within the frame, counted up per item

  // The sort keys for the next item.
  DrawItem keys();
  // A quad over the frame's rectangle r (in the frame's coordinates), uv (u0, v0) at its top-left.
  void addQuad(const UiFrame& frame, const Rect& r, std::shared_ptr<Texture> texture, Vec2 uv0, Vec2 uv1, Color color);
  // Screen pixels (origin bottom-left) to drawing pixels (origin top-left).
  Vec2 toDrawing(Vec2 p) const { return {p.x, screen.y - p.y}; }
};

// Base of everything a canvas draws and hit tests. A Selectable may tint it.
class Graphic : public Component {
 public:
  static void describe(Describe<Graphic>& d);

  Color color = Color::white();
  bool raycastTarget = true;  // false: hit tests pass through it

  // The colour drawn: color times the tint.
  Color drawnColor() const;
  // The multiplier set by the Selectable that targets this graphic (white when none does).
  Color tint() const { return tint_; }
  void setTint(Color c) { tint_ = c; }

  // Adds this graphic's items; frame is where its object is.
  virtual void populate(UiDrawContext& ctx, const UiFrame& frame) = 0;

 private:
  Color tint_ = Color::white();
};

// A sprite stretched over the rectangle (or fitted inside it, keeping its aspect); a solid
// colour without one.
class Image : public Graphic {
 public:
  static void describe(Describe<Image>& d);

  AssetRef<Sprite> sprite;
  bool preserveAspect = false;

  // Sets the sprite from code; its name stands for the asset path.
  void setSprite(std::shared_ptr<Sprite> s);
  void populate(UiDrawContext& ctx, const UiFrame& frame) override;
};

// A texture set from code, over the rectangle; uvRect (origin bottom-left, 0..1) picks the part.
class RawImage : public Graphic {
 public:
  static void describe(Describe<RawImage>& d);

  std::shared_ptr<Texture> texture;
  Rect uvRect{0, 0, 1, 1};

  void populate(UiDrawContext& ctx, const UiFrame& frame) override;
};

}  // namespace stage
