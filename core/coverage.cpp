// Coverage factors from the t-distribution, and the decimal rounding of printed
// uncertainties. The decimal work goes through std::to_chars and std::from_chars, which
// are exact and independent of the locale.
#include "core/coverage.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <string>

namespace sagitor {

namespace {

// The continued fraction of the regularized incomplete beta function (modified Lentz),
// valid for x < (a + 1) / (a + b + 2).
Real BetaFraction(Real a, Real b, Real x) {
  constexpr Real kTiny = 1e-4000L;
  constexpr Real kEps = std::numeric_limits<Real>::epsilon();
  Real c = 1;
  Real d = 1 - (a + b) * x / (a + 1);
  if (std::fabs(d) < kTiny) d = kTiny;
  d = 1 / d;
  Real h = d;
  for (int m = 1; m <= 10000; ++m) {
    const Real m2 = 2 * m;
    // The even step, then the odd step of the fraction.
    Real num = m * (b - m) * x / ((a + m2 - 1) * (a + m2));
    d = 1 + num * d;
    c = 1 + num / c;
    if (std::fabs(d) < kTiny) d = kTiny;
    if (std::fabs(c) < kTiny) c = kTiny;
    d = 1 / d;
    h *= d * c;
    num = -(a + m) * (a + b + m) * x / ((a + m2) * (a + m2 + 1));
    d = 1 + num * d;
    c = 1 + num / c;
    if (std::fabs(d) < kTiny) d = kTiny;
    if (std::fabs(c) < kTiny) c = kTiny;
    d = 1 / d;
    const Real step = d * c;
    h *= step;
    if (std::fabs(step - 1) <= kEps) break;
  }
  return h;
}

// I_x(a, b), the regularized incomplete beta function.
Real RegularizedBeta(Real a, Real b, Real x) {
  if (x <= 0) return 0;
  if (x >= 1) return 1;
  const Real front = std::exp(std::lgamma(a + b) - std::lgamma(a) - std::lgamma(b) +
                              a * std::log(x) + b * std::log1p(-x));
  if (x < (a + 1) / (a + b + 2)) return front * BetaFraction(a, b, x) / a;
  return 1 - front * BetaFraction(b, a, 1 - x) / b;
}

// The probability that |T| exceeds t, T t-distributed with nu degrees of freedom (normal
// for an infinite nu).
Real TwoSidedTail(Real t, Real nu) {
  // Beyond 10^10 degrees of freedom the t-distribution's quantiles differ from the
  // normal's by less than 10^-9 relative, less than the logarithms of the gamma function
  // below would lose to cancellation.
  if (nu > 1e10L) return std::erfc(t / std::sqrt(2.0L));
  return RegularizedBeta(nu / 2, 0.5L, nu / (nu + t * t));
}

// Decimal digits and exponent of a positive finite double shown to `digits` significant
// digits: 0.7491 with 2 digits gives "75" and -1 (7.5e-01).
struct Decimal {
  std::string digits;
  int exponent = 0;
};

Decimal ToDecimal(double value, int digits) {
  char buffer[64];
  const auto end = std::to_chars(buffer, buffer + sizeof buffer, value,
                                 std::chars_format::scientific, digits - 1)
                       .ptr;
  Decimal d;
  const char* p = buffer;
  for (; p != end && *p != 'e'; ++p)
    if (*p >= '0' && *p <= '9') d.digits += *p;
  if (p != end) std::from_chars(p + (p[1] == '+' ? 2 : 1), end, d.exponent);
  return d;
}

// The double nearest to mantissa * 10^exponent; nullopt-like infinity beyond the range.
double FromDecimal(long long mantissa, int exponent) {
  const std::string text = std::to_string(mantissa) + "e" + std::to_string(exponent);
  double value = std::numeric_limits<double>::infinity();
  std::from_chars(text.data(), text.data() + text.size(), value);
  return value;
}

}  // namespace

Real CoverageProbability(Real k) { return std::erf(k / std::sqrt(2.0L)); }

Real StudentCoverageFactor(Real p, Real dof) {
  const Real tail = 1 - p;
  // Bracket the quantile, then halve the bracket until it cannot shrink further.
  Real lo = 0;
  Real hi = 1;
  while (TwoSidedTail(hi, dof) > tail && hi < 1e300L) hi *= 2;
  for (int i = 0; i < 20000; ++i) {
    const Real mid = lo + (hi - lo) / 2;
    if (mid <= lo || mid >= hi) break;
    if (TwoSidedTail(mid, dof) > tail)
      lo = mid;
    else
      hi = mid;
  }
  return lo + (hi - lo) / 2;
}

double RoundedUp(double u) {
  if (!(u > 0) || !std::isfinite(u)) return u;
  // The 15 significant digits the program shows; any non-zero digit after the second
  // rounds the second up.
  const Decimal shown = ToDecimal(u, 15);
  long long lead = (shown.digits[0] - '0') * 10 + (shown.digits[1] - '0');
  if (shown.digits.find_first_not_of('0', 2) != std::string::npos) ++lead;
  const double rounded = FromDecimal(lead, shown.exponent - 1);
  if (std::isinf(rounded)) RaiseOverflow();
  return rounded;
}

double RoundedDown(double u) {
  if (!(u > 0) || !std::isfinite(u)) return u;
  const Decimal shown = ToDecimal(u, 15);
  const long long lead = (shown.digits[0] - '0') * 10 + (shown.digits[1] - '0');
  return FromDecimal(lead, shown.exponent - 1);
}

double NumericalTolerance(double u, int digits) {
  if (!(u > 0) || !std::isfinite(u)) return 0;
  // u = c * 10^l with c of `digits` digits (after rounding, so 0.996 is 1.0 * 10^0);
  // the tolerance is 10^l / 2.
  const Decimal d = ToDecimal(u, digits);
  return FromDecimal(5, d.exponent - digits);
}

}  // namespace sagitor
