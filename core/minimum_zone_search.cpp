// The minimum zone search: an exchange of a few points whose own narrowest zone is
// known exactly, against all the points. As in the other searches, every step is in
// extended precision and ties go to the points' order.
#include <algorithm>
#include <cstddef>
#include <optional>
#include <vector>

#include "core/errors.h"
#include "core/reference_circle_search.h"

namespace sagitor::reference_search {

namespace {

// A zone: its centre and the radii of its outer and inner circle.
struct Zone {
  Point centre;
  Real outer = 0, inner = 0;
  Real Width() const { return outer - inner; }
};

Zone ZoneAround(const std::vector<Point>& p, const std::vector<std::size_t>& set, Point centre) {
  Zone z{centre, 0, kInfinity};
  for (std::size_t i : set) {
    const Real r = Norm(p[i] - centre);
    z.outer = std::max(z.outer, r);
    z.inner = std::min(z.inner, r);
  }
  return z;
}

// The centre equidistant from a and b and from c and d: where the perpendicular
// bisectors e.x = e.(a + b) / 2 and f.x = f.(c + d) / 2 cross. False when parallel.
bool BisectorsCross(Point a, Point b, Point c, Point d, Point& centre) {
  const Point e = b - a, f = d - c;
  const Real det = Cross(e, f);
  if (det == 0) return false;
  const Real s = Dot(e, a + b) / 2, t = Dot(f, c + d) / 2;
  centre = {(s * f.y - t * e.y) / det, (e.x * t - f.x * s) / det};
  return std::isfinite(centre.x) && std::isfinite(centre.y);
}

// The narrowest zone of a few points. Its centre is one where two of them lie on each
// circle (the bisectors of two pairs cross) or three on one circle (their circumcentre):
// from anywhere else some move narrows the zone, unless it narrows all the way to a
// centre infinitely far (points close to a line). So every such centre is tried. Ties
// keep the first centre tried. Nothing when no such centre exists.
std::optional<Zone> NarrowestOf(const std::vector<Point>& p, const std::vector<std::size_t>& set) {
  const std::size_t m = set.size();
  std::optional<Zone> best;
  auto consider = [&](Point centre) {
    const Zone z = ZoneAround(p, set, centre);
    if (!best || z.Width() < best->Width()) best = z;
  };
  Point c;
  for (std::size_t a = 0; a < m; ++a)
    for (std::size_t b = a + 1; b < m; ++b) {
      for (std::size_t k = b + 1; k < m; ++k)
        if (Circumcentre(p[set[a]], p[set[b]], p[set[k]], c)) consider(c);
      // The other pair (c, d) after (a, b) in the order of pairs, and apart from it.
      for (std::size_t i = a + 1; i < m; ++i)
        for (std::size_t j = i + 1; j < m; ++j)
          if (i != b && j != b && BisectorsCross(p[set[a]], p[set[b]], p[set[i]], p[set[j]], c))
            consider(c);
    }
  return best;
}

// Whether the zone holds the point, to within `tie`.
bool Holds(const Zone& z, Point p, Real tie) {
  const Real r = Norm(p - z.centre);
  return r <= z.outer + tie && r >= z.inner - tie;
}

// The smallest part of `set` whose narrowest zone is as wide as the zone of `set` and
// holds the points left out: the points that fix the zone, dropped one at a time.
std::vector<std::size_t> Basis(const std::vector<Point>& p, std::vector<std::size_t> set,
                               Zone& zone, Real tie) {
  for (std::size_t drop = set.size(); drop-- > 0 && set.size() > 3;) {
    std::vector<std::size_t> rest = set;
    rest.erase(rest.begin() + static_cast<std::ptrdiff_t>(drop));
    const std::optional<Zone> z = NarrowestOf(p, rest);
    if (z && z->Width() >= zone.Width() - tie && Holds(*z, p[set[drop]], tie)) {
      set = std::move(rest);
      zone = ZoneAround(p, set, z->centre);
    }
  }
  return set;
}

// A first basis around the origin: the points in angular order from the end of their
// widest gap, in four runs of equal count; the farthest point of the first and third run
// and the nearest of the second and fourth.
std::vector<std::size_t> Start(const std::vector<Point>& p) {
  std::vector<std::size_t> all(p.size());
  for (std::size_t i = 0; i < p.size(); ++i) all[i] = i;
  const Around around = Directions(p, all, Point{});
  const std::size_t n = around.points.size();
  if (n < 4) {
    for (std::size_t i = 0; i < n; ++i) all[i] = around.points[i].second;
    all.resize(n);
    return all;
  }
  const std::size_t first = (around.gap + 1) % n;
  std::vector<std::size_t> pick;
  for (std::size_t run = 0; run < 4; ++run) {
    const std::size_t from = run * n / 4, to = (run + 1) * n / 4;
    std::size_t chosen = around.points[(first + from) % n].second;
    for (std::size_t k = from + 1; k < to; ++k) {
      const std::size_t i = around.points[(first + k) % n].second;
      if (run % 2 == 0 ? Norm2(p[i]) > Norm2(p[chosen]) : Norm2(p[i]) < Norm2(p[chosen]))
        chosen = i;
    }
    pick.push_back(chosen);
  }
  return pick;
}

}  // namespace

Found NarrowestZone(const std::vector<Point>& points, Real scale) {
  const Real tie = kTie * scale;
  const auto none = [] {
    return ENoCircle(
        "The points lie too close to a straight line for a zone of concentric circles");
  };
  std::vector<std::size_t> basis = Start(points);
  std::optional<Zone> zone = NarrowestOf(points, basis);
  if (!zone) throw none();
  // The basis's zone is the narrowest for its points, so no zone of all the points is
  // narrower: once it holds them all, it is theirs. Each point added outside it widens
  // it, so no basis comes twice.
  for (std::size_t step = 0;; ++step) {
    std::size_t far = 0, near = 0;
    Real farthest = -1, least = kInfinity;
    for (std::size_t i = 0; i < points.size(); ++i) {
      const Real d2 = Norm2(points[i] - zone->centre);
      if (d2 > farthest) {
        farthest = d2;
        far = i;
      }
      if (d2 < least) {
        least = d2;
        near = i;
      }
    }
    const Real outside = std::sqrt(farthest) - zone->outer;
    const Real inside = zone->inner - std::sqrt(least);
    if (outside <= tie && inside <= tie) break;
    if (step > 16 * points.size() + 64) throw none();
    basis.push_back(outside >= inside ? far : near);
    zone = NarrowestOf(points, basis);
    if (!zone) throw none();
    basis = Basis(points, basis, *zone, tie);
  }
  // The contacts: the basis's points on either circle.
  Found found{zone->centre, {}, {}};
  for (std::size_t i : basis) {
    const Real r = Norm(points[i] - zone->centre);
    if (r >= zone->outer - tie) found.outer.push_back(i);
    if (r <= zone->inner + tie) found.inner.push_back(i);
  }
  std::sort(found.outer.begin(), found.outer.end());
  std::sort(found.inner.begin(), found.inner.end());
  return found;
}

}  // namespace sagitor::reference_search
