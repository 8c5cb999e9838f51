// The smallest enclosing and the largest inscribed circle, and the directions of points
// that all searches use. Distances are compared as squares where only their order
// matters and taken as square roots where they are compared with a radius; every step is
// in extended precision. Ties between equal distances are broken by the points' order,
// and the one pseudo-random order is fixed, so the same points always give the same
// circle.
#include "core/reference_circle_search.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <optional>
#include <utility>

#include "core/errors.h"

namespace sagitor::reference_search {

namespace {

constexpr std::size_t kNone = static_cast<std::size_t>(-1);

// ---- Smallest enclosing circle ----

struct Disc {
  Point centre;
  Real radius2 = 0;
  std::array<std::size_t, 3> rim{};
  std::size_t rimCount = 0;
};

bool Holds(const Disc& d, Point p) { return Norm2(p - d.centre) <= d.radius2 * (1 + 2 * kTie); }

Disc OnePoint(const std::vector<Point>& p, std::size_t i) { return {p[i], 0, {i, 0, 0}, 1}; }

Disc TwoPoints(const std::vector<Point>& p, std::size_t i, std::size_t j) {
  const Point c{(p[i].x + p[j].x) / 2, (p[i].y + p[j].y) / 2};
  return {c, std::max(Norm2(p[i] - c), Norm2(p[j] - c)), {i, j, 0}, 2};
}

Disc ThreePoints(const std::vector<Point>& p, std::size_t i, std::size_t j, std::size_t k) {
  Point c;
  if (!Circumcentre(p[i], p[j], p[k], c)) {
    // On one line: the two farthest apart hold the third.
    const Real ij = Norm2(p[i] - p[j]), ik = Norm2(p[i] - p[k]), jk = Norm2(p[j] - p[k]);
    if (ij >= ik && ij >= jk) return TwoPoints(p, i, j);
    return ik >= jk ? TwoPoints(p, i, k) : TwoPoints(p, j, k);
  }
  const Real r2 = std::max({Norm2(p[i] - c), Norm2(p[j] - c), Norm2(p[k] - c)});
  return {c, r2, {i, j, k}, 3};
}

// SplitMix64: a small generator whose sequence is the same on every platform.
std::uint64_t NextRandom(std::uint64_t& state) {
  std::uint64_t z = (state += 0x9E3779B97F4A7C15u);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
  return z ^ (z >> 31);
}

// ---- Largest inscribed circle ----

Point Unit(Point v) {
  const Real length = Norm(v);
  return length > 0 ? Point{v.x / length, v.y / length} : Point{1, 0};
}

// Along the line z(t) = base + t dir (dir a unit vector), seen from a point equidistant
// from a and b (or from a alone, b = a): the first point i that comes as near as a, where
// t = (|base - a|^2 - |base - i|^2) / (2 dir.(a - i)); it comes nearer beyond that only
// when dir.(a - i) < 0. Sets t; kNone when no point does (the line leads away from all).
std::size_t FirstMet(const std::vector<Point>& p, std::size_t a, std::size_t b, Point base,
                     Point dir, Real& t) {
  const Real fromA = Norm2(base - p[a]);
  t = kInfinity;
  std::size_t k = kNone;
  for (std::size_t i = 0; i < p.size(); ++i) {
    if (i == a || i == b) continue;
    const Real towards = Dot(dir, p[a] - p[i]);
    if (!(towards < 0)) continue;
    const Real ti = (fromA - Norm2(base - p[i])) / (2 * towards);
    if (ti < t) {
      t = ti;
      k = i;
    }
  }
  return k;
}

// Three of the directions, each turn between them less than a half turn, given that no
// gap between neighbours is that wide: the first, and the ones nearest a third and two
// thirds of a turn from it when they will do (many points on one circle: the three
// farthest apart); else the first, the last within a half turn of it and the one after.
std::array<std::size_t, 3> AroundThree(const Around& around) {
  const auto& p = around.points;
  const std::size_t m = p.size();
  auto nearest = [&](Real turn) {
    const Real target = p[0].first + turn;
    const auto it = std::lower_bound(p.begin(), p.end(), std::make_pair(target, std::size_t{0}));
    const std::size_t k = static_cast<std::size_t>(it - p.begin());
    if (k == m) return m - 1;
    return k > 0 && target - p[k - 1].first < p[k].first - target ? k - 1 : k;
  };
  const std::size_t j = nearest(2 * kPi / 3), k = nearest(4 * kPi / 3);
  if (0 < j && j < k && Turn(p[0].first, p[j].first) < kPi && Turn(p[j].first, p[k].first) < kPi &&
      Turn(p[k].first, p[0].first) < kPi)
    return {p[0].second, p[j].second, p[k].second};
  std::size_t last = 0;
  while (last + 2 < m && Turn(p[0].first, p[last + 1].first) < kPi) ++last;
  return {p[0].second, p[last].second, p[last + 1].second};
}

// A vertex of the nearest-point diagram inside the triangle of its three points: the
// distance to the nearest point is at a local maximum there.
struct Summit {
  Point centre;
  Real rho = 0;
  std::array<std::size_t, 3> contacts{};
};

// The walk up the distance to the nearest point from `z`: straight away from the one
// nearest point, or along the perpendicular bisector of the two nearest that bound the
// widest gap between the nearest points' directions, into that gap, each time to where
// another point comes as near. Nothing when the walk leaves the points.
std::optional<Summit> Climb(const std::vector<Point>& points, Point z, Real tie) {
  const std::size_t n = points.size();
  std::vector<std::size_t> nearest;
  // Each step reaches a point of the diagram farther from its nearest points than the
  // one before, and the diagram has fewer than 2n vertices.
  for (std::size_t step = 0; step < 4 * n + 64; ++step) {
    Real least = kInfinity;
    for (const Point& p : points) least = std::min(least, Norm2(p - z));
    const Real rho = std::sqrt(least);
    nearest.clear();
    for (std::size_t i = 0; i < n; ++i)
      if (Norm2(points[i] - z) <= (rho + tie) * (rho + tie)) nearest.push_back(i);
    const Around around = Directions(points, nearest, z);
    const std::size_t m = around.points.size();
    if (m >= 3 && around.widest < kPi) {
      return Summit{z, rho, AroundThree(around)};
    }
    const std::size_t a = around.points[around.gap].second;
    const std::size_t b = m > 1 ? around.points[(around.gap + 1) % m].second : a;
    Point base = z, dir = Unit(z - points[a]);
    if (m > 1) {
      base = {(points[a].x + points[b].x) / 2, (points[a].y + points[b].y) / 2};
      const Point e = points[b] - points[a];
      dir = Unit({-e.y, e.x});
      const Real middle = around.points[around.gap].first + around.widest / 2;
      if (dir.x * std::cos(middle) + dir.y * std::sin(middle) < 0) dir = {-dir.x, -dir.y};
    }
    Real t = 0;
    const std::size_t k = FirstMet(points, a, b, base, dir, t);
    if (k == kNone) return std::nullopt;
    t = std::max(t, Dot(z - base, dir));
    z = {base.x + t * dir.x, base.y + t * dir.y};
    // A vertex of the diagram: its exact place, from its three points.
    Point vertex;
    if (m > 1 && Circumcentre(points[a], points[b], points[k], vertex)) z = vertex;
  }
  return std::nullopt;
}

}  // namespace

Real Angle(Point v) {
  const Real a = std::atan2(v.y, v.x);
  return a < 0 ? a + 2 * kPi : a;
}

Real Turn(Real from, Real to) {
  const Real t = to - from;
  return t < 0 ? t + 2 * kPi : t;
}

Around Directions(const std::vector<Point>& points, const std::vector<std::size_t>& which,
                  Point centre) {
  Around a;
  a.points.reserve(which.size());
  for (std::size_t i : which) a.points.emplace_back(Angle(points[i] - centre), i);
  std::sort(a.points.begin(), a.points.end());
  // Points at one place have one direction, so they come together.
  const auto samePlace = [&](const std::pair<Real, std::size_t>& u,
                             const std::pair<Real, std::size_t>& v) {
    return points[u.second].x == points[v.second].x && points[u.second].y == points[v.second].y;
  };
  a.points.erase(std::unique(a.points.begin(), a.points.end(), samePlace), a.points.end());
  const std::size_t m = a.points.size();
  if (m < 2) return a;
  a.widest = -1;
  for (std::size_t i = 0; i < m; ++i) {
    const Real gap = i + 1 < m ? a.points[i + 1].first - a.points[i].first
                               : a.points[0].first + 2 * kPi - a.points[i].first;
    if (gap > a.widest) {
      a.widest = gap;
      a.gap = i;
    }
  }
  return a;
}

bool Circumcentre(Point a, Point b, Point c, Point& centre) {
  const Point u = b - a, v = c - a;
  const Real d = 2 * Cross(u, v);
  if (d == 0) return false;
  const Real uu = Norm2(u), vv = Norm2(v);
  centre = {a.x + (v.y * uu - u.y * vv) / d, a.y + (u.x * vv - v.x * uu) / d};
  return std::isfinite(centre.x) && std::isfinite(centre.y);
}

Found SmallestEnclosing(const std::vector<Point>& points) {
  const std::size_t n = points.size();
  std::vector<std::size_t> order(n);
  for (std::size_t i = 0; i < n; ++i) order[i] = i;
  std::uint64_t state = 20240611;
  for (std::size_t i = n; i > 1; --i) std::swap(order[i - 1], order[NextRandom(state) % i]);
  // The points in that order, so that the loops read memory in sequence.
  std::vector<Point> p(n);
  for (std::size_t i = 0; i < n; ++i) p[i] = points[order[i]];

  Disc disc = OnePoint(p, 0);
  for (std::size_t i = 1; i < n; ++i) {
    if (Holds(disc, p[i])) continue;
    disc = OnePoint(p, i);
    for (std::size_t j = 0; j < i; ++j) {
      if (Holds(disc, p[j])) continue;
      disc = TwoPoints(p, i, j);
      for (std::size_t k = 0; k < j; ++k)
        if (!Holds(disc, p[k])) disc = ThreePoints(p, i, j, k);
    }
  }
  Found found{disc.centre, {}, {}};
  for (std::size_t r = 0; r < disc.rimCount; ++r) found.outer.push_back(order[disc.rim[r]]);
  std::sort(found.outer.begin(), found.outer.end());
  return found;
}

Found LargestInscribed(const std::vector<Point>& points, Real scale) {
  const Real tie = kTie * scale;
  std::optional<Summit> best = Climb(points, Point{}, tie);
  if (!best) throw ENoCircle("The points do not surround a circle: no circle is inscribed in them");
  // Next to a summit whose three points nearly fail to surround it (a nearly right
  // triangle), the diagram can hold a second summit a little higher across one of the
  // triangle's sides. Each side's edge of the diagram leads down to a neighbouring
  // vertex; a climb from there either comes back or reaches another summit.
  for (bool higher = true; higher;) {
    higher = false;
    for (std::size_t side = 0; side < 3 && !higher; ++side) {
      const std::size_t a = best->contacts[side], b = best->contacts[(side + 1) % 3],
                        c = best->contacts[(side + 2) % 3];
      const Point base{(points[a].x + points[b].x) / 2, (points[a].y + points[b].y) / 2};
      const Point e = points[b] - points[a];
      Point dir = Unit({-e.y, e.x});
      if (Dot(dir, points[c] - base) > 0) dir = {-dir.x, -dir.y};
      Real t = 0;
      const std::size_t k = FirstMet(points, a, b, base, dir, t);
      Point vertex;
      if (k == kNone || !Circumcentre(points[a], points[b], points[k], vertex)) continue;
      const std::optional<Summit> other = Climb(points, vertex, tie);
      if (other && other->rho > best->rho + tie) {
        best = other;
        higher = true;
      }
    }
  }
  Found found{best->centre, {}, {best->contacts.begin(), best->contacts.end()}};
  std::sort(found.inner.begin(), found.inner.end());
  return found;
}

}  // namespace sagitor::reference_search
