// Coverage factors, coverage probabilities, and uncertainties as they are printed.
//
// An expanded uncertainty U = k u says: the value lies within y - U .. y + U with the
// coverage probability p that k stands for. For a normal distribution p = erf(k / sqrt 2)
// (95.45 % for k = 2); for a t-distribution with nu degrees of freedom the factor for p
// is its two-sided quantile t_p(nu), which grows as nu falls (4.53 for p = 95.45 % and
// nu = 2).
#pragma once

#include "core/float_env.h"

namespace sagitor {

// The coverage probability of the interval y +- k u for a normal distribution:
// erf(k / sqrt 2). 0.9544997 for k = 2.
Real CoverageProbability(Real k);

// The coverage factor t_p(nu) for which a t-distribution with `dof` degrees of freedom
// lies within +- t_p with probability p (0 < p < 1); an infinite `dof` gives the normal
// distribution's factor (as does any beyond 10^10, where the two differ by less than
// 10^-9). `dof` need not be a whole number; the usual tables round an effective number of
// degrees of freedom down to a whole one first.
Real StudentCoverageFactor(Real p, Real dof);

// An uncertainty as it is printed: two significant digits, rounded up, so that the
// printed value never understates it. The value rounded is the one the program shows
// (15 significant digits), so that a value that is a two-digit decimal up to the
// rounding of its inputs stays that decimal: 0.01 stays 0.01, 0.7491 becomes 0.75,
// 0.75 stays 0.75, 0.7500000001 becomes 0.76. The result is the double nearest to the
// two-digit decimal. Zero, negative and non-finite values are returned as they are;
// EOverflow when the rounded value is beyond the double range.
double RoundedUp(double u);

// Two significant digits rounded down (towards zero) from the 15 the program shows, for
// the bounds that are widened by a smaller number. Zero, negative and non-finite values
// are returned as they are.
double RoundedDown(double u);

// The numerical tolerance of an uncertainty stated to `digits` significant digits: half a
// unit of its last digit (u = 0.75 gives 0.005, u = 16000 gives 500). 0 for u = 0.
double NumericalTolerance(double u, int digits = 2);

}  // namespace sagitor
