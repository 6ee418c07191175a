#pragma once
// Animation clips: keyed curves on an object tree and keyed events, read from JSON assets.
//
// "Animations/wave.clip.json":
//   {"length": 1.5,                 seconds; without it, the last key or event time
//    "loop": true,                  optional; without it the state's "loop" decides
//    "curves": [{"path": "Arm/Hand",            "" is the animator's own object
//                "property": "rotation",
//                "interpolation": "linear",     or "step"; default "linear"
//                "keys": [[0, 0], [0.75, 30], [1.5, 0]]}],
//    "events": [{"time": 1.5, "function": "characterAnimationFinished", "arg": 2}]}
//
// Properties (all local to the target object):
//   position.x position.y position.z   local position
//   rotation                           local rotation, degrees
//   scale.x scale.y                    local scale
//   color.r color.g color.b color.a    the SpriteRenderer's colour
//   opacity                            the SpriteRenderer's colour alpha
//   sprite                             stepped; key values are sprite asset paths (null: none)
//   active                             stepped bool: the target's own active flag
//   rendererEnabled                    stepped bool: the target's first Renderer
// Key times must not decrease; before the first key the first value holds, after the last
// key the last. An event's "arg" is optional: a bool, integer, number or string.
//
// Problems in one curve or event are one error line "Animation clip 'file': curves[1]: ..."
// and that entry is left out; the rest of the clip loads.
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/value.h"

namespace stage {

struct Sprite;

enum class CurveProperty {
  PositionX,
  PositionY,
  PositionZ,
  Rotation,
  ScaleX,
  ScaleY,
  ColorR,
  ColorG,
  ColorB,
  ColorA,
  Opacity,
  Sprite,
  Active,
  RendererEnabled,
};

// The property's name in clip files.
const char* curvePropertyName(CurveProperty p);
// True for the properties whose keys are always stepped (sprite, active, rendererEnabled).
bool isSteppedProperty(CurveProperty p);

struct CurveKey {
  float time = 0;
  float value = 0;  // numbers as they are, bools as 0 or 1, sprites as an index into sprites
};

struct AnimationCurve {
  std::string path;  // "" for the animator's own object
  CurveProperty property = CurveProperty::PositionX;
  bool stepped = false;
  std::vector<CurveKey> keys;                    // never empty, times non-decreasing
  std::vector<std::shared_ptr<Sprite>> sprites;  // sprite curves: the keys' sprites (null for none)

  // The value at time t (clip seconds): linear between keys unless stepped.
  float sample(float t) const;
};

struct AnimationEvent {
  float time = 0;
  std::string function;
  Value arg;
};

class AnimationClip {
 public:
  std::string path;  // as referenced, relative to the assets folder
  float length = 0;
  std::optional<bool> loop;
  std::vector<AnimationCurve> curves;
  std::vector<AnimationEvent> events;  // in time order (file order among equal times)

  // Reads a clip; nullptr with error set when the text is not a JSON object. Problems in
  // single entries are logged (one line each) and the entries left out.
  static std::shared_ptr<AnimationClip> parse(const std::string& path, std::string_view text, std::string& error);
  static std::shared_ptr<AnimationClip> load(const std::string& path, const std::filesystem::path& file,
                                             std::string& error);

  // True the first time it is asked for a function: an event nobody receives warns once.
  bool firstMissingReceiver(const std::string& function) const;

 private:
  mutable std::set<std::string> warned_;
};

}  // namespace stage
