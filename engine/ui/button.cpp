#include "engine/ui/button.h"

#include "engine/core/describe.h"
#include "engine/ui/graphic.h"

namespace stage {

// ---- Selectable ----

void Selectable::describe(Describe<Selectable>& d) {
  d.field("interactable", &Selectable::interactable)
      .field("targetGraphic", &Selectable::targetGraphic)
      .field("normalColor", &Selectable::normalColor)
      .field("pressedColor", &Selectable::pressedColor)
      .field("disabledColor", &Selectable::disabledColor);
}

bool Selectable::isInteractable() const { return interactable && isActiveAndEnabled() && !object().destroyed(); }

Graphic* Selectable::tintTarget() const {
  if (Graphic* g = targetGraphic.get()) return g;
  return getComponent<Graphic>();
}

void Selectable::updateTint() {
  Graphic* g = tintTarget();
  if (!g) return;
  if (!interactable) g->setTint(disabledColor);
  else if (pressed_ && pointerOver_) g->setTint(pressedColor);
  else g->setTint(normalColor);
}

void Selectable::onDisable() {
  pressed_ = pointerOver_ = false;
  if (Graphic* g = tintTarget()) g->setTint(Color::white());
}

// ---- Button ----

void Button::describe(Describe<Button>& d) {
  d.inherit<Selectable>().field("onClick", &Button::onClick).state([](const Button& b, Json& j) {
    j["clicks"] = b.clickCount();
    j["pressed"] = b.isPressed();
  });
}

void Button::click() {
  ++clicks_;
  // A copy: an operation may change the bindings.
  const std::vector<OpBinding> bindings = onClick;
  for (const OpBinding& b : bindings) {
    try {
      b.invoke();
    } catch (const std::exception& e) {
      logException("Button '" + object().path() + "' onClick '" + b.op + "'", e);
    }
  }
  listeners_.invoke("Button '" + object().path() + "' click listener");
}

void Button::pointerClick() {
  if (isInteractable()) click();
}

}  // namespace stage
