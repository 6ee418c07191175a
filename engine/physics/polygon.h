#pragma once
// Plane polygon helpers for building collision shapes from outlines.
#include <array>
#include <vector>

#include "engine/core/math.h"

namespace stage::polygon {

using Triangle = std::array<Vec2, 3>;

// Twice the signed area: positive for a counter-clockwise outline.
float signedArea2(const std::vector<Vec2>& p);
// Drops points within minDistance of the previous kept point (the last also against the
// first) and points on a straight line between their neighbours.
std::vector<Vec2> clean(const std::vector<Vec2>& p, float minDistance);
// True if no two edges that do not share an end cross or touch.
bool isSimple(const std::vector<Vec2>& p);
// True for a convex outline of either winding (after clean).
bool isConvex(const std::vector<Vec2>& p);
// Counter-clockwise convex hull, without collinear points.
std::vector<Vec2> convexHull(std::vector<Vec2> p);
// Counter-clockwise triangles covering a simple outline of either winding; empty on failure.
std::vector<Triangle> triangulate(const std::vector<Vec2>& p);
// Splits a counter-clockwise convex outline into fans of at most maxVertices points.
std::vector<std::vector<Vec2>> splitConvex(const std::vector<Vec2>& p, int maxVertices);

}  // namespace stage::polygon
