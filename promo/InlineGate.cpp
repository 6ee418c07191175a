#include "promo/InlineGate.h"

#include <charconv>

#include "engine/core/describe.h"
#include "engine/core/log.h"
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

void InlineGateKey::describe(stage::Describe<InlineGateKey>& d) {
  d.field("key", &InlineGateKey::key).field("answer", &InlineGateKey::answer).op("Pressed", &InlineGateKey::Pressed);
}

void InlineGateKey::Pressed() {
  if (!answer) {
    stage::logWarning("Gate key '" + key + "' on '" + object().path() + "': no answer field");
    return;
  }
  const std::string typed = answer->text;
  if (key == "clear") {
    answer->setText("");
  } else if (key == "erase") {
    if (!typed.empty()) answer->setText(typed.substr(0, typed.size() - 1));  // digits only: one byte each
  } else if (key.size() == 1 && key[0] >= '0' && key[0] <= '9') {
    answer->setText(typed + key);  // the field's limit keeps the answer to two digits
  } else {
    stage::logWarning("Gate key '" + key + "' on '" + object().path() + "': not a digit, erase or clear");
  }
}

}  // namespace rhymes
