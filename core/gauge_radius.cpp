// The gauge formula. With the outer ball centres at (-c/2, 0) and (c/2, 0) and the
// plunger ball centre at (0, s), the three centres lie on a circle concentric with the
// surface. Its radius is computed in the trigonometric form c / (2 sin beta), beta the
// supplement of the triangle's angle at the plunger, and corrected by the ball radius.
#include "core/gauge_radius.h"

namespace sagitor {

double GaugeRadius(double c, Real d, double s, MeasurementType type) {
  // 1. Ball radius, half the diameter, held as a double.
  double r = ToDouble(Div(d, 2));
  // 2. Convex surfaces: the ball centres lie outside, so the ball radius is subtracted.
  if (type == MeasurementType::External) r = -r;
  // 3. q = c / 2s, the tangent of half the triangle's angle at the plunger ball centre.
  const Real q = Div(c, Mul(s, 2));
  // 4. That half angle: the arctangent of q over 1, strictly between -pi/2 and pi/2.
  const Real a = ArcTan2(q, 1);
  // 5. beta, the supplement of the whole angle at the plunger; it has the same sine.
  const Real beta = Sub(kPi, Mul(a, 2));
  // 6. Twice that sine.
  const Real w = Mul(Sin(beta), 2);
  // 7. Law of sines: the radius of the circle through the three ball centres is the side
  //    opposite the plunger's angle, c, over twice the angle's sine.
  const Real rc = Div(c, w);
  // 8. The surface radius: the ball-centre circle's radius corrected by the ball radius,
  //    rounded to a double.
  return ToDouble(Add(rc, r));
}

}  // namespace sagitor
