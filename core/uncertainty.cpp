// The first-order uncertainty budget of the two spherometer models. The estimate comes
// from the formulas the program shows (spherometer.h); the sensitivities are the partial
// derivatives of the algebraic models in the header, which those formulas compute.
#include "core/uncertainty.h"

#include <cmath>

namespace sagitor {

namespace {

constexpr Real kInfinity = std::numeric_limits<Real>::infinity();

void AddComponent(Model& model, Input input, Source source, Distribution distribution, Real u,
                  Real dof = kInfinity) {
  if (u != 0) model.components.push_back({input, source, distribution, std::fabs(u), dof});
}

// The components every model shares: the readings, the zero and the ball.
Model CommonModel(std::span<const double> readings, const Gauge& gauge, const Statements& st) {
  Model m;
  m.ball = gauge.ball;
  m.displacement = MeanDisplacement(readings, gauge.zero);
  const Real sqrt3 = std::sqrt(3.0L);
  AddComponent(m, Input::Displacement, Source::Resolution, Distribution::Rectangular,
               st.resolution / sqrt3);
  AddComponent(m, Input::Displacement, Source::ZeroResolution, Distribution::Rectangular,
               st.zeroResolution / sqrt3);
  AddComponent(m, Input::Displacement, Source::Certificate, Distribution::Normal, st.uDisplacement);
  if (readings.size() >= 2)
    AddComponent(m, Input::Displacement, Source::Repeatability, Distribution::StudentT,
                 RepeatabilityOfMean(readings), static_cast<Real>(readings.size() - 1));
  AddComponent(m, Input::Ball, Source::Tolerance, Distribution::Rectangular,
               st.ballTolerance / sqrt3);
  AddComponent(m, Input::Ball, Source::Certificate, Distribution::Normal, st.uBall);
  return m;
}

// The denominator m of Rc = x^2 / (m s) + s / 2 for a size stated as `kind`.
Real SizeDenominator(GaugeSize kind) {
  switch (kind) {
    case GaugeSize::Spacing:
      return 8;
    case GaugeSize::LegCircle:
      return 2;
    case GaugeSize::LegSpacing:
      return 6;
  }
  return 8;
}

// The factor f of x = f A for a size stated as `kind`.
Real SizeFactor(GaugeSize kind) {
  switch (kind) {
    case GaugeSize::Spacing:
      return 2;
    case GaugeSize::LegCircle:
      return 1;
    case GaugeSize::LegSpacing:
      return Sqrt(3);
  }
  return 2;
}

// dR/dd or dRc/dd: the signed ball radius is +d/2 for Internal, -d/2 for External.
Real BallRadiusSlope(MeasurementType type) {
  return type == MeasurementType::Internal ? 0.5L : -0.5L;
}

// The partial derivatives of the model by Size (or MasterRadius), Ball and Displacement.
struct Sensitivities {
  Real first = 0;
  Real ball = 0;
  Real displacement = 0;
};

Sensitivities RadiusSensitivities(const Model& m) {
  Sensitivities c;
  c.ball = BallRadiusSlope(m.type);
  // With a zero size the gauge formula gives the ball correction alone.
  if (m.size == 0) return c;
  const Real x = m.size;
  const Real s = m.displacement;
  const Real denominator = SizeDenominator(m.kind);
  // dR/dx = 2 x / (m s);  dR/ds = 1/2 - x^2 / (m s^2).
  c.first = Div(Mul(x, 2), Mul(denominator, s));
  c.displacement = Sub(0.5L, Div(Mul(x, x), Mul(denominator, Mul(s, s))));
  return c;
}

Sensitivities CalibrationSensitivities(const Model& m) {
  Sensitivities c;
  const Real s = m.displacement;
  double r = ToDouble(Div(m.ball, 2));
  if (m.type == MeasurementType::External) r = -r;
  const Real rc = Sub(m.masterRadius, r);
  const Real a = Sqrt(Mul(s, Sub(Mul(rc, 2), s)));
  const Real f = SizeFactor(m.kind);
  // A = sqrt(s (2 Rc - s)): dA/dRc = s / A, dA/ds = (Rc - s) / A; Rc = R - r.
  c.first = Div(Mul(f, s), a);
  c.displacement = Div(Mul(f, Sub(rc, s)), a);
  c.ball = Mul(c.first, -BallRadiusSlope(m.type));
  return c;
}

Real SensitivityTo(const Model& m, const Sensitivities& c, Input input) {
  switch (input) {
    case Input::Size:
      return m.measurand == Measurand::Radius ? c.first : 0;
    case Input::MasterRadius:
      return m.measurand == Measurand::Size ? c.first : 0;
    case Input::Ball:
      return c.ball;
    case Input::Displacement:
      return c.displacement;
  }
  return 0;
}

}  // namespace

double MeanDisplacement(std::span<const double> readings, double zero) {
  Real sum = 0;
  for (double x : readings) sum = Add(sum, x);
  return ToDouble(Sub(Div(sum, static_cast<Real>(readings.size())), zero));
}

Real RepeatabilityOfMean(std::span<const double> readings) {
  const std::size_t n = readings.size();
  if (n < 2) return 0;
  Real sum = 0;
  for (double x : readings) sum += x;
  const Real mean = sum / n;
  Real squares = 0;
  for (double x : readings) squares += (x - mean) * (x - mean);
  return std::sqrt(squares / (n - 1) / n);
}

Model RadiusModel(const Gauge& gauge, MeasurementType type, std::span<const double> readings,
                  const Statements& statements) {
  Model m = CommonModel(readings, gauge, statements);
  m.measurand = Measurand::Radius;
  m.kind = gauge.kind;
  m.type = type;
  m.size = gauge.size;
  const Real sqrt3 = std::sqrt(3.0L);
  AddComponent(m, Input::Size, Source::Tolerance, Distribution::Rectangular,
               statements.sizeTolerance / sqrt3);
  AddComponent(m, Input::Size, Source::Certificate, Distribution::Normal, statements.uSize);
  return m;
}

Model CalibrationModel(const Gauge& gauge, double masterRadius, MeasurementType type,
                       std::span<const double> readings, const Statements& statements) {
  Model m = CommonModel(readings, gauge, statements);
  m.measurand = Measurand::Size;
  m.kind = gauge.kind;
  m.type = type;
  m.masterRadius = masterRadius;
  AddComponent(m, Input::MasterRadius, Source::Certificate, Distribution::Normal,
               statements.uMasterRadius);
  return m;
}

FirstOrderResult EvaluateFirstOrder(const Model& model, Real k, std::string_view decimalSeparator) {
  FirstOrderResult result;
  result.measurand = model.measurand;
  result.k = k;
  Sensitivities c;
  if (model.measurand == Measurand::Radius) {
    const Gauge gauge{model.kind, model.size, model.ball, 0};
    result.estimate = SpherometerRadius(gauge, model.displacement, model.type);
    c = RadiusSensitivities(model);
  } else {
    result.estimate = CalibratedSize(model.kind, model.ball, model.masterRadius, model.displacement,
                                     model.type, decimalSeparator);
    c = CalibrationSensitivities(model);
  }
  Real variance = 0;
  for (const Component& component : model.components) {
    const Real sensitivity = SensitivityTo(model, c, component.input);
    const Real u = Mul(std::fabs(sensitivity), component.u);
    result.budget.push_back({component, sensitivity, u});
    variance = Add(variance, Mul(u, u));
  }
  const Real u = Sqrt(variance);
  result.u = ToDouble(u);
  result.expanded = ToDouble(Mul(k, u));
  result.dof = EffectiveDegreesOfFreedom(result.budget);
  return result;
}

Real EffectiveDegreesOfFreedom(std::span<const Contribution> budget) {
  Real variance = 0;
  Real denominator = 0;
  for (const Contribution& c : budget) {
    const Real v = c.u * c.u;
    variance += v;
    if (std::isfinite(c.component.dof)) denominator += v * v / c.component.dof;
  }
  if (denominator == 0 || variance == 0) return kInfinity;
  return variance * variance / denominator;
}

}  // namespace sagitor
