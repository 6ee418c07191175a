#pragma once
// Components that draw in the world: the Renderer base, SpriteRenderer, and materials.
#include <nlohmann/json_fwd.hpp>

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/assets.h"
#include "engine/core/component.h"
#include "engine/core/math.h"
#include "engine/render/texture.h"

namespace stage {

class FieldReader;
template <class T, class Enable>
struct FieldCodec;

// How a renderer's items sort among others with the same sorting order.
struct Material {
  std::string name;
  int renderQueue = 3000;
  bool operator==(const Material&) const = default;
};

// Reads {"name": "...", "renderQueue": n} (both optional) or a bare name.
template <>
struct FieldCodec<Material, void> {
  static bool read(const nlohmann::json& j, Material& v, FieldReader& r);
};
nlohmann::json toJson(const Material& m);

// Base of everything the camera draws; getComponent<Renderer>() finds any kind.
class Renderer : public Component {
 public:
  static void describe(Describe<Renderer>& d);

  int sortingOrder = 0;  // lower draws first
  std::vector<Material> materials{Material{}};

  // The first material's queue; 3000 without materials.
  int renderQueue() const;
  // Enabled, on an object active in the hierarchy, and not being destroyed.
  bool isVisible() const;
  // The world-space box around what is drawn; false when nothing is drawn.
  virtual bool worldBounds(Vec2& min, Vec2& max) const = 0;
};

// Draws a sprite at the object's transform, tinted by color (alpha is the opacity).
// Subclasses that override onEnable/onDisable must call these.
class SpriteRenderer : public Renderer {
 public:
  static void describe(Describe<SpriteRenderer>& d);
  ~SpriteRenderer() override;

  AssetRef<Sprite> sprite;
  Color color = Color::white();
  bool flipX = false, flipY = false;  // mirror about the pivot

  // Sets the sprite from code; its name stands for the asset path.
  void setSprite(std::shared_ptr<Sprite> s);
  Sprite* getSprite() const { return sprite.get(); }

  // The sprite's size in world units, times the absolute lossy scale; zero without a sprite.
  Vec2 worldSize() const;
  bool worldBounds(Vec2& min, Vec2& max) const override;
  // The drawn quad in world space: corners top-left, top-right, bottom-right, bottom-left of
  // the sprite image (before flips); false without a sprite.
  bool worldCorners(Vec2 out[4]) const;

  void onEnable() override;
  void onDisable() override;

  // The enabled sprite renderers of every world, in no particular order (the draw keys sort
  // them). Owned by their objects; valid until the next enable or disable.
  static const std::vector<SpriteRenderer*>& enabledRenderers();

 private:
  void unlist();
  std::size_t listed_ = kUnlisted;
  static constexpr std::size_t kUnlisted = static_cast<std::size_t>(-1);
};

// Registers SpriteRenderer and the loaders of Texture and Sprite assets: a path relative to
// the assets folder gives the whole image, pivot centre, 100 pixels per unit; a sidecar
// "<image>.json" {"pivot": [x, y], "pixelsPerUnit": n, "rect": [x, y, w, h]} overrides them
// (rect in pixels from the image's top-left). Called by registerRenderTypes().
void registerRenderAssets();

}  // namespace stage
