#include "engine/ui/gui.h"

#include "engine/core/world.h"
#include "engine/ui/ui_system.h"

namespace stage::gui {

GuiStyle labelStyle() {
  GuiStyle s;
  s.font = Font::fallback();
  s.fontSize = 14;
  s.wordWrap = true;
  return s;
}

void label(Rect r, const std::string& text, const GuiStyle& style) {
  if (World* w = World::current()) ui(*w).addLabel(r, text, style);
}

void label(Rect r, const std::string& text) { label(r, text, labelStyle()); }

int screenWidth() {
  const World* w = World::current();
  return w ? static_cast<int>(w->screenSize().x) : 0;
}

int screenHeight() {
  const World* w = World::current();
  return w ? static_cast<int>(w->screenSize().y) : 0;
}

}  // namespace stage::gui
