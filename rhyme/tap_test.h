#pragma once
// The tap test shared by tappable components: in a frame where touch 0 ends (not cancelled),
// its screen point becomes a world point and a 2D point query finds the collider under it.
#include <string_view>

namespace stage {
class Camera;
class Component;
class SceneObject;
}  // namespace stage

namespace rhymes {

// The object of the front-most collider under touch 0 as it ends in this frame, or nullptr.
// camera: the camera for the conversion (nullptr: the main camera).
stage::SceneObject* tappedObject(stage::Camera* camera = nullptr);

// True when this frame's tap hit an object named `name`.
bool tapHits(std::string_view name, stage::Camera* camera = nullptr);

// The shared sound rules on a component's own audio source: play unless playing, stop if playing.
void playOwnAudio(stage::Component& c);
void stopOwnAudio(stage::Component& c);

}  // namespace rhymes
