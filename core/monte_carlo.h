// The propagation of distributions by a Monte Carlo method (JCGM 101), and its check of
// the first-order result.
//
// Each trial draws every component of the model (uncertainty.h) from its distribution,
// adds the draws to the input estimates and evaluates the model's algebraic form in
// extended precision:
//   rectangular   estimate + a (2 U - 1),  a = sqrt 3 u,  U uniform on [0, 1)
//   normal        estimate + u Z,  Z standard normal (Box-Muller)
//   t, nu d.o.f.  estimate + u Z / sqrt(X / nu),  X chi-squared with nu d.o.f.
// The generator is the standard's 64-bit Mersenne twister (std::mt19937_64, whose output
// is fixed by the C++ standard) with the seed of the options, and the uniform and normal
// numbers are formed here, so a seed gives the same result on every build.
//
// Trials run in batches of M (10^4 by default). The estimate is the mean of all trials,
// u their standard deviation, and the probabilistically symmetric coverage interval for
// coverage p has, in each batch, the ((1 - p)/2)-th and ((1 + p)/2)-th order statistics
// as ends (JCGM 101 7.7); the interval is the average of the batches' ends, so memory
// stays at one batch. The adaptive procedure (JCGM 101 7.9) runs batches until twice the
// standard deviation of the batch averages of the estimate, u and both ends is within the
// numerical tolerance, or until the trial limit. The estimate's averages are checked only
// where the output has a variance and u's only where it has a fourth moment (a t-input
// with more than 4 degrees of freedom): otherwise their spread has no finite size and
// cannot settle; u is then that of all the trials run.
//
// A trial beyond the model's domain has no finite value:
//   - radius: a displacement of the other sign than the estimate's, or zero. The surface
//     is then flat or curved the other way: the radius has passed through infinity.
//     Such a trial counts as an infinite radius on the estimate's side, so an interval
//     that reaches it has an infinite end (it includes a flat surface);
//   - calibration: a displacement not strictly between 0 and the diameter of the ball
//     centres' circle gives no size; such a trial counts as minus infinity.
// The mean and u then do not exist and are absent, as they are when a t-distributed
// input has too few degrees of freedom for a mean (nu <= 1) or a variance (nu <= 2).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "core/float_env.h"
#include "core/uncertainty.h"

namespace sagitor {

struct MonteCarloOptions {
  std::uint64_t seed = 1;
  std::size_t batch = 10000;  // trials per batch, M
  // A fixed number of trials, rounded up to whole batches; 0 for the adaptive procedure.
  std::size_t trials = 0;
  std::size_t maxTrials = 2000000;  // where the adaptive procedure gives up
  // The numerical tolerance of the adaptive procedure; 0 for half a unit of the second
  // significant digit of the propagated u (when u does not exist: of the interval's
  // half-width, or of its finite end's distance from the model's value at the estimates).
  Real tolerance = 0;
};

struct MonteCarloResult {
  std::size_t trials = 0;
  bool converged = false;          // the adaptive procedure reached its tolerance
  std::size_t beyondTrials = 0;    // trials beyond the model's domain (above)
  Real coverage = 0;               // p of the interval
  std::optional<double> estimate;  // mean of the trials
  std::optional<double> u;         // standard deviation of the trials
  double low = 0;                  // probabilistically symmetric coverage interval;
  double high = 0;                 // an end beyond the domain is infinite
};

// Propagates the model's distributions for the coverage interval of probability p.
// Raises nothing; a model whose estimate fails gives trials beyond the domain.
MonteCarloResult PropagateDistributions(const Model& model, Real coverage,
                                        const MonteCarloOptions& options = {});

// The first-order result checked against the Monte Carlo result, as JCGM 101 section 8
// validates it: with y the first-order estimate and U = k u,
//   dLow = |y - U - low|,  dHigh = |y + U - high|,
// and the interval agrees when both are within the numerical tolerance of the first-order
// u to two significant digits, the digits printed.
struct Validation {
  double tolerance = 0;  // half a unit of u's second significant digit
  double dLow = 0;
  double dHigh = 0;
  bool uAgrees = false;         // the Monte Carlo u exists and is within the tolerance of u
  bool intervalAgrees = false;  // y +- U is the Monte Carlo interval, within the tolerance
  // When they do not agree: the interval's half-width (high - low) / 2, the U to print
  // for it, and its ends about the first-order estimate (y - low and high - y), which
  // differ for a skewed distribution. Infinite for an interval that includes a flat.
  double halfWidth = 0;
  double below = 0;
  double above = 0;
};

Validation CompareWithMonteCarlo(const FirstOrderResult& firstOrder,
                                 const MonteCarloResult& monteCarlo);

// Both in one: the Monte Carlo propagation for the coverage that k stands for (a normal
// distribution's, CoverageProbability(k)), run to half the first order's tolerance so
// that its own noise (a standard deviation of a quarter of that tolerance at most) seldom
// decides, and the comparison. Raises what EvaluateFirstOrder raises.
struct CheckedUncertainty {
  FirstOrderResult firstOrder;
  MonteCarloResult monteCarlo;
  Validation validation;
};
CheckedUncertainty CheckFirstOrder(const Model& model, Real k, std::string_view decimalSeparator,
                                   MonteCarloOptions options = {});

}  // namespace sagitor
