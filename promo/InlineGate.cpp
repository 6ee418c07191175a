#include "promo/InlineGate.h"

#include <charconv>

#include "engine/core/random.h"
#include "engine/core/scene_object.h"
#include "engine/ui/input_field.h"
#include "engine/ui/text.h"

namespace rhymes {

int InlineGate::open(stage::SceneObject* panel, stage::InputField* answer, stage::Text* question) {
  if (panel) panel->setActive(true);
  if (answer) answer->setText("");
  const int a = stage::random().range(10, 20);
  const int b = stage::random().range(0, 10);
  if (question) question->text = std::to_string(a) + " + " + std::to_string(b) + " =";
  if (answer) answer->activate();
  return a + b;
}

InlineGate::Outcome InlineGate::submit(stage::InputField* answer, int expected) {
  if (!answer) return Outcome::Ignored;
  const std::string typed = answer->text;
  if (typed.size() != 2) return Outcome::Ignored;
  int v = 0;
  auto [p, ec] = std::from_chars(typed.data(), typed.data() + typed.size(), v);
  if (ec != std::errc() || p != typed.data() + typed.size()) return Outcome::Ignored;
  if (v == expected) return Outcome::Right;
  answer->setText("");
  return Outcome::Wrong;
}

}  // namespace rhymes
