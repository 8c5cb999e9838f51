// The floating-point environment every computation of the program runs in.
//
// All arithmetic is done in 80-bit extended precision (`Real`, 64-bit significand),
// rounded to nearest. No computation may go on with an infinity or a NaN: a step that
// divides a finite non-zero number by zero, performs an invalid operation or
// overflows stops the computation with EDivByZero, EInvalidOp or EOverflow. So each
// step that can fault goes through one of the checked operations below, which look at
// the step's operands and result and raise the matching error kind for the first
// faulting step. Underflow and inexact results pass silently. Checking values rather
// than the processor's status flags keeps the behaviour independent of how the
// compiler schedules the arithmetic.
#pragma once

#include <cmath>
#include <limits>

namespace sagitor {

using Real = long double;

static_assert(std::numeric_limits<Real>::digits == 64 &&
                  std::numeric_limits<Real>::max_exponent == 16384,
              "Sagitor computes in the x87 80-bit extended format; this target has no such "
              "long double and would compute different results");

// Rounding to nearest, 64-bit precision, no pending flags. Called at start-up and again
// before every floating-point error propagates.
void InitFloatEnvironment();

[[noreturn]] void RaiseDivByZero();
[[noreturn]] void RaiseInvalidOp();
[[noreturn]] void RaiseOverflow();

namespace detail {
// An infinity or NaN made from finite operands is the trace of a faulting step.
inline Real Checked(Real result, Real a, Real b) {
  if (std::isfinite(result)) [[likely]]
    return result;
  if (std::isnan(result)) {
    if (!std::isnan(a) && !std::isnan(b)) RaiseInvalidOp();
  } else if (!std::isinf(a) && !std::isinf(b)) {
    RaiseOverflow();
  }
  return result;
}
}  // namespace detail

inline Real Add(Real a, Real b) { return detail::Checked(a + b, a, b); }
inline Real Sub(Real a, Real b) { return detail::Checked(a - b, a, b); }
inline Real Mul(Real a, Real b) { return detail::Checked(a * b, a, b); }

inline Real Div(Real a, Real b) {
  if (b == 0 && std::isfinite(a)) {
    if (a == 0) RaiseInvalidOp();  // 0 / 0
    RaiseDivByZero();
  }
  return detail::Checked(a / b, a, b);
}

inline Real Sqrt(Real a) { return detail::Checked(std::sqrt(a), a, 0); }

// Two-argument arctangent of y over x, in (-pi, pi].
inline Real ArcTan2(Real y, Real x) { return detail::Checked(std::atan2(y, x), y, x); }

inline Real Sin(Real a) { return detail::Checked(std::sin(a), a, 0); }

// Stores an extended value into a double, rounding to nearest. A finite value beyond
// the double range overflows; one below it becomes a subnormal or zero.
inline double ToDouble(Real a) {
  const double d = static_cast<double>(a);
  if (std::isinf(d) && !std::isinf(a)) RaiseOverflow();
  return d;
}

// pi rounded to nearest in the extended format.
inline constexpr Real kPi = 3.141592653589793238462643383279502884L;

}  // namespace sagitor
