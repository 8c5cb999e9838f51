// The spherometer formulas in extended precision, each step one checked operation.
#include "core/spherometer.h"

#include "core/gauge_reading.h"
#include "core/number_text.h"

namespace sagitor {

double LegCircleRadius(GaugeSize kind, double size) {
  switch (kind) {
    case GaugeSize::Spacing:
      return ToDouble(Div(size, 2));
    case GaugeSize::LegCircle:
      return size;
    case GaugeSize::LegSpacing:
      // The legs of an equilateral tripod stand on a circle of radius D / sqrt 3.
      return ToDouble(Div(size, Sqrt(3)));
  }
  return size;
}

double EquivalentSpacing(GaugeSize kind, double size) {
  if (kind == GaugeSize::Spacing) return size;
  return ToDouble(Mul(LegCircleRadius(kind, size), 2));
}

double DisplacementFromReading(double reading, double zero) { return ToDouble(Sub(reading, zero)); }

double SpherometerRadius(const Gauge& gauge, double reading, MeasurementType type) {
  const double c = EquivalentSpacing(gauge.kind, gauge.size);
  return GaugeRadius(c, gauge.ball, DisplacementFromReading(reading, gauge.zero), type);
}

double SpherometerReading(const Gauge& gauge, double radius, MeasurementType type,
                          std::string_view decimalSeparator) {
  const double c = EquivalentSpacing(gauge.kind, gauge.size);
  double s = 0;
  try {
    s = ReadingForRadius(c, gauge.ball, radius, type, decimalSeparator);
  } catch (const ENoReading& e) {
    // A three-leg gauge reaches as far as its leg circle, which half its equivalent
    // spacing is: the message names that circle, not a probe spacing it does not have.
    if (gauge.kind == GaugeSize::Spacing) throw;
    if (e.Reach().empty()) throw ENoReading("a leg circle of radius 0");
    throw ENoReading(e.CentreRadius(), e.Reach(), "the radius of the leg circle");
  }
  return ToDouble(Add(s, gauge.zero));
}

double CalibratedSize(GaugeSize kind, Real ball, double masterRadius, double displacement,
                      MeasurementType type, std::string_view decimalSeparator) {
  // 1. The ball radius and its sign, as GaugeRadius takes them.
  double r = ToDouble(Div(ball, 2));
  if (type == MeasurementType::External) r = -r;
  // 2. The circle of the ball centres: GaugeRadius adds r to its radius.
  const Real rc = Sub(masterRadius, r);
  // 3. The square of the half chord, s (2 Rc - s); positive only for s strictly between
  //    0 and 2 Rc.
  const Real g = Mul(displacement, Sub(Mul(rc, 2), displacement));
  if (!(g > 0))
    throw ENoSpacing(RealToText(displacement, decimalSeparator),
                     RealToText(ToDouble(Mul(rc, 2)), decimalSeparator));
  // 4. The half chord A, and the size as stated.
  const Real a = Sqrt(g);
  switch (kind) {
    case GaugeSize::Spacing:
      return ToDouble(Mul(a, 2));
    case GaugeSize::LegCircle:
      return ToDouble(a);
    case GaugeSize::LegSpacing:
      return ToDouble(Mul(a, Sqrt(3)));
  }
  return ToDouble(a);
}

double FocalLength(double radius) { return ToDouble(Div(radius, 2)); }

double FocalRatio(double radius, double diameter) {
  return ToDouble(Div(Div(radius, 2), diameter));
}

double MirrorRadius(double focalRatio, double diameter) {
  return ToDouble(Mul(Mul(focalRatio, diameter), 2));
}

double MirrorReading(const Gauge& gauge, double focalRatio, double diameter, MeasurementType type,
                     std::string_view decimalSeparator) {
  return SpherometerReading(gauge, MirrorRadius(focalRatio, diameter), type, decimalSeparator);
}

}  // namespace sagitor
