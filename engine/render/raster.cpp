#include "engine/render/raster.h"

#include <algorithm>
#include <cmath>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace stage::raster {
namespace {

constexpr std::uint32_t kLanes = 0x00FF00FFu;

// a + (b - a) * f / 256 in each byte; f 0..256. The SSE2 blend gives the same bytes.
[[maybe_unused]] inline std::uint32_t lerp(std::uint32_t a, std::uint32_t b, std::uint32_t f) {
  const std::uint32_t g = 256 - f;
  const std::uint32_t rb = (((a & kLanes) * g + (b & kLanes) * f) >> 8) & kLanes;
  const std::uint32_t ag = ((((a >> 8) & kLanes) * g + ((b >> 8) & kLanes) * f) >> 8) & kLanes;
  return rb | (ag << 8);
}

// The four texels around a sample blended by its place between them (wx across, wy down; each
// 0..255 of 256): lerp(lerp(p00, p01, wx), lerp(p10, p11, wx), wy), two texels at a time.
inline std::uint32_t bilinear(std::uint32_t p00, std::uint32_t p01, std::uint32_t p10, std::uint32_t p11, std::uint32_t wx,
                              std::uint32_t wy) {
#ifdef __SSE2__
  const __m128i zero = _mm_setzero_si128();
  // 16-bit lanes: the top texel's bytes, then the bottom one's. No lane overflows: at most
  // 255 * 256.
  const __m128i left = _mm_unpacklo_epi8(_mm_unpacklo_epi32(_mm_cvtsi32_si128(static_cast<int>(p00)),
                                                            _mm_cvtsi32_si128(static_cast<int>(p10))), zero);
  const __m128i right = _mm_unpacklo_epi8(_mm_unpacklo_epi32(_mm_cvtsi32_si128(static_cast<int>(p01)),
                                                             _mm_cvtsi32_si128(static_cast<int>(p11))), zero);
  const __m128i across = _mm_srli_epi16(
      _mm_add_epi16(_mm_mullo_epi16(left, _mm_set1_epi16(static_cast<short>(256 - wx))),
                    _mm_mullo_epi16(right, _mm_set1_epi16(static_cast<short>(wx)))),
      8);
  const __m128i down = _mm_srli_epi16(
      _mm_add_epi16(_mm_mullo_epi16(across, _mm_set1_epi16(static_cast<short>(256 - wy))),
                    _mm_mullo_epi16(_mm_srli_si128(across, 8), _mm_set1_epi16(static_cast<short>(wy)))),
      8);
  return static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(down, down)));
#else
  return lerp(lerp(p00, p01, wx), lerp(p10, p11, wx), wy);
#endif
}

// Each byte times f / 256; f 0..256.
inline std::uint32_t scale(std::uint32_t p, std::uint32_t f) {
  return (((p & kLanes) * f >> 8) & kLanes) | ((((p >> 8) & kLanes) * f >> 8) & kLanes) << 8;
}

// Where lo <= k * x + c <= hi, intersected into [from, to].
inline void narrow(double k, double c, double lo, double hi, double& from, double& to) {
  if (std::fabs(k) < 1e-12) {
    if (c < lo || c > hi) to = from - 1;
    return;
  }
  double x1 = (lo - c) / k, x2 = (hi - c) / k;
  if (x1 > x2) std::swap(x1, x2);
  from = std::max(from, x1);
  to = std::min(to, x2);
}

}  // namespace

std::vector<std::uint32_t> premultiply(const std::vector<std::uint8_t>& rgba, Layout layout) {
  std::vector<std::uint32_t> out(rgba.size() / 4);
  for (std::size_t i = 0; i < out.size(); ++i) {
    const std::uint32_t a = rgba[i * 4 + 3];
    auto pm = [a](std::uint32_t c) { return (c * a + 127) / 255; };
    out[i] = pm(rgba[i * 4]) << (8 * layout.r) | pm(rgba[i * 4 + 1]) << (8 * layout.g) |
             pm(rgba[i * 4 + 2]) << (8 * layout.b) | a << (8 * layout.a);
  }
  return out;
}

bool parallelogram(const Vec2 p[4], const Vec2 t[4]) {
  const double e1x = p[1].x - p[0].x, e1y = p[1].y - p[0].y, e2x = p[3].x - p[0].x, e2y = p[3].y - p[0].y;
  const double d1x = t[1].x - t[0].x, d1y = t[1].y - t[0].y, d2x = t[3].x - t[0].x, d2y = t[3].y - t[0].y;
  // The fourth corner where a parallelogram has it, on screen and in the texture.
  const double tol = 0.01;
  return !(std::fabs(p[0].x + e1x + e2x - p[2].x) > tol || std::fabs(p[0].y + e1y + e2y - p[2].y) > tol ||
           std::fabs(t[0].x + d1x + d2x - t[2].x) > tol || std::fabs(t[0].y + d1y + d2y - t[2].y) > tol);
}

