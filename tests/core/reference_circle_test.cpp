// The reference circles of roundness against constructions whose circles are known
// (concentric circles, regular polygons, a circle with a spike), against an exhaustive
// search over every circle a few points can fix, and under moves of the points that must
// move the circles alike.
#include "core/reference_circle.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "core/errors.h"

namespace sagitor {
namespace {

using R = long double;
const double kTwoPi = 2 * std::acos(-1.0);
constexpr ReferenceCircle kLs = ReferenceCircle::LeastSquares;
constexpr ReferenceCircle kMz = ReferenceCircle::MinimumZone;
constexpr ReferenceCircle kMc = ReferenceCircle::MinimumCircumscribed;
constexpr ReferenceCircle kMi = ReferenceCircle::MaximumInscribed;

// In extended precision, rounded.
double Distance(const FitPoint& p, R x, R y) {
  return static_cast<double>(std::hypot(p.x - x, p.y - y));
}

// A measured profile: n points at even angles from `from` to `to` (a full turn: the end
// left out) on a circle of radius r about (x0, y0), with `lobes` undulations of the given
// height and normal noise.
std::vector<FitPoint> Profile(int n, double r, double x0, double y0, double noise,
                              unsigned seed = 1, int lobes = 0, double height = 0, double from = 0,
                              double to = kTwoPi) {
  std::mt19937 random(seed);
  std::normal_distribution<double> error(0, noise > 0 ? noise : 1);
  const bool full = std::fabs(to - from - kTwoPi) < 1e-12;
  std::vector<FitPoint> points;
  for (int i = 0; i < n; ++i) {
    const double t = from + (to - from) * i / (full ? n : n - 1);
    const double radial = r + height * std::cos(lobes * t) + (noise > 0 ? error(random) : 0);
    points.push_back({x0 + radial * std::cos(t), y0 + radial * std::sin(t)});
  }
  return points;
}

// Points alternating between two concentric circles: n on each, the inner ones halfway
// between the outer ones.
std::vector<FitPoint> TwoCircles(int n, double outer, double inner, double x0, double y0) {
  std::vector<FitPoint> points;
  for (int i = 0; i < n; ++i) {
    const double t = kTwoPi * i / n + 0.1, s = t + kTwoPi / (2 * n);
    points.push_back({x0 + outer * std::cos(t), y0 + outer * std::sin(t)});
    points.push_back({x0 + inner * std::cos(s), y0 + inner * std::sin(s)});
  }
  return points;
}

// Whether the directions of the points from (x, y) leave no half turn empty.
bool Surround(const std::vector<FitPoint>& points, const std::vector<std::size_t>& which, R x,
              R y) {
  std::vector<R> angles;
  for (std::size_t i : which) angles.push_back(std::atan2(points[i].y - y, points[i].x - x));
  std::sort(angles.begin(), angles.end());
  R widest = angles.front() + 2 * std::acos(R{-1}) - angles.back();
  for (std::size_t i = 1; i < angles.size(); ++i)
    widest = std::max(widest, angles[i] - angles[i - 1]);
  return widest < std::acos(R{-1});
}

// What every reference circle of the points must satisfy, to `tol`: mc holds every point
// and rests on two or three; mi holds none and touches three around its centre; the zone
// holds every point and rests on two points on each circle, alternating around it, and is
// no wider than any other circle's spread of deviations.
void ExpectOptimalityConditions(const std::vector<FitPoint>& points, double tol) {
  const ReferenceCircleResult ls = FitReferenceCircle(points, kLs);
  const ReferenceCircleResult mz = FitReferenceCircle(points, kMz);
  const ReferenceCircleResult mc = FitReferenceCircle(points, kMc);
  const ReferenceCircleResult mi = FitReferenceCircle(points, kMi);
  for (const FitPoint& p : points) {
    EXPECT_LE(Distance(p, mc.circle.x0, mc.circle.y0), mc.circle.radius + tol);
    EXPECT_GE(Distance(p, mi.circle.x0, mi.circle.y0), mi.circle.radius - tol);
    const R d = Distance(p, mz.circle.x0, mz.circle.y0) - mz.circle.radius;
    EXPECT_LE(std::fabs(d), mz.circle.peakToValley / 2 + tol);
  }
  ASSERT_GE(mc.outerContacts.size(), 2u);
  for (std::size_t i : mc.outerContacts)
    EXPECT_NEAR(Distance(points[i], mc.circle.x0, mc.circle.y0), mc.circle.radius, tol);
  ASSERT_EQ(mi.innerContacts.size(), 3u);
  for (std::size_t i : mi.innerContacts)
    EXPECT_NEAR(Distance(points[i], mi.circle.x0, mi.circle.y0), mi.circle.radius, tol);
  EXPECT_TRUE(Surround(points, mi.innerContacts, mi.circle.x0, mi.circle.y0));
  ASSERT_GE(mz.outerContacts.size(), 2u);
  ASSERT_GE(mz.innerContacts.size(), 2u);
  const double half = mz.circle.peakToValley / 2;
  for (std::size_t i : mz.outerContacts)
    EXPECT_NEAR(Distance(points[i], mz.circle.x0, mz.circle.y0), mz.circle.radius + half, tol);
  for (std::size_t i : mz.innerContacts)
    EXPECT_NEAR(Distance(points[i], mz.circle.x0, mz.circle.y0), mz.circle.radius - half, tol);
  // Alternation: the chord of two outer contacts and the chord of two inner ones, seen
  // as directions from the centre, cross.
  auto angle = [&](std::size_t i) {
    return std::atan2(points[i].y - mz.circle.y0, points[i].x - mz.circle.x0);
  };
  auto turn = [](double from, double to) { return std::fmod(to - from + 2 * kTwoPi, kTwoPi); };
  const double o1 = angle(mz.outerContacts[0]), span = turn(o1, angle(mz.outerContacts[1]));
  if (mz.circle.peakToValley > tol) {
    EXPECT_NE(turn(o1, angle(mz.innerContacts[0])) < span,
              turn(o1, angle(mz.innerContacts[1])) < span);
  }
  for (const ReferenceCircleResult* other : {&ls, &mc, &mi})
    EXPECT_LE(mz.circle.peakToValley, other->circle.peakToValley + tol);
}

TEST(ReferenceCircle, KnownConstructions) {
  struct Case {
    const char* name;
    std::vector<FitPoint> points;
    double x0, y0, outer, inner;  // the zone's circles: mc is the outer, mi the inner
    double tol;
  };
  auto polygon = [](int n, double r, bool midpoints) {
    std::vector<FitPoint> points;
    for (int i = 0; i < n; ++i) {
      const double t = kTwoPi * i / n + 0.3;
      points.push_back({r * std::cos(t), r * std::sin(t)});
      const double m = r * std::cos(kTwoPi / (2 * n)), s = t + kTwoPi / (2 * n);
      if (midpoints) points.push_back({m * std::cos(s), m * std::sin(s)});
    }
    return points;
  };
  const double pi = kTwoPi / 2;
  const Case cases[] = {
      {"two concentric circles, seven points each", TwoCircles(7, 25, 24.99, 3, -4), 3, -4, 25,
       24.99, 1e-13},
      // Coordinates of a kilometre (in millimetres) are rounded to 1e-10.
      {"a nanometre apart, a kilometre from the origin", TwoCircles(29, 10, 10 - 1e-6, 1e6, -2e5),
       1e6, -2e5, 10, 10 - 1e-6, 1e-9},
      {"an equilateral triangle", polygon(3, 8, false), 0, 0, 8, 8, 1e-13},
      {"a square", polygon(4, 8, false), 0, 0, 8, 8, 1e-13},
      {"a regular 12-gon", polygon(12, 8, false), 0, 0, 8, 8, 1e-13},
      {"a triangle's corners and side midpoints", polygon(3, 8, true), 0, 0, 8, 4, 1e-13},
      {"a hexagon's corners and side midpoints", polygon(6, 8, true), 0, 0, 8, 8 * std::cos(pi / 6),
       1e-13},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const double tol = c.tol;
    const ReferenceCircleResult mz = FitReferenceCircle(c.points, kMz);
    EXPECT_NEAR(mz.circle.peakToValley, c.outer - c.inner, tol);
    EXPECT_NEAR(mz.circle.radius, (c.outer + c.inner) / 2, tol);
    const ReferenceCircleResult mc = FitReferenceCircle(c.points, kMc);
    EXPECT_NEAR(mc.circle.radius, c.outer, tol);
    EXPECT_NEAR(mc.circle.peakToValley, c.outer - c.inner, tol);
    const ReferenceCircleResult mi = FitReferenceCircle(c.points, kMi);
    EXPECT_NEAR(mi.circle.radius, c.inner, tol);
    for (const ReferenceCircleResult* r : {&mz, &mc, &mi}) {
      EXPECT_NEAR(r->circle.x0, c.x0, tol);
      EXPECT_NEAR(r->circle.y0, c.y0, tol);
      EXPECT_EQ(r->circle.points, c.points.size());
    }
    ExpectOptimalityConditions(c.points, tol);
  }
}

TEST(ReferenceCircle, ACircleWithASpike) {
  // 360 points a degree apart on a circle of radius 20 about (4, 7); the one at the top 0.5
  // further out, or further in. The zone's centre moves half the spike towards it (away
  // from it, for a dip): the spike and the point opposite lie on one circle, the spike's
  // neighbours a degree away on the other, alternating. The smallest circle over a spike
  // has the spike and the point opposite as its diameter.
  const double r = 20, degree = kTwoPi / 360;
  for (const double spike : {0.5, -0.5}) {
    SCOPED_TRACE(spike);
    std::vector<FitPoint> points = Profile(360, r, 4, 7, 0);
    points[90] = {4, 7 + r + spike};
    const double s = spike / 2;
    const double neighbour = std::sqrt(r * r + s * s - 2 * r * s * std::cos(degree));
    const ReferenceCircleResult mz = FitReferenceCircle(points, kMz);
    EXPECT_NEAR(mz.circle.peakToValley, std::fabs(r + s - neighbour), 1e-12);
    EXPECT_NEAR(mz.circle.x0, 4, 1e-12);
    EXPECT_NEAR(mz.circle.y0, 7 + s, 1e-12);
    const ReferenceCircleResult mc = FitReferenceCircle(points, kMc);
    EXPECT_NEAR(mc.circle.radius, spike > 0 ? r + s : r, 1e-12);
    if (spike > 0) {
      EXPECT_NEAR(mc.circle.y0, 7 + s, 1e-12);
      EXPECT_EQ(mc.outerContacts, (std::vector<std::size_t>{90, 270}));
    }
    ExpectOptimalityConditions(points, 1e-12);
  }
}

// The best circle of each kind among all those that two or three of the points fix: the
// smallest enclosing one, the narrowest zone, the largest empty one whose three points
// surround its centre.
struct Exhaustive {
  R mc = std::numeric_limits<R>::infinity(), mz = mc, mi = 0;
};

Exhaustive Search(const std::vector<FitPoint>& p) {
  Exhaustive best;
  auto at = [&](R x, R y, R& low, R& high) {
    low = std::numeric_limits<R>::infinity(), high = 0;
    for (const FitPoint& q : p) {
      low = std::min<R>(low, std::hypot(q.x - x, q.y - y));
      high = std::max<R>(high, std::hypot(q.x - x, q.y - y));
    }
  };
  const std::size_t n = p.size();
  R low, high;
  for (std::size_t a = 0; a < n; ++a)
    for (std::size_t b = a + 1; b < n; ++b) {
      at((R{p[a].x} + p[b].x) / 2, (R{p[a].y} + p[b].y) / 2, low, high);
      best.mc = std::min(best.mc, high);
      for (std::size_t c = 0; c < n; ++c) {
        if (c == a || c == b) continue;
        // The circumcentre of a, b, c.
        const R ux = R{p[b].x} - p[a].x, uy = R{p[b].y} - p[a].y, vx = R{p[c].x} - p[a].x,
                vy = R{p[c].y} - p[a].y, det = 2 * (ux * vy - uy * vx);
        if (c > b && det != 0) {
          const R x = p[a].x + (vy * (ux * ux + uy * uy) - uy * (vx * vx + vy * vy)) / det;
          const R y = p[a].y + (ux * (vx * vx + vy * vy) - vx * (ux * ux + uy * uy)) / det;
          at(x, y, low, high);
          best.mc = std::min(best.mc, high);
          best.mz = std::min(best.mz, high - low);
          const R r = std::hypot(p[a].x - x, p[a].y - y);
          if (low >= r * (1 - 1e-15L) && Surround(p, {a, b, c}, x, y))
            best.mi = std::max(best.mi, r);
        }
        // The crossing of the bisectors of (a, b) and (c, d).
        for (std::size_t d = c + 1; d < n; ++d) {
          if (d == a || d == b || c < a) continue;
          const R ex = R{p[b].x} - p[a].x, ey = R{p[b].y} - p[a].y, fx = R{p[d].x} - p[c].x,
                  fy = R{p[d].y} - p[c].y, cross = ex * fy - ey * fx;
          if (cross == 0) continue;
          const R s = (ex * (R{p[a].x} + p[b].x) + ey * (R{p[a].y} + p[b].y)) / 2;
          const R t = (fx * (R{p[c].x} + p[d].x) + fy * (R{p[c].y} + p[d].y)) / 2;
          at((s * fy - t * ey) / cross, (ex * t - fx * s) / cross, low, high);
          best.mz = std::min(best.mz, high - low);
        }
      }
    }
  return best;
}

TEST(ReferenceCircle, NoneBetterAmongAllCirclesTheirPointsFix) {
  struct Case {
    const char* name;
    double noise;  // relative to the radius
    int from, to;  // point counts tried
  };
  // Points at random angles on a circle of radius 10, their radii spread by the noise:
  // from measured profiles to scattered points whose zone is as wide as they are.
  const Case cases[] = {
      {"a profile", 0.01, 4, 12},
      {"a rough profile", 0.3, 4, 12},
      {"scattered points", 3, 5, 10},
  };
  std::mt19937 random(20240611);
  std::uniform_real_distribution<double> unit(0, 1);
  for (const Case& c : cases) {
    for (int trial = 0; trial < 40; ++trial) {
      const int n = c.from + trial % (c.to - c.from + 1);
      std::vector<FitPoint> points;
      for (int i = 0; i < n; ++i) {
        const double t = kTwoPi * unit(random), r = 10 * (1 + c.noise * (unit(random) - 0.5));
        points.push_back({3 + r * std::cos(t), -2 + r * std::sin(t)});
      }
      SCOPED_TRACE(std::string(c.name) + ", trial " + std::to_string(trial));
      const Exhaustive best = Search(points);
      EXPECT_NEAR(FitReferenceCircle(points, kMc).circle.radius, static_cast<double>(best.mc),
                  1e-12);
      EXPECT_NEAR(FitReferenceCircle(points, kMz).circle.peakToValley, static_cast<double>(best.mz),
                  1e-12);
      // The inscribed circle is the largest one about the least-squares centre; on a
      // profile no other is larger.
      if (c.noise <= 0.01 && best.mi > 0) {
        EXPECT_NEAR(FitReferenceCircle(points, kMi).circle.radius, static_cast<double>(best.mi),
                    1e-12);
      }
    }
  }
}

TEST(ReferenceCircle, MoveWithThePoints) {
  // A lobed, noisy profile, and the same points reversed, scaled by a power of two
  // (exactly), turned by a quarter (exactly), and moved.
  const std::vector<FitPoint> points = Profile(500, 30, 2, -1, 0.002, 3, 3, 0.004);
  struct Move {
    const char* name;
    double scale, dx, dy;
    bool quarter, reversed;
    double tol;  // relative to the radius
  };
  const Move moves[] = {
      {"reversed", 1, 0, 0, false, true, 1e-14},
      {"scaled by 1024", 1024, 0, 0, false, false, 0},
      {"scaled by 1/64", 1.0 / 64, 0, 0, false, false, 0},
      {"turned a quarter", 1, 0, 0, true, false, 1e-14},
      {"moved far", 1, 1234.5, -98765.25, false, false, 1e-11},
  };
  for (const ReferenceCircle kind : {kLs, kMz, kMc, kMi}) {
    const ReferenceCircleResult base = FitReferenceCircle(points, kind);
    for (const Move& m : moves) {
      SCOPED_TRACE(std::string(ReferenceCircleName(kind)) + ", " + m.name);
      std::vector<FitPoint> moved;
      for (const FitPoint& p : points) {
        const FitPoint q = m.quarter ? FitPoint{-p.y, p.x} : p;
        moved.push_back({q.x * m.scale + m.dx, q.y * m.scale + m.dy});
      }
      if (m.reversed) std::reverse(moved.begin(), moved.end());
      const ReferenceCircleResult r = FitReferenceCircle(moved, kind);
      const double x0 = m.quarter ? -base.circle.y0 : base.circle.x0;
      const double y0 = m.quarter ? base.circle.x0 : base.circle.y0;
      const double tol = m.tol * base.circle.radius * m.scale;
      EXPECT_NEAR(r.circle.radius, base.circle.radius * m.scale, tol);
      EXPECT_NEAR(r.circle.x0, x0 * m.scale + m.dx, tol);
      EXPECT_NEAR(r.circle.y0, y0 * m.scale + m.dy, tol);
      EXPECT_NEAR(r.circle.peakToValley, base.circle.peakToValley * m.scale, tol);
      EXPECT_NEAR(r.circle.rms, base.circle.rms * m.scale, tol);
      // The same points fix the circle.
      auto mapped = [&](std::vector<std::size_t> contacts) {
        if (m.reversed)
          for (std::size_t& i : contacts) i = points.size() - 1 - i;
        std::sort(contacts.begin(), contacts.end());
        return contacts;
      };
      EXPECT_EQ(mapped(r.outerContacts), base.outerContacts);
      EXPECT_EQ(mapped(r.innerContacts), base.innerContacts);
    }
  }
}

TEST(ReferenceCircle, ProfilesMeetTheConditions) {
  struct Case {
    const char* name;
    std::vector<FitPoint> points;
  };
  const Case cases[] = {
      {"a noisy profile of 2000 points", Profile(2000, 50, 12.5, -3, 0.002, 5)},
      {"three lobes", Profile(720, 12, 0, 0, 0.0005, 6, 3, 0.003)},
      {"five lobes, few points", Profile(25, 12, -40, 0, 0.0001, 7, 5, 0.01)},
      {"two lobes, an oval", Profile(360, 100, 0, 0, 0.001, 8, 2, 0.05)},
      {"repeated points",
       [] {
         std::vector<FitPoint> p = Profile(40, 5, 1, 1, 0.01, 9);
         p.insert(p.end(), p.begin(), p.begin() + 20);
         return p;
       }()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ExpectOptimalityConditions(c.points, 1e-12);
  }
  // Points measured again and again: each contact named by its first measurement.
  std::vector<FitPoint> repeated;
  const std::vector<FitPoint> once = Profile(30, 5, 0, 0, 0.01, 10, 3, 0.02);
  for (int time = 0; time < 4; ++time) repeated.insert(repeated.end(), once.begin(), once.end());
  for (const ReferenceCircle kind : {kMz, kMc, kMi}) {
    const ReferenceCircleResult r = FitReferenceCircle(repeated, kind);
    const ReferenceCircleResult first = FitReferenceCircle(once, kind);
    EXPECT_EQ(r.outerContacts, first.outerContacts);
    EXPECT_EQ(r.innerContacts, first.innerContacts);
    EXPECT_NEAR(r.circle.radius, first.circle.radius, 1e-13);
    EXPECT_EQ(r.circle.points, 120u);
  }
}

TEST(ReferenceCircle, PointsThatFixNoCircle) {
  struct Case {
    const char* name;
    std::vector<FitPoint> points;
    ReferenceCircle kind;
    const char* message;
  };
  const char* const line = "The points lie on a straight line: no circle fits them";
  const char* const few = "A circle needs at least three different points";
  const char* const open = "The points do not surround a circle: no circle is inscribed in them";
  const double pi = kTwoPi / 2;
  const Case cases[] = {
      {"on a line, zone", {{0, 0}, {1, 1}, {2, 2}, {3, 3}}, kMz, line},
      {"on a line up to rounding, circumscribed",
       {{0.1, 0.3}, {0.2, 0.6}, {0.3, 0.9}, {0.4, 1.2}},
       kMc,
       line},
      {"on a line, inscribed", {{0, 5}, {1, 5}, {2, 5}}, kMi, line},
      {"two places, zone", {{0, 0}, {1, 1}, {0, 0}, {1, 1}}, kMz, few},
      {"none, circumscribed", {}, kMc, few},
      {"an obtuse triangle, inscribed", {{-10, 0}, {10, 0}, {0, 1}}, kMi, open},
      {"a quarter circle, inscribed", Profile(50, 10, 0, 0, 0.001, 2, 0, 0, 0, pi / 2), kMi, open},
      {"a half circle less a degree, inscribed",
       Profile(180, 10, 0, 0, 0, 2, 0, 0, 0, pi * 179 / 180), kMi, open},
  };
  for (const Case& c : cases) {
    try {
      FitReferenceCircle(c.points, c.kind);
      ADD_FAILURE() << c.name;
    } catch (const ENoCircle& e) {
      EXPECT_EQ(e.Message(), c.message) << c.name;
    }
  }
  // Three points: the zone of no width on the circle through them; the smallest circle
  // over an obtuse triangle has its longest side as diameter.
  const std::vector<FitPoint> obtuse = {{-10, 0}, {10, 0}, {0, 1}};
  const ReferenceCircleResult mz = FitReferenceCircle(obtuse, kMz);
  EXPECT_NEAR(mz.circle.radius, 50.5, 1e-12);
  EXPECT_NEAR(mz.circle.peakToValley, 0, 1e-12);
  const ReferenceCircleResult mc = FitReferenceCircle(obtuse, kMc);
  EXPECT_NEAR(mc.circle.radius, 10, 1e-12);
  EXPECT_EQ(mc.outerContacts, (std::vector<std::size_t>{0, 1}));
  // A half circle and a bit more has its inscribed circle.
  EXPECT_NEAR(
      FitReferenceCircle(Profile(200, 10, 0, 0, 0, 2, 0, 0, 0, pi * 1.1), kMi).circle.radius, 10,
      1e-12);
}

TEST(ReferenceCircle, Names) {
  for (const ReferenceCircle kind : {kLs, kMz, kMc, kMi})
    EXPECT_EQ(ReferenceCircleFromName(ReferenceCircleName(kind)), kind);
  EXPECT_EQ(ReferenceCircleName(kMz), "mz");
  for (const char* bad : {"", "MZ", "zone", "m", "lsq"})
    EXPECT_EQ(ReferenceCircleFromName(bad), std::nullopt) << bad;
}

}  // namespace
}  // namespace sagitor
