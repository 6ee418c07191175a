#pragma once
// A textured parallelogram (a turned, scaled or sheared sprite) drawn straight into 32-bit
// pixels: bilinear sampling, soft edges, premultiplied blending. The software drawing path uses
// it for quads that are not axis-aligned.
#include <cstdint>
#include <vector>

#include "engine/core/math.h"

namespace stage::raster {

// Which byte of a 32-bit pixel holds each channel (0 = lowest); alpha may be a padding byte.
struct Layout {
  int r = 2, g = 1, b = 0, a = 3;
  bool operator==(const Layout&) const = default;
};

// Pixels to draw into, rows `stride` pixels apart; only [clipX0, clipX1) x [clipY0, clipY1) is
// written.
struct Target {
  std::uint32_t* pixels = nullptr;
  int stride = 0;
  int clipX0 = 0, clipY0 = 0, clipX1 = 0, clipY1 = 0;
};

// Premultiplied texels in a target's layout; only [x0, x1) x [y0, y1) is read, outside reads
// as clear (an atlas's neighbours never bleed in).
struct Source {
  const std::uint32_t* texels = nullptr;
  int stride = 0;
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

// RGBA8 pixels (rows top to bottom) premultiplied into the layout.
std::vector<std::uint32_t> premultiply(const std::vector<std::uint8_t>& rgba, Layout layout);

// Whether the corners are a parallelogram with matching texel coordinates: what drawQuad draws.
bool parallelogram(const Vec2 p[4], const Vec2 t[4]);

// The four corners in drawing pixels and the texel coordinates at each (texel i spans
// [i, i + 1)), in quad order: p[1] - p[0] and p[3] - p[0] are the sides. False, drawing
// nothing, when the corners are not a parallelogram with matching texel coordinates.
bool drawQuad(const Target& target, const Source& source, const Vec2 p[4], const Vec2 t[4], Color tint,
              Layout layout);

}  // namespace stage::raster
