// Circle through three points, built on the meeting point of the perpendicular
// bisectors of P1P2 and P2P3. Every step is one extended operation in the order
// written; the centre is rounded to doubles as soon as it is known and the rest of the
// computation continues from those doubles.
#include "core/circle.h"

namespace sagitor {

namespace {
constexpr Real kFar = 100000000;  // where parallel lines are taken to meet
}

Real PointDistance(Real xa, Real ya, Real xb, Real yb) {
  const Real dx = Sub(xb, xa);
  const Real dy = Sub(yb, ya);
  return Sqrt(Add(Mul(dx, dx), Mul(dy, dy)));
}

void LineIntersection(Real ax, Real ay, Real bx, Real by, Real cx, Real cy, Real dx, Real dy,
                      Real& x, Real& y) {
  // 1. Line 1 vertical, line 2 not.
  if (ax == bx && cx != dx) {
    const Real m2 = Div(Sub(dy, cy), Sub(dx, cx));
    const Real b2 = Sub(dy, Mul(dx, m2));
    x = bx;
    y = Add(Mul(x, m2), b2);
    return;
  }
  // 2. Line 2 vertical, line 1 not.
  if (cx == dx && ax != bx) {
    const Real m1 = Div(Sub(by, ay), Sub(bx, ax));
    const Real b1 = Sub(by, Mul(bx, m1));
    x = dx;
    y = Add(Mul(x, m1), b1);
    return;
  }
  // 3. Both vertical.
  if (ax == bx && cx == dx) {
    x = Div(Add(dx, bx), 2);
    y = kFar;
    return;
  }
  // 4. A shared first point.
  if ((ax == cx && ay == cy) || (ax == dx && ay == dy)) {
    x = ax;
    y = ay;
    return;
  }
  // 5. B shared.
  if ((bx == cx && by == cy) || (bx == dx && by == dy)) {
    x = bx;
    y = by;
    return;
  }
  // 6. General case.
  const Real m1 = Div(Sub(by, ay), Sub(bx, ax));
  const Real m2 = Div(Sub(dy, cy), Sub(dx, cx));
  const Real b1 = Sub(by, Mul(bx, m1));
  const Real b2 = Sub(dy, Mul(dx, m2));
  if (m1 != m2) {
    x = Div(Sub(b2, b1), Sub(m1, m2));
    y = Add(Mul(x, m1), b1);
  } else {
    // Parallel: the mean of the two lines' heights far out.
    x = kFar;
    y = Div(Add(Add(Add(Mul(x, m1), b1), b2), Mul(x, m2)), 2);
  }
}

namespace {
// Slope of the perpendicular bisector of (xi, yi)-(xj, yj); yi != yj.
Real BisectorSlope(Real xi, Real yi, Real xj, Real yj) { return Div(-Sub(xj, xi), Sub(yj, yi)); }
}  // namespace

std::optional<ThreePointCircle> CircleFrom3Points(Real x1, Real y1, Real x2, Real y2, Real x3,
                                                  Real y3) {
  ThreePointCircle c;
  // 1. Midpoints.
  const Real mx12 = Div(Add(x2, x1), 2);
  const Real my12 = Div(Add(y2, y1), 2);
  const Real mx23 = Div(Add(x3, x2), 2);
  const Real my23 = Div(Add(y3, y2), 2);

  // 2A. P1P2 horizontal: its bisector is the vertical line x = mx12.
  if (y1 == y2 && y2 != y3) {
    const Real m23 = BisectorSlope(x2, y2, x3, y3);
    c.x0 = ToDouble(mx12);
    c.y0 = ToDouble(Add(Sub(Mul(c.x0, m23), Mul(mx23, m23)), my23));
    c.radius = PointDistance(x2, y2, c.x0, c.y0);
    return c;
  }
  // 2B. P2P3 horizontal.
  if (y2 == y3 && y1 != y2) {
    const Real m12 = BisectorSlope(x1, y1, x2, y2);
    c.x0 = ToDouble(mx23);
    c.y0 = ToDouble(Add(Sub(Mul(c.x0, m12), Mul(mx12, m12)), my12));
    c.radius = PointDistance(x2, y2, c.x0, c.y0);
    return c;
  }
  // 2C. All three on one horizontal line.
  if (y1 == y2 && y2 == y3) return std::nullopt;

  // 2D. General case.
  const Real m12 = BisectorSlope(x1, y1, x2, y2);
  const Real m23 = BisectorSlope(x2, y2, x3, y3);
  const Real dm = Sub(m12, m23);
  if (dm == 0) return std::nullopt;  // parallel bisectors: collinear, or P1 = P3
  c.x0 = ToDouble(Div(Sub(Add(Sub(Mul(mx12, m12), Mul(mx23, m23)), my23), my12), dm));
  c.y0 = ToDouble(Add(Sub(Mul(c.x0, m12), Mul(mx12, m12)), my12));
  c.radius = PointDistance(x2, y2, c.x0, c.y0);

  // Sign: negative when P2 is nearer the origin than the chord P1P3 along the line
  // from the origin through P2.
  Real xi = 0, yi = 0;
  LineIntersection(x2, y2, 0, 0, x1, y1, x3, y3, xi, yi);
  const Real d1 = PointDistance(0, 0, x2, y2);
  const Real d2 = PointDistance(0, 0, xi, yi);
  if (d1 < d2) c.radius = -c.radius;
  return c;
}

}  // namespace sagitor
