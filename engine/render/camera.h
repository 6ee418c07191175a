#pragma once
// Orthographic cameras. The main camera is the first active, enabled camera tagged "MainCamera".
#include "engine/core/component.h"
#include "engine/core/math.h"

#include <string>
#include <vector>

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

// Keeps an area of width x height world units around the camera's position on the screen,
// whatever the window's shape: the Camera on the same object gets
// orthographicSize = max(height / 2, width / 2 / aspect). Applied when enabled and every frame.
class CameraFit : public Component {
 public:
  static void describe(Describe<CameraFit>& d);

  float width = 19.2f;
  float height = 10.8f;

  void awake() override { fit(); }
  void onEnable() override { fit(); }
  void update() override { fit(); }
  void lateUpdate() override { fit(); }
  // Sets the camera's size now; a non-positive area or no Camera logs once and changes nothing.
  void fit();

 private:
  bool warned_ = false;
};

// The pieces around a backdrop picture that only wider (or taller) windows see: the children of
// this object named in `pieces` are active only while some of what their sprites cover is in
// the main camera's view outside this object's own sprite. The backdrop's picture is opaque and
// drawn over them, so on a window of its own shape they show nothing and are neither drawn nor
// decoded. Applied when started and every frame.
class BackdropPieces : public Component {
 public:
  static void describe(Describe<BackdropPieces>& d);

  std::vector<std::string> pieces;

  void start() override { apply(); }
  void lateUpdate() override { apply(); }
  // Sets the pieces active or not for the view now.
  void apply();
  // Whether a piece covering piece shows in view beside a picture covering picture (rectangles
  // as min, max); margin: how far it may reach into the view and still count as hidden.
  static bool shows(Vec2 pieceMin, Vec2 pieceMax, Vec2 pictureMin, Vec2 pictureMax, Vec2 viewMin, Vec2 viewMax,
                    float margin);
};

void registerRenderTypes();

}  // namespace stage
