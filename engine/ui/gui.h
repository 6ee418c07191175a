#pragma once
// The GUI pass: labels asked for from components' onGUI(), drawn over everything that frame.
// Rectangles are screen pixels with the origin at the TOP-left.
#include <memory>
#include <string>

#include "engine/core/math.h"
#include "engine/render/font.h"

namespace stage {

struct GuiStyle {
  std::shared_ptr<Font> font;  // nullptr: the skin's font (the fallback font)
  int fontSize = 0;            // pixels; 0: 14
  TextAnchor alignment = TextAnchor::UpperLeft;
  Color textColor = Color::white();
  bool wordWrap = false;
};

namespace gui {

// The skin's label style: the fallback font at 14 px, upper left, white, wrapping words.
GuiStyle labelStyle();
// A label in r (rich text tags apply). Calls outside onGUI() are dropped before the next GUI pass.
void label(Rect r, const std::string& text, const GuiStyle& style);
void label(Rect r, const std::string& text);
// The current world's screen, in pixels.
int screenWidth();
int screenHeight();

}  // namespace gui
}  // namespace stage
