#pragma once
// Pixel checks for drawing tests: colours within a tolerance, and the box around them.
#include <algorithm>
#include <climits>
#include <cmath>

#include "engine/core/math.h"
#include "engine/render/texture.h"

namespace stage_test {

inline bool nearColor(stage::Color a, stage::Color b, float tolerance) {
  return std::fabs(a.r - b.r) <= tolerance && std::fabs(a.g - b.g) <= tolerance && std::fabs(a.b - b.b) <= tolerance &&
         std::fabs(a.a - b.a) <= tolerance;
}

// The pixels close to a colour: how many, and the box around them (inclusive, rows from the top).
struct PixelBox {
  int x0 = 1 << 30, y0 = 1 << 30, x1 = -1, y1 = -1, count = 0;
  int width() const { return x1 - x0 + 1; }
  int height() const { return y1 - y0 + 1; }
};

// Only columns fromX <= x < toX are looked at.
inline PixelBox boxOf(const stage::Texture& t, stage::Color c, float tolerance, int fromX = 0, int toX = INT_MAX) {
  PixelBox b;
  for (int y = 0; y < t.height(); ++y)
    for (int x = std::max(fromX, 0); x < std::min(toX, t.width()); ++x)
      if (nearColor(t.pixel(x, y), c, tolerance)) {
        b.x0 = std::min(b.x0, x);
        b.y0 = std::min(b.y0, y);
        b.x1 = std::max(b.x1, x);
        b.y1 = std::max(b.y1, y);
        ++b.count;
      }
  return b;
}

}  // namespace stage_test
