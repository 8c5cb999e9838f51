// The searches behind the reference circles other than least squares, on points in
// extended precision moved so that the least-squares centre is the origin. Each search
// ends at a centre whose contact points prove it: the circle's defining points, not a
// step size or an iteration count, decide when it stops. The minimum zone's is in
// minimum_zone_search.cpp, the others in reference_circle_search.cpp; used by
// reference_circle.cpp only.
#pragma once

#include <cmath>
#include <cstddef>
#include <limits>
#include <utility>
#include <vector>

#include "core/float_env.h"

namespace sagitor::reference_search {

struct Point {
  Real x = 0, y = 0;
};

inline Point operator-(Point a, Point b) { return {a.x - b.x, a.y - b.y}; }
inline Point operator+(Point a, Point b) { return {a.x + b.x, a.y + b.y}; }
inline Real Dot(Point a, Point b) { return a.x * b.x + a.y * b.y; }
inline Real Cross(Point a, Point b) { return a.x * b.y - a.y * b.x; }
inline Real Norm2(Point a) { return Dot(a, a); }
inline Real Norm(Point a) { return std::sqrt(Norm2(a)); }

inline constexpr Real kInfinity = std::numeric_limits<Real>::infinity();

// The direction of v as an angle in [0, 2 pi).
Real Angle(Point v);

// The counter-clockwise turn from angle `from` to angle `to`, in [0, 2 pi).
Real Turn(Real from, Real to);

// Directions of some points seen from a centre, in counter-clockwise order, each place
// once (the first of the points there), with the widest gap between neighbours: it runs
// from around[gap] to the point after it.
struct Around {
  std::vector<std::pair<Real, std::size_t>> points;  // angle, index
  std::size_t gap = 0;
  Real widest = 2 * kPi;
};

Around Directions(const std::vector<Point>& points, const std::vector<std::size_t>& which,
                  Point centre);

// How far a distance may miss another and still count as equal, relative to the size of
// the circle: 2^-50, eight units in the last place of a double. Finer differences are
// below what the points' own coordinates resolve; the results give the true extremes
// of the distances from the centre found, so this bounds how far a zone or a circle
// can be from the optimum, never whether it holds the points.
inline constexpr Real kTie = 0x1p-50L;

// A centre and the indices of the points that fix it: on the outer circle (the
// circumscribed circle, the outer circle of the zone) and on the inner one (the
// inscribed circle, the inner circle of the zone).
struct Found {
  Point centre;
  std::vector<std::size_t> outer, inner;
};

// The centre of the circle through a, b and c, or false for points on one line.
bool Circumcentre(Point a, Point b, Point c, Point& centre);

// The smallest circle holding all points: randomised incremental construction (each
// point outside the circle so far lies on the next one) in a fixed pseudo-random order.
// The points must not be empty.
Found SmallestEnclosing(const std::vector<Point>& points);

// The largest circle with no point inside whose centre the points surround: a walk up
// the distance to the nearest point, from the origin along the edges of the nearest-
// point diagram, to a vertex inside the triangle of its three nearest points, and on to
// any higher such vertex next to it. `scale` is the size of the circle the points lie
// on. Raises ENoCircle when the walk leaves the points (they do not surround the origin).
Found LargestInscribed(const std::vector<Point>& points, Real scale);

// The narrowest zone between two concentric circles holding the points: a basis of a
// few points, whose own narrowest zone is found among every centre they fix, takes in the
// point farthest outside that zone and is cut back to the points that fix the new one,
// until the zone holds all the points. No zone of all the points is narrower than the
// zone of some of them, so that one is the narrowest of all (of those with a centre).
// At least four points, three of them different and not on a line; `scale` as above.
// Raises ENoCircle should the exchange not end (it ends on every input tried).
Found NarrowestZone(const std::vector<Point>& points, Real scale);

}  // namespace sagitor::reference_search
