// The Monte Carlo propagation: sampling, batches, the adaptive stop and the comparison.
#include "core/monte_carlo.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <random>
#include <vector>

#include "core/coverage.h"

namespace sagitor {

namespace {

constexpr Real kInfinity = std::numeric_limits<Real>::infinity();

// Uniform, normal and t-distributed numbers from the 64-bit Mersenne twister.
class Sampler {
 public:
  explicit Sampler(std::uint64_t seed) : engine_(seed) {}

  // Uniform on [0, 1), 53 random bits.
  double Uniform() { return static_cast<double>(engine_() >> 11) * 0x1p-53; }

  // Standard normal by the Box-Muller transform, both numbers of a pair used.
  double Normal() {
    if (hasSpare_) {
      hasSpare_ = false;
      return spare_;
    }
    const double radius = std::sqrt(-2 * std::log(1 - Uniform()));  // 1 - U lies in (0, 1]
    const double angle = 2 * std::numbers::pi * Uniform();
    spare_ = radius * std::sin(angle);
    hasSpare_ = true;
    return radius * std::cos(angle);
  }

  // Gamma distribution of shape a and scale 1 (Marsaglia and Tsang), a > 0.
  double Gamma(double a) {
    if (a < 1) return Gamma(a + 1) * std::pow(1 - Uniform(), 1 / a);
    const double d = a - 1.0 / 3;
    const double c = 1 / std::sqrt(9 * d);
    for (;;) {
      const double z = Normal();
      double v = 1 + c * z;
      if (v <= 0) continue;
      v = v * v * v;
      const double u = 1 - Uniform();
      if (std::log(u) < z * z / 2 + d - d * v + d * std::log(v)) return d * v;
    }
  }

  // Student's t with nu degrees of freedom: Z / sqrt(X / nu), X = 2 Gamma(nu / 2).
  double StudentT(double nu) { return Normal() / std::sqrt(2 * Gamma(nu / 2) / nu); }

