#pragma once
// The small sum question in front of a promotion's store page: "a + b =" with a two-digit
// answer typed into a field, on the gate's own keypad (a child's device has no keyboard).
#include <string>

#include "engine/core/component.h"
#include "engine/core/object.h"

namespace stage {
class SceneObject;
class InputField;
class Text;
}  // namespace stage

namespace rhymes {

struct InlineGate {
  enum class Outcome { Ignored, Wrong, Right };
  // Shows the panel, clears the field, draws a from 10..19 and b from 0..9; returns a + b.
  static int open(stage::SceneObject* panel, stage::InputField* answer, stage::Text* question);
  // Exactly two characters that parse as the expected number: Right; two that do not match:
  // Wrong (the field is cleared); anything else: Ignored.
  static Outcome submit(stage::InputField* answer, int expected);
};

// One key of the gate's keypad: a digit types itself into the answer field (up to the field's
// limit), "erase" takes the last character back, "clear" empties the field.
class InlineGateKey : public stage::Component {
 public:
  static void describe(stage::Describe<InlineGateKey>& d);

  std::string key;
  stage::Ref<stage::InputField> answer;

  void Pressed();
};

}  // namespace rhymes
