// The gauge formula. With the outer ball centres at (-c/2, 0) and (c/2, 0) and the
// plunger ball centre at (0, s), the three centres lie on a circle concentric with the
// surface. Its radius is computed in the trigonometric form c / (2 sin beta), beta the
// supplement of the triangle's angle at the plunger, and corrected by the ball radius.
#include "core/gauge_radius.h"

namespace sagitor {

double GaugeRadius(double c, Real d, double s, MeasurementType type) {
  // 1. Ball radius, held as a double.
  double r = ToDouble(Div(d, 2));
  // 2. Convex surfaces: the ball centres lie outside, so the ball radius is subtracted.
  if (type == MeasurementType::External) r = -r;
  // 3.
  const Real q = Div(c, Mul(s, 2));
  // 4. Arctangent of q over 1, strictly between -pi/2 and pi/2.
  const Real a = ArcTan2(q, 1);
  // 5.
  const Real beta = Sub(kPi, Mul(a, 2));
  // 6.
  const Real w = Mul(Sin(beta), 2);
  // 7. Radius of the circle through the three ball centres.
  const Real rc = Div(c, w);
  // 8.
  return ToDouble(Add(rc, r));
}

}  // namespace sagitor
