// The circle through three points: its signed radius and its centre.
#pragma once

#include <optional>

#include "core/float_env.h"

namespace sagitor {

// A circle through three points: its signed radius and its centre, rounded to doubles.
struct ThreePointCircle {
  Real radius = 0;
  double x0 = 0;
  double y0 = 0;
};

// Distance of (xa, ya) and (xb, yb).
Real PointDistance(Real xa, Real ya, Real xb, Real yb);

// Meeting point of line 1 through A and B with line 2 through C and D, written to x and
// y in every case (parallel lines meet "far away", at the coordinate 1e8).
void LineIntersection(Real ax, Real ay, Real bx, Real by, Real cx, Real cy, Real dx, Real dy,
                      Real& x, Real& y);

// The circle through P1, P2, P3, or nullopt when the points give none: all three on one
// horizontal line, or perpendicular bisectors of P1P2 and P2P3 exactly parallel (the
// points on one line, or P1 = P3). The radius is negative when P2 lies nearer the origin
// than the chord P1P3 along the line from the origin through P2. Raises EOverflow when a
// centre coordinate exceeds the double range.
std::optional<ThreePointCircle> CircleFrom3Points(Real x1, Real y1, Real x2, Real y2, Real x3,
                                                  Real y3);

}  // namespace sagitor
