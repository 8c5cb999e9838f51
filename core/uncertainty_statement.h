// What the program states about the uncertainty of a radius or a calibrated size: the
// first-order result checked by a Monte Carlo propagation (monte_carlo.h), and the rule
// that decides which of the two is stated.
//
// The first-order statement, u and U = k u, stands when the Monte Carlo u agrees with u
// to the two digits printed and the Monte Carlo's probabilistically symmetric interval
// for the coverage that k stands for (95.45 % for k = 2) lies within y - U .. y + U, both
// up to the numerical tolerance of u (half a unit of its second significant digit). A
// first-order interval wider than the Monte Carlo's is conservative and stays: a single
// reading whose resolution dominates is close to rectangular, and +-1.65 u already holds
// 95.45 % of it.
//
// Otherwise the Monte Carlo's statement is made: u is the standard deviation of the trials
// (the first-order u where they have none: a Student's t input of two or fewer degrees of
// freedom, or trials through a flat surface), and U is the larger distance of the
// interval's ends from y, so that y +- U holds the whole interval however lopsided it is.
// An interval that reaches a flat surface (an infinite radius), or readings that give no
// size, has an infinite end, and U is infinite.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>

#include "core/float_env.h"
#include "core/monte_carlo.h"
#include "core/uncertainty.h"

namespace sagitor {

struct StatedUncertainty {
  Measurand measurand = Measurand::Radius;
  double estimate = 0;           // the radius or size as shown
  double u = 0;                  // the standard uncertainty stated
  double expanded = 0;           // U; infinite when the interval has an infinite end
  Real k = 2;                    // the coverage factor as chosen
  Real coverage = 0;             // the coverage probability k stands for
  bool firstOrder = true;        // the first-order statement stands
  bool uFromMonteCarlo = false;  // u is the trials' standard deviation
  // The first-order statement, as checked.
  double firstOrderU = 0;
  double firstOrderExpanded = 0;
  // The Monte Carlo interval's ends as distances from the estimate: y - low and high - y
  // (a negative distance puts that end on the other side of y); infinite for an end
  // beyond the model's domain.
  double below = 0;
  double above = 0;
  bool converged = true;  // the adaptive procedure reached its tolerance
  std::size_t trials = 0;
};

// The statement for a checked result, by the rule above.
StatedUncertainty StateUncertainty(const CheckedUncertainty& checked);

// CheckFirstOrder and StateUncertainty for one model, remembered by the model's inputs:
// the same inputs give the same statement (the Monte Carlo's seed is fixed), so a batch
// of readings pays for each different line once. At most `capacity` statements are kept;
// when the memory is full it starts afresh. Raises what EvaluateFirstOrder raises (and
// remembers nothing then).
class UncertaintyChecker {
 public:
  explicit UncertaintyChecker(std::size_t capacity = 16384) : capacity_(capacity) {}

  StatedUncertainty Check(const Model& model, Real k, std::string_view decimalSeparator);

 private:
  std::size_t capacity_;
  std::unordered_map<std::string, StatedUncertainty> memory_;
};

// The interval of a Monte Carlo statement in words: "from 11000 below the radius to 29000
// above it", with "a flat surface" (or, for a size, "readings that give no size") for an
// infinite end. Distances are rounded outwards to two significant digits. `name` names
// the value ("radius" or "size" when it is empty).
std::string IntervalInWords(const StatedUncertainty& stated, std::string_view decimalSeparator,
                            std::string_view name = {});

// The window's tooltip for the radius box, in a few words: "U = 1.5 (k = 2): expanded
// uncertainty of the radius, U = k·u with standard uncertainty u = 0.75; displacement
// read to ± 0.0005" (the last part only for a resolution above 0; "of the size" for a
// calibration). Where the Monte Carlo's statement is made, it says so and gives the
// interval. u and U rounded up to two significant digits.
std::string UncertaintyTooltip(const StatedUncertainty& stated, Real resolution,
                               std::string_view decimalSeparator);

// An expanded uncertainty or a standard uncertainty as printed: two significant digits
// rounded up, "inf" for an infinite one.
std::string UncertaintyText(double value, std::string_view decimalSeparator);

// A coverage probability in percent to two decimals: "95.45" for k = 2.
std::string CoveragePercent(Real coverage, std::string_view decimalSeparator);

}  // namespace sagitor
