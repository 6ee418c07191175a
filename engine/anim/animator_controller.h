#pragma once
// Animator controllers: parameters, states with clips, and the transitions between them,
// read from JSON assets.
//
// "Animations/character.controller.json":
//   {"parameters": [{"name": "characterTapped", "type": "bool", "default": false}],
//                                  types: "bool", "int", "float", "trigger" (default 0/false)
//    "defaultState": "Idle",       without it, the first state
//    "states": [{"name": "Idle", "clip": "Animations/idle.clip.json", "speed": 1, "loop": true},
//               {"name": "Tap", "clip": "Animations/tap.clip.json"}],
//                                  "clip" may be left out or null (an empty state of one second);
//                                  "speed" defaults to 1 (negative plays backwards), "loop" to false
//                                  (a clip's own "loop" wins)
//    "transitions": [{"from": "Idle", "to": "Tap",        "from" may be "any"
//                     "conditions": [{"parameter": "characterTapped", "mode": "true"}]},
//                    {"from": "Tap", "to": "Idle", "exitTime": 1}]}
//
// Condition modes: bool "true" (the default) or "false"; trigger "true" (the default; a
// transition that fires resets the triggers it names); int "greater", "less", "equals",
// "notEquals" with an integer "value"; float "greater" or "less" with a "value".
// A transition fires when all its conditions hold and, with "exitTime", once the state has
// played that much of its clip (normalised; counted from the end when playing backwards).
// "canTransitionToSelf" (default false) lets a transition restart the state it leaves.
//
// Problems in one entry are one error line "Animator controller 'file': transitions[2]: ..."
// and that entry is left out (a state whose clip fails to load is kept, empty); the rest loads.
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace stage {

class AnimationClip;

enum class ParameterType { Bool, Int, Float, Trigger };

const char* parameterTypeName(ParameterType t);

struct AnimatorParameter {
  std::string name;
  ParameterType type = ParameterType::Bool;
  bool defaultBool = false;
  int defaultInt = 0;
  float defaultFloat = 0;
};

enum class ConditionMode { True, False, Greater, Less, Equals, NotEquals };

struct AnimatorCondition {
  int parameter = 0;  // index into AnimatorController::parameters
  ConditionMode mode = ConditionMode::True;
  double value = 0;
};

struct AnimatorState {
  std::string name;
  std::shared_ptr<AnimationClip> clip;  // null: an empty state
  std::string clipPath;
  float speed = 1;
  bool loop = false;  // the clip's own "loop" wins

  // Seconds of one pass: the clip's length, or 1 for an empty state.
  float length() const;
  bool loops() const;
};

struct AnimatorTransition {
  int from = -1;  // state index; -1 is "any"
  int to = 0;
  std::vector<AnimatorCondition> conditions;
  std::optional<float> exitTime;
  bool canTransitionToSelf = false;
};

class AnimatorController {
 public:
  std::string path;  // as referenced, relative to the assets folder
  std::vector<AnimatorParameter> parameters;
  std::vector<AnimatorState> states;
  std::vector<AnimatorTransition> transitions;  // file order
  int defaultState = 0;                         // meaningless without states

  // -1 when there is none of that name.
  int findState(std::string_view name) const;
  int findParameter(std::string_view name) const;

  // Reads a controller; clips are loaded through Assets. nullptr with error set when the
  // text is not a JSON object; problems in single entries are logged and the entries left out.
  static std::shared_ptr<AnimatorController> parse(const std::string& path, std::string_view text,
                                                   std::string& error);
  static std::shared_ptr<AnimatorController> load(const std::string& path, const std::filesystem::path& file,
                                                  std::string& error);
};

}  // namespace stage
