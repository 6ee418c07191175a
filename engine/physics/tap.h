#pragma once
// The tap test shared by tappable components: in a frame where touch 0 ends (not cancelled),
// its screen point becomes a world point and a 2D point query finds the collider under it.
#include <string_view>

namespace stage {

class Camera;
class SceneObject;

// The object of the front-most collider under touch 0 as it ends in this frame, or nullptr
// (always nullptr while Input::worldTapsBlocked: an overlay covers the world).
// camera: the camera for the conversion (nullptr: the main camera). The pointer is valid
// until the end of the frame (objects are deleted there at the earliest).
SceneObject* tappedObject(Camera* camera = nullptr);

// True when this frame's tap hit an object named `name`.
bool tapHits(std::string_view name, Camera* camera = nullptr);

}  // namespace stage
