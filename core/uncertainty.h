// The uncertainty of a spherometer's result, evaluated as the GUM (JCGM 100) states it.
//
// Two measurement models share the inputs gauge size x (c, A or D), ball diameter d and
// displacement s (the mean of the readings less the zero):
//   radius      R = Rc(x, s) + r,  Rc = x^2 / (m s) + s / 2,  m = 8 (c), 2 (A), 6 (D),
//   calibration x = f sqrt(s (2 Rc - s)),  Rc = R_master - r,  f = 2 (c), 1 (A), sqrt 3 (D),
// with r = +d/2 for an internal (concave) surface and -d/2 for an external (convex) one;
// the calibration takes the master's radius in place of the size. The estimate is the
// value the program shows (the gauge formula's radius, or the calibrated size).
//
// Each input carries components of uncertainty, each with a standard uncertainty, a
// distribution and degrees of freedom:
//   - resolution of the readings: half-width a (by default half a unit of the last digit
//     read), rectangular, u = a / sqrt 3; the zero reading's resolution likewise. It
//     enters once for the mean, as it does not average out;
//   - tolerances of the size and the ball: half-widths a, rectangular, u = a / sqrt 3;
//   - certificates of the displacement indicator, the size, the ball and the master's
//     radius: standard uncertainties (a certificate's U divided by its k), normal;
//   - repeated readings of one surface (n >= 2): Type A, the experimental standard
//     deviation of the mean s(q) / sqrt n with n - 1 degrees of freedom (for the Monte
//     Carlo propagation, a scaled and shifted t-distribution).
// Type B components have infinitely many degrees of freedom.
//
// The combined standard uncertainty is the law of propagation to first order,
//   u^2 = sum (c_i u_i)^2,  c_i the partial derivative of the model by the component's input,
// the expanded uncertainty U = k u with the coverage factor k as chosen (2 by default),
// and the effective degrees of freedom the Welch-Satterthwaite formula
//   nu_eff = u^4 / sum (c_i u_i)^4 / nu_i.
// k stays as chosen: it is the caller's statement of coverage. nu_eff says how far that
// statement holds for a normal output: when it is small, StudentCoverageFactor(p, nu_eff)
// gives the factor the coverage p needs, and the Monte Carlo propagation (monte_carlo.h)
// gives the interval itself.
#pragma once

#include <limits>
#include <span>
#include <string_view>
#include <vector>

#include "core/float_env.h"
#include "core/gauge_radius.h"
#include "core/spherometer.h"

namespace sagitor {

enum class Measurand { Radius, Size };

// The input a component acts on. Size is the gauge size of the radius model,
// MasterRadius the master's radius of the calibration model.
enum class Input { Size, Ball, Displacement, MasterRadius };

enum class Distribution { Rectangular, Normal, StudentT };

enum class Source { Resolution, ZeroResolution, Tolerance, Certificate, Repeatability };

struct Component {
  Input input = Input::Displacement;
  Source source = Source::Resolution;
  Distribution distribution = Distribution::Rectangular;
  Real u = 0;  // standard uncertainty of the input
  Real dof = std::numeric_limits<Real>::infinity();
};

// A measurement model with its input estimates and components.
struct Model {
  Measurand measurand = Measurand::Radius;
  GaugeSize kind = GaugeSize::Spacing;
  MeasurementType type = MeasurementType::External;
  double size = 0;          // radius model: c, A or D
  double masterRadius = 0;  // calibration model
  Real ball = 0;
  double displacement = 0;  // the mean reading less the zero
  std::vector<Component> components;
};

// What the user states about the inputs. Half-widths and standard uncertainties are
// lengths in the unit of the readings; 0 leaves a component out.
// The usual resolution is DefaultResolution of the reading's text (for several readings,
// the largest of theirs), the zero's that of the zero's text.
struct Statements {
  Real resolution = 0;      // half-width of each reading (rectangular)
  Real zeroResolution = 0;  // half-width of the zero reading (rectangular)
  Real sizeTolerance = 0;   // half-width (rectangular)
  Real ballTolerance = 0;   // half-width (rectangular)
  Real uDisplacement = 0;   // certificate of the indicator (normal)
  Real uSize = 0;           // certificate of the size (normal)
  Real uBall = 0;           // certificate of the ball (normal)
  Real uMasterRadius = 0;   // certificate of the master: its U divided by its k (normal)
};

// The displacement from one or more readings of one surface: their mean less the zero,
// the mean formed in extended precision. Raises EInvalidOp for no readings.
double MeanDisplacement(std::span<const double> readings, double zero);

// The Type A standard uncertainty of the mean of the readings, s(q) / sqrt n; 0 for fewer
// than two readings.
Real RepeatabilityOfMean(std::span<const double> readings);

// The models of a radius from readings on a gauge, and of a gauge size calibrated on a
// master of radius `masterRadius` (size ignored, zero used). Raise what the mean raises.
Model RadiusModel(const Gauge& gauge, MeasurementType type, std::span<const double> readings,
                  const Statements& statements);
Model CalibrationModel(const Gauge& gauge, double masterRadius, MeasurementType type,
                       std::span<const double> readings, const Statements& statements);

// One line of the uncertainty budget.
struct Contribution {
  Component component;
  Real sensitivity = 0;  // c_i: partial derivative of the model by the component's input
  Real u = 0;            // |c_i| u_i: the contribution to the output, a standard uncertainty
};

struct FirstOrderResult {
  Measurand measurand = Measurand::Radius;
  double estimate = 0;  // the radius or the size, as shown
  std::vector<Contribution> budget;
  double u = 0;                                      // combined standard uncertainty
  Real k = 2;                                        // coverage factor, as chosen
  double expanded = 0;                               // U = k u
  Real dof = std::numeric_limits<Real>::infinity();  // effective degrees of freedom
};

// The model's estimate and its first-order uncertainty. The sensitivities are the
// analytic partial derivatives at the estimates, each step a checked extended operation.
// With a zero spacing the gauge formula gives the ball correction alone, so only the
// ball's components count. Raises what the estimate raises (EDivByZero for a zero
// displacement, ENoSpacing, EOverflow).
FirstOrderResult EvaluateFirstOrder(const Model& model, Real k, std::string_view decimalSeparator);

// The Welch-Satterthwaite effective degrees of freedom of a budget; infinity when every
// component is Type B or the combined uncertainty is 0.
Real EffectiveDegreesOfFreedom(std::span<const Contribution> budget);

}  // namespace sagitor