bool drawQuad(const Target& target, const Source& source, const Vec2 p[4], const Vec2 t[4], Color tint,
              Layout layout) {
  if (source.x1 <= source.x0 || source.y1 <= source.y0 || !source.texels || !target.pixels) return false;
  if (!parallelogram(p, t)) return false;
  const double e1x = p[1].x - p[0].x, e1y = p[1].y - p[0].y, e2x = p[3].x - p[0].x, e2y = p[3].y - p[0].y;
  const double d1x = t[1].x - t[0].x, d1y = t[1].y - t[0].y, d2x = t[3].x - t[0].x, d2y = t[3].y - t[0].y;
  const double det = e1x * e2y - e2x * e1y;
  if (std::fabs(det) < 1e-9) return true;  // no area: nothing to draw
  // (a, b): where a point lies along the sides, 0..1 inside.
  const double ax = e2y / det, ay = -e2x / det, bx = -e1y / det, by = e1x / det;
  // The sides' distances apart in pixels: a times ha is the distance from the side a = 0.
  const double ha = std::fabs(det) / std::hypot(e2x, e2y), hb = std::fabs(det) / std::hypot(e1x, e1y);
  // Texel coordinates per pixel step.
  const double mxx = d1x * ax + d2x * bx, mxy = d1x * ay + d2x * by;
  const double myx = d1y * ax + d2y * bx, myy = d1y * ay + d2y * by;

  const float x0 = std::min({p[0].x, p[1].x, p[2].x, p[3].x}), x1 = std::max({p[0].x, p[1].x, p[2].x, p[3].x});
  const float y0 = std::min({p[0].y, p[1].y, p[2].y, p[3].y}), y1 = std::max({p[0].y, p[1].y, p[2].y, p[3].y});
  const int rowFrom = std::max(target.clipY0, static_cast<int>(std::floor(y0)) - 1);
  const int rowTo = std::min(target.clipY1, static_cast<int>(std::ceil(y1)) + 1);
  const int colFrom = std::max(target.clipX0, static_cast<int>(std::floor(x0)) - 1);
  const int colTo = std::min(target.clipX1, static_cast<int>(std::ceil(x1)) + 1);
  if (rowFrom >= rowTo || colFrom >= colTo) return true;

  // The tint premultiplied, per byte, 0..256.
  std::uint32_t mul[4];
  const float ta = clamp01(tint.a);
  auto lane = [](float v) { return static_cast<std::uint32_t>(std::lround(clamp01(v) * 256.0f)); };
  mul[layout.r] = lane(tint.r * ta);
  mul[layout.g] = lane(tint.g * ta);
  mul[layout.b] = lane(tint.b * ta);
  mul[layout.a] = lane(ta);
  const bool tinted = mul[0] != 256 || mul[1] != 256 || mul[2] != 256 || mul[3] != 256;
  const int alphaShift = 8 * layout.a;
  const double padA = 0.5 / ha, padB = 0.5 / hb;  // half a pixel past each side: the soft edge

  for (int y = rowFrom; y < rowTo; ++y) {
    const double yc = y + 0.5 - p[0].y;
    // Columns whose centres lie within half a pixel of the parallelogram.
    double from = colFrom + 0.5, to = colTo - 0.5;
    narrow(ax, ay * yc - ax * p[0].x, -padA, 1 + padA, from, to);
    narrow(bx, by * yc - bx * p[0].x, -padB, 1 + padB, from, to);
    if (from > to) continue;
    const int xs = static_cast<int>(std::ceil(from - 0.5)), xe = static_cast<int>(std::floor(to - 0.5));
    if (xs > xe) continue;
    const double xc = xs + 0.5 - p[0].x;
    double a = ax * xc + ay * yc, b = bx * xc + by * yc;
    // Sampling positions in 16.16 fixed point, half a texel back: texel centres.
    const double sx = t[0].x + mxx * xc + mxy * yc - 0.5, sy = t[0].y + myx * xc + myy * yc - 0.5;
    auto fixed = [](double v) { return static_cast<std::int32_t>(std::lround(v * 65536.0)); };
    std::int32_t fx = fixed(sx), fy = fixed(sy);
    const std::int32_t dfx = fixed(mxx), dfy = fixed(myx);
    std::uint32_t* row = target.pixels + static_cast<std::ptrdiff_t>(y) * target.stride;
    for (int x = xs; x <= xe; ++x, a += ax, b += bx, fx += dfx, fy += dfy) {
      const int ix = fx >> 16, iy = fy >> 16;
      const int cx0 = std::clamp(ix, source.x0, source.x1 - 1), cx1 = std::clamp(ix + 1, source.x0, source.x1 - 1);
      const int cy0 = std::clamp(iy, source.y0, source.y1 - 1), cy1 = std::clamp(iy + 1, source.y0, source.y1 - 1);
      const std::uint32_t* r0 = source.texels + static_cast<std::ptrdiff_t>(cy0) * source.stride;
      const std::uint32_t* r1 = source.texels + static_cast<std::ptrdiff_t>(cy1) * source.stride;
      const std::uint32_t p00 = r0[cx0], p01 = r0[cx1], p10 = r1[cx0], p11 = r1[cx1];
      if ((p00 | p01 | p10 | p11) == 0) continue;
      const std::uint32_t wx = static_cast<std::uint32_t>(fx >> 8) & 0xFF, wy = static_cast<std::uint32_t>(fy >> 8) & 0xFF;
      std::uint32_t s = bilinear(p00, p01, p10, p11, wx, wy);
      // Coverage at the edges: the pixel's distance inside each pair of sides.
      const double ea = std::min(a, 1 - a) * ha + 0.5, eb = std::min(b, 1 - b) * hb + 0.5;
      if (ea < 1 || eb < 1) {
        const double cover = std::clamp(ea, 0.0, 1.0) * std::clamp(eb, 0.0, 1.0);
        s = scale(s, static_cast<std::uint32_t>(cover * 256.0));
      }
      if (tinted) {
        s = ((s & 0xFFu) * mul[0] >> 8) | (((s >> 8) & 0xFFu) * mul[1] >> 8) << 8 |
            (((s >> 16) & 0xFFu) * mul[2] >> 8) << 16 | ((s >> 24) * mul[3] >> 8) << 24;
      }
      const std::uint32_t sa = (s >> alphaShift) & 0xFF;
      if (sa == 0) continue;
      if (sa == 255) {
        row[x] = s;
        continue;
      }
      row[x] = s + scale(row[x], 256 - sa - (sa >> 7));
    }
  }
  return true;
}

}  // namespace stage::raster
