// The circle through three points: its signed radius and its centre.
#pragma once

#include "core/float_env.h"

namespace sagitor {

// The radius returned when the three points determine no circle.
inline constexpr Real kNoCircle = -50;

// Distance of (xa, ya) and (xb, yb).
Real PointDistance(Real xa, Real ya, Real xb, Real yb);

// Meeting point of line 1 through A and B with line 2 through C and D, written to x and
// y in every case (parallel lines meet "far away", at the coordinate 1e8).
void LineIntersection(Real ax, Real ay, Real bx, Real by, Real cx, Real cy, Real dx, Real dy,
                      Real& x, Real& y);

// Signed radius of the circle through P1, P2, P3; the centre goes to x0 and y0, which
// are left untouched when no circle is found (radius kNoCircle). The radius is
// negative when P2 lies nearer the origin than the chord P1P3 along the line from the
// origin through P2. Raises EOverflow when a centre coordinate exceeds the double range.
Real CircleFrom3Points(Real x1, Real y1, Real x2, Real y2, Real x3, Real y3, double& x0,
                       double& y0);

}  // namespace sagitor
