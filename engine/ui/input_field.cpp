#include "engine/ui/input_field.h"

#include "engine/core/describe.h"
#include "engine/ui/text.h"
#include "engine/ui/ui_system.h"

namespace stage {
namespace {

std::size_t nextCodepoint(const std::string& s, std::size_t i) {
  ++i;
  while (i < s.size() && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) ++i;
  return i;
}

}  // namespace

void InputField::describe(Describe<InputField>& d) {
  d.inherit<Selectable>()
      .field("text", &InputField::text)
      .field("textComponent", &InputField::textComponent)
      .field("placeholder", &InputField::placeholder)
      .field("characterLimit", &InputField::characterLimit)
      .field("contentType", &InputField::contentType,
             {{"Standard", ContentType::Standard}, {"IntegerNumber", ContentType::IntegerNumber}})
      .state([](const InputField& f, Json& j) {
        j["text"] = f.text;
        j["focused"] = f.isFocused();
      });
}

std::string InputField::accept(const std::string& value) const {
  std::string out;
  int count = 0;
  for (std::size_t i = 0; i < value.size();) {
    const std::size_t j = nextCodepoint(value, i);
    const std::string ch = value.substr(i, j - i);
    i = j;
    const auto first = static_cast<unsigned char>(ch[0]);
    if (first < 0x20 || first == 0x7F) continue;  // control characters are never text
    if (contentType == ContentType::IntegerNumber) {
      const bool digit = first >= '0' && first <= '9';
      const bool sign = first == '-' && out.empty();
      if (ch.size() != 1 || !(digit || sign)) continue;
    }
    if (characterLimit > 0 && count >= characterLimit) break;
    out += ch;
    ++count;
  }
  return out;
}

void InputField::show() {
  if (Text* t = textComponent.get()) t->text = text;
  if (Text* p = placeholder.get()) p->setEnabled(text.empty());
}

void InputField::changed() {
  show();
  onValueChanged.invoke("InputField '" + object().path() + "' onValueChanged", text);
}

void InputField::setText(const std::string& value) {
  std::string accepted = accept(value);
  if (accepted == text) {
    show();
    return;
  }
  text = std::move(accepted);
  changed();
}

void InputField::applyTyping(const std::string& typed, bool backspace, bool submit) {
  std::string value = typed.empty() ? text : accept(text + typed);
  if (backspace && !value.empty()) {
    std::size_t last = value.size() - 1;
    while (last > 0 && (static_cast<unsigned char>(value[last]) & 0xC0) == 0x80) --last;
    value.erase(last);
  }
  if (value != text) {
    text = std::move(value);
    changed();
  }
  if (submit) deactivate();
}

bool InputField::isFocused() const {
  const UiSystem* s = world().system<UiSystem>();
  return s && s->focused() == this;
}

void InputField::activate() {
  if (isInteractable()) ui(world()).setFocus(this);
}

void InputField::deactivate() {
  if (isFocused()) ui(world()).setFocus(nullptr);
}

void InputField::onEnable() { show(); }

void InputField::onDisable() {
  Selectable::onDisable();
  // No onEndEdit: at a scene change or the world's end its listeners may be gone already.
  if (auto* s = world().system<UiSystem>()) s->dropFocus(this);
}

void InputField::pointerClick() { activate(); }

}  // namespace stage