 private:
  std::mt19937_64 engine_;
  double spare_ = 0;
  bool hasSpare_ = false;
};

// The model's inputs as one trial draws them.
struct Trial {
  Real size = 0;  // or the master radius
  Real ball = 0;
  Real displacement = 0;
};

Real Draw(Sampler& sampler, const Component& c) {
  switch (c.distribution) {
    case Distribution::Rectangular:
      return std::sqrt(3.0L) * c.u * (2 * static_cast<Real>(sampler.Uniform()) - 1);
    case Distribution::Normal:
      return c.u * sampler.Normal();
    case Distribution::StudentT:
      return c.u * sampler.StudentT(static_cast<double>(c.dof));
  }
  return 0;
}

// The algebraic model of the header of uncertainty.h, for one trial; the ends of the
// domain as described in monte_carlo.h.
Real Evaluate(const Model& m, const Trial& t) {
  const Real r = (m.type == MeasurementType::Internal ? 0.5L : -0.5L) * t.ball;
  const Real s = t.displacement;
  if (m.measurand == Measurand::Radius) {
    const bool negative = m.displacement < 0;
    if (s == 0 || (s < 0) != negative) return negative ? -kInfinity : kInfinity;
    Real rc = 0;
    if (t.size != 0) {
      const Real denominator = m.kind == GaugeSize::Spacing     ? 8
                               : m.kind == GaugeSize::LegCircle ? 2
                                                                : 6;
      rc = t.size * t.size / (denominator * s) + s / 2;
    }
    return rc + r;
  }
  const Real g = s * (2 * (t.size - r) - s);
  if (!(g > 0)) return -kInfinity;
  const Real factor = m.kind == GaugeSize::Spacing     ? 2
                      : m.kind == GaugeSize::LegCircle ? 1
                                                       : std::sqrt(3.0L);
  return factor * std::sqrt(g);
}

// The statistics of one batch.
struct Batch {
  Real mean = 0;
  Real variance = 0;
  Real low = 0;
  Real high = 0;
};

Batch Summarise(std::vector<double>& values, Real coverage) {
  Batch b;
  const std::size_t m = values.size();
  Real sum = 0;
  for (double v : values) sum += v;
  b.mean = sum / m;
  Real squares = 0;
  for (double v : values) squares += (v - b.mean) * (v - b.mean);
  b.variance = m > 1 ? squares / (m - 1) : 0;
  // The order statistics of the symmetric interval: q = pM rounded, r = (M - q) / 2
  // rounded up, ends at r and r + q (counted from 1).
  const std::size_t q =
      std::min<std::size_t>(m - 1, static_cast<std::size_t>(std::floor(coverage * m + 0.5L)));
  const std::size_t r = std::max<std::size_t>(1, (m - q + 1) / 2);
  const auto at = [&](std::size_t i) { return values.begin() + static_cast<std::ptrdiff_t>(i); };
  std::nth_element(values.begin(), at(r - 1), values.end());
  b.low = values[r - 1];
  std::nth_element(at(r), at(r + q - 1), values.end());
  b.high = values[r + q - 1];
  return b;
}

// Twice the standard deviation of the average of the batch values; 0 when they are all
// the same infinity, infinite when only some are infinite.
Real Spread(const std::vector<Real>& values) {
  const std::size_t h = values.size();
  if (std::isinf(values[0]) &&
      std::all_of(values.begin(), values.end(), [&](Real v) { return v == values[0]; }))
    return 0;
  Real sum = 0;
  for (Real v : values) sum += v;
  const Real mean = sum / h;
  Real squares = 0;
  for (Real v : values) squares += (v - mean) * (v - mean);
  const Real spread = 2 * std::sqrt(squares / (h * (h - 1)));
  return std::isnan(spread) ? kInfinity : spread;
}

// Whether a t-distributed input leaves the output without a mean or a variance.
bool HasMoment(const Model& m, Real order) {
  return std::none_of(m.components.begin(), m.components.end(), [&](const Component& c) {
    return c.distribution == Distribution::StudentT && c.dof <= order;
  });
}

// The tolerance of the adaptive procedure from the trials themselves: that of their u;
// without one, that of the interval's half-width, or of its finite end's distance from
// the model's value at the estimates.
Real OwnTolerance(bool moments, const std::vector<Real>& variances, const std::vector<Real>& lows,
                  const std::vector<Real>& highs, Real centre) {
  const auto average = [](const std::vector<Real>& v) {
    Real sum = 0;
    for (Real x : v) sum += x;
    return sum / v.size();
  };
  Real typical = 0;
  if (moments) {
    typical = std::sqrt(average(variances));
  } else {
    const Real low = average(lows);
    const Real high = average(highs);
    typical = std::isfinite(low) && std::isfinite(high) ? (high - low) / 2
              : std::isfinite(low)                      ? std::fabs(centre - low)
                                                        : std::fabs(high - centre);
  }
  return std::isfinite(typical) ? NumericalTolerance(static_cast<double>(typical)) : 0;
}

}  // namespace

MonteCarloResult PropagateDistributions(const Model& model, Real coverage,
                                        const MonteCarloOptions& options) {
  MonteCarloResult result;
  result.coverage = coverage;
  Sampler sampler(options.seed);
  const std::size_t m = std::max<std::size_t>(options.batch, 2);
  const Trial estimates{model.measurand == Measurand::Radius ? model.size : model.masterRadius,
                        model.ball, model.displacement};
  // Each trial is computed in extended precision and kept as a double.
  // The input in the size's place: the size of a radius, the master's radius of a size.
  const Input first = model.measurand == Measurand::Radius ? Input::Size : Input::MasterRadius;
  const Real centre = Evaluate(model, estimates);
  std::vector<double> values(m);
  std::vector<Real> means, variances, lows, highs;
  const bool hasMean = HasMoment(model, 1);
  const bool hasVariance = HasMoment(model, 2);
  // The batch averages of the mean settle only where the variance exists, those of u
  // only where the fourth moment does.
  const bool meanSettles = hasVariance;
  const bool uSettles = HasMoment(model, 4);
  for (;;) {
    for (double& value : values) {
      Trial t = estimates;
      for (const Component& c : model.components) {
        const Real draw = Draw(sampler, c);
        if (c.input == Input::Ball)
          t.ball += draw;
        else if (c.input == Input::Displacement)
          t.displacement += draw;
        else if (c.input == first)
          t.size += draw;
      }
      value = static_cast<double>(Evaluate(model, t));
      if (std::isinf(value)) ++result.beyondTrials;
    }
    result.trials += m;
    const Batch b = Summarise(values, coverage);
    means.push_back(b.mean);
    variances.push_back(b.variance);
    lows.push_back(b.low);
    highs.push_back(b.high);
    const bool moments = result.beyondTrials == 0 && hasMean && hasVariance;

    if (options.trials != 0) {
      result.converged = true;
      if (result.trials >= options.trials) break;
      continue;
    }
    if (means.size() < 2) continue;
    // The tolerance: given, or from the u (or the half-width) of all trials so far.
    Real tolerance = options.tolerance;
    if (tolerance == 0) tolerance = OwnTolerance(moments, variances, lows, highs, centre);
    std::vector<Real> deviations;
    for (Real v : variances) deviations.push_back(std::sqrt(v));
    const bool stable = Spread(lows) <= tolerance && Spread(highs) <= tolerance &&
                        (!moments || !meanSettles || Spread(means) <= tolerance) &&
                        (!moments || !uSettles || Spread(deviations) <= tolerance);
    if (stable) {
      result.converged = true;
      break;
    }
    if (result.trials >= options.maxTrials) break;
  }

  // All trials: the batches' means and sums of squares pooled, the ends averaged.
  const std::size_t h = means.size();
  Real mean = 0, low = 0, high = 0;
  for (std::size_t i = 0; i < h; ++i) {
    mean += means[i];
    low += lows[i];
    high += highs[i];
  }
  mean /= h;
  Real squares = 0;
  for (std::size_t i = 0; i < h; ++i)
    squares += (m - 1) * variances[i] + m * (means[i] - mean) * (means[i] - mean);
  result.low = static_cast<double>(low / h);
  result.high = static_cast<double>(high / h);
  if (result.beyondTrials == 0 && hasMean) result.estimate = static_cast<double>(mean);
  if (result.beyondTrials == 0 && hasVariance)
    result.u = static_cast<double>(std::sqrt(squares / (h * m - 1)));
  return result;
}

Validation CompareWithMonteCarlo(const FirstOrderResult& firstOrder,
                                 const MonteCarloResult& monteCarlo) {
  Validation v;
  const Real y = firstOrder.estimate;
  const Real expanded = firstOrder.expanded;
  v.tolerance = NumericalTolerance(firstOrder.u);
  v.dLow = static_cast<double>(std::fabs(y - expanded - monteCarlo.low));
  v.dHigh = static_cast<double>(std::fabs(y + expanded - monteCarlo.high));
  v.uAgrees = monteCarlo.u && std::fabs(static_cast<Real>(*monteCarlo.u) - firstOrder.u) <=
                                  static_cast<Real>(v.tolerance);
  v.intervalAgrees = v.dLow <= v.tolerance && v.dHigh <= v.tolerance;
  v.halfWidth = static_cast<double>((static_cast<Real>(monteCarlo.high) - monteCarlo.low) / 2);
  v.below = static_cast<double>(y - monteCarlo.low);
  v.above = static_cast<double>(monteCarlo.high - y);
  return v;
}

CheckedUncertainty CheckFirstOrder(const Model& model, Real k, std::string_view decimalSeparator,
                                   MonteCarloOptions options) {
  CheckedUncertainty checked;
  checked.firstOrder = EvaluateFirstOrder(model, k, decimalSeparator);
  if (options.tolerance == 0) options.tolerance = NumericalTolerance(checked.firstOrder.u) / 2.0L;
  checked.monteCarlo = PropagateDistributions(model, CoverageProbability(k), options);
  checked.validation = CompareWithMonteCarlo(checked.firstOrder, checked.monteCarlo);
  return checked;
}

}  // namespace sagitor
