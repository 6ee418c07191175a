#pragma once
// Orthographic cameras. The main camera is the first active, enabled camera tagged "MainCamera".
#include "engine/core/component.h"
#include "engine/core/math.h"

namespace stage {

class Camera : public Component {
 public:
  static void describe(Describe<Camera>& d);

  float orthographicSize = 5.4f;  // half the view height in world units
  Color backgroundColor{0.53f, 0.81f, 0.92f, 1};
  int depth = 0;  // cameras draw in increasing depth

  static Camera* main();

  // Width over height of the screen the camera draws to.
  float aspect() const;
  // Screen pixels (origin bottom-left; z is the distance from the camera) to a world point.
  Vec3 screenToWorldPoint(Vec3 screen) const;
  Vec3 worldToScreenPoint(Vec3 world) const;
  // The point at distance along the ray through a screen point (straight ahead: orthographic).
  Vec3 screenPointToRayPoint(Vec2 screen, float distance) const { return screenToWorldPoint({screen.x, screen.y, distance}); }
  // Half the view width in world units.
  float halfWidth() const { return orthographicSize * aspect(); }
};

void registerRenderTypes();

}  // namespace stage
