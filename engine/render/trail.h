#pragma once
// Trails: a fading ribbon behind a moving object.
#include <cstddef>
#include <utility>
#include <vector>

#include "engine/core/math.h"
#include "engine/render/draw_list.h"
#include "engine/render/renderer.h"

namespace stage {

class Camera;
class EffectsSystem;

// Records its object's world position once per frame (the effects phase) while emitting, each
// point at least minVertexDistance from the previous one, and forgets points older than time
// seconds. Draws a strip from the object back to the oldest point; width and colour go from
// start (at the object) to end (at a point time seconds old). Widths are world units.
class TrailRenderer : public Renderer {
 public:
  static void describe(Describe<TrailRenderer>& d);
  ~TrailRenderer() override;

  float time = 1;  // seconds a point lives
  float startWidth = 0.3f, endWidth = 0;
  Color startColor = Color::white();
  Color endColor{1, 1, 1, 0};
  float minVertexDistance = 0.05f;
  bool emitting = true;

  // Forgets every recorded point.
  void clear() { points_.clear(); }
  std::size_t positionCount() const { return points_.size(); }
  // The recorded world position of point i, oldest first.
  Vec2 position(std::size_t i) const { return points_[i].position; }

  // Drops old points, then records the object's position. The effects phase calls it.
  void simulate();
  // Adds the strip, or nothing when fewer than two distinct points are visible.
  void collect(DrawList& list, const Camera& camera, Vec2 screenSize) const;

  bool worldBounds(Vec2& min, Vec2& max) const override;
  void onEnable() override;
  void onDisable() override;

 private:
  struct Point {
    Vec2 position;
    double born;  // game time
  };
  // Oldest first, ending at the object while emitting: (position, 0..1 of the way to the end).
  void strip(std::vector<std::pair<Vec2, float>>& out) const;
  void unregister();

  std::vector<Point> points_;
  EffectsSystem* system_ = nullptr;
  bool badTimeLogged_ = false;
  friend class EffectsSystem;
};

}  // namespace stage
