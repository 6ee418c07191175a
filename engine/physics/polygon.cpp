#include "engine/physics/polygon.h"

#include <algorithm>
#include <cmath>

namespace stage::polygon {
namespace {

float cross(Vec2 a, Vec2 b) { return a.x * b.y - a.y * b.x; }
float orient(Vec2 a, Vec2 b, Vec2 c) { return cross(b - a, c - a); }

// Collinear when the turn's sine is negligible.
bool straight(Vec2 a, Vec2 b, Vec2 c) {
  const float lab = (b - a).length(), lbc = (c - b).length();
  return std::fabs(cross(b - a, c - b)) <= 1e-5f * lab * lbc;
}

bool onSegment(Vec2 a, Vec2 b, Vec2 p) {
  return std::min(a.x, b.x) <= p.x && p.x <= std::max(a.x, b.x) && std::min(a.y, b.y) <= p.y &&
         p.y <= std::max(a.y, b.y);
}

bool segmentsMeet(Vec2 a, Vec2 b, Vec2 c, Vec2 d) {
  const float o1 = orient(a, b, c), o2 = orient(a, b, d), o3 = orient(c, d, a), o4 = orient(c, d, b);
  if (((o1 > 0 && o2 < 0) || (o1 < 0 && o2 > 0)) && ((o3 > 0 && o4 < 0) || (o3 < 0 && o4 > 0))) return true;
  return (o1 == 0 && onSegment(a, b, c)) || (o2 == 0 && onSegment(a, b, d)) || (o3 == 0 && onSegment(c, d, a)) ||
         (o4 == 0 && onSegment(c, d, b));
}

// Inside or on the edges of the counter-clockwise triangle abc.
bool inTriangle(Vec2 p, Vec2 a, Vec2 b, Vec2 c) {
  return orient(a, b, p) >= 0 && orient(b, c, p) >= 0 && orient(c, a, p) >= 0;
}

}  // namespace

float signedArea2(const std::vector<Vec2>& p) {
  float a = 0;
  for (std::size_t i = 0; i < p.size(); ++i) a += cross(p[i], p[(i + 1) % p.size()]);
  return a;
}

std::vector<Vec2> clean(const std::vector<Vec2>& p, float minDistance) {
  std::vector<Vec2> out;
  for (Vec2 v : p) {
    if (!std::isfinite(v.x) || !std::isfinite(v.y)) continue;
    if (!out.empty() && Vec2::distance(out.back(), v) < minDistance) continue;
    out.push_back(v);
  }
  while (out.size() > 1 && Vec2::distance(out.back(), out.front()) < minDistance) out.pop_back();
  // Removing one straight point can make its neighbour straight: repeat until none is.
  for (bool removed = true; removed && out.size() >= 3;) {
    removed = false;
    for (std::size_t i = 0; i < out.size() && out.size() >= 3; ++i) {
      const std::size_t n = out.size();
      if (straight(out[(i + n - 1) % n], out[i], out[(i + 1) % n])) {
        out.erase(out.begin() + static_cast<std::ptrdiff_t>(i));
        removed = true;
      }
    }
  }
  return out;
}

bool isSimple(const std::vector<Vec2>& p) {
  const std::size_t n = p.size();
  if (n < 3) return false;
  for (std::size_t i = 0; i < n; ++i)
    for (std::size_t j = i + 1; j < n; ++j) {
      if (j == i + 1 || (i == 0 && j == n - 1)) continue;  // neighbours share an end
      if (segmentsMeet(p[i], p[(i + 1) % n], p[j], p[(j + 1) % n])) return false;
    }
  return true;
}

bool isConvex(const std::vector<Vec2>& p) {
  const std::size_t n = p.size();
  if (n < 3) return false;
  int sign = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const float o = orient(p[i], p[(i + 1) % n], p[(i + 2) % n]);
    const int s = o > 0 ? 1 : (o < 0 ? -1 : 0);
    if (s == 0) continue;
    if (sign == 0) sign = s;
    if (s != sign) return false;
  }
  return sign != 0 && isSimple(p);
}

std::vector<Vec2> convexHull(std::vector<Vec2> p) {
  std::sort(p.begin(), p.end(), [](Vec2 a, Vec2 b) { return a.x < b.x || (a.x == b.x && a.y < b.y); });
  p.erase(std::unique(p.begin(), p.end()), p.end());
  if (p.size() < 3) return p;
  std::vector<Vec2> h(2 * p.size());
  std::size_t k = 0;
  for (std::size_t i = 0; i < p.size(); ++i) {
    while (k >= 2 && orient(h[k - 2], h[k - 1], p[i]) <= 0) --k;
    h[k++] = p[i];
  }
  for (std::size_t i = p.size() - 1, t = k + 1; i-- > 0;) {
    while (k >= t && orient(h[k - 2], h[k - 1], p[i]) <= 0) --k;
    h[k++] = p[i];
  }
  h.resize(k - 1);
  return h;
}

std::vector<Triangle> triangulate(const std::vector<Vec2>& outline) {
  std::vector<Vec2> p = outline;
  if (p.size() < 3 || !isSimple(p)) return {};
  if (signedArea2(p) < 0) std::reverse(p.begin(), p.end());
  std::vector<std::size_t> idx(p.size());
  for (std::size_t i = 0; i < idx.size(); ++i) idx[i] = i;
  std::vector<Triangle> out;
  while (idx.size() > 3) {
    bool clipped = false;
    const std::size_t n = idx.size();
    for (std::size_t i = 0; i < n; ++i) {
      const Vec2 a = p[idx[(i + n - 1) % n]], b = p[idx[i]], c = p[idx[(i + 1) % n]];
      if (orient(a, b, c) <= 0) continue;  // a reflex corner is no ear
      bool empty = true;
      for (std::size_t j = 0; j < n && empty; ++j) {
        const std::size_t v = idx[j];
        if (v == idx[(i + n - 1) % n] || v == idx[i] || v == idx[(i + 1) % n]) continue;
        if (inTriangle(p[v], a, b, c)) empty = false;
      }
      if (!empty) continue;
      out.push_back({a, b, c});
      idx.erase(idx.begin() + static_cast<std::ptrdiff_t>(i));
      clipped = true;
      break;
    }
    if (!clipped) return {};
  }
  if (orient(p[idx[0]], p[idx[1]], p[idx[2]]) > 0) out.push_back({p[idx[0]], p[idx[1]], p[idx[2]]});
  return out;
}

std::vector<std::vector<Vec2>> splitConvex(const std::vector<Vec2>& p, int maxVertices) {
  std::vector<std::vector<Vec2>> out;
  const std::size_t step = static_cast<std::size_t>(std::max(3, maxVertices)) - 2;
  for (std::size_t i = 1; i + 1 < p.size(); i += step) {
    std::vector<Vec2> piece{p[0]};
    for (std::size_t j = i; j <= std::min(i + step, p.size() - 1); ++j) piece.push_back(p[j]);
    out.push_back(std::move(piece));
  }
  return out;
}

}  // namespace stage::polygon
