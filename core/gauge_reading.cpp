// The resolution of a number text, and the inverse of the gauge formula. The radius of
// the ball-centre circle through the outer balls at (-c/2, 0), (c/2, 0) and the plunger
// at (0, s) is Rc = c^2 / (8 s) + s / 2; the inverse is the sagitta of the chord c on a
// circle of radius Rc.
#include "core/gauge_reading.h"

#include <cmath>

#include "core/errors.h"
#include "core/number_text.h"

namespace sagitor {

namespace {

// value * 10^n, with the power TextToReal forms (its exact product chain) where the
// extended range holds it: one rounding for a scale-down too, so half of 10^-3 is the
// nearest 0.0005.
Real ScaledByTen(Real value, long long n) {
  const long long size = n < 0 ? -n : n;
  if (size > kMaxPowerOfTen) return value * std::pow(10.0L, n);
  const Real power = PowerOfTen(size);
  return n >= 0 ? value * power : value / power;
}

}  // namespace

long long LastDigitExponent(std::string_view text, const RegionalNumberFormat& format) {
  std::string_view s = TrimBlanksAndControls(text);
  // Fraction digits: those after the decimal separator, up to an exponent.
  long long fractionDigits = 0;
  const std::size_t sep = s.find(format.decimalSeparator);
  std::size_t pos = 0;
  if (sep != std::string_view::npos) {
    pos = sep + format.decimalSeparator.size();
    while (pos < s.size() && IsDigit(s[pos])) {
      ++fractionDigits;
      ++pos;
    }
  }
  // The exponent, if any (saturated far beyond any double).
  long long exponent = 0;
  const std::size_t e = s.find_first_of("eE", sep == std::string_view::npos ? 0 : pos);
  if (e != std::string_view::npos) {
    std::size_t i = e + 1;
    const bool negative = i < s.size() && s[i] == '-';
    if (i < s.size() && (s[i] == '-' || s[i] == '+')) ++i;
    for (; i < s.size() && IsDigit(s[i]); ++i)
      if (exponent < 100000) exponent = exponent * 10 + (s[i] - '0');
    if (negative) exponent = -exponent;
  }
  return exponent - fractionDigits;
}

Real DefaultResolution(std::string_view text, const RegionalNumberFormat& format) {
  return HalfUnitOfDigit(LastDigitExponent(text, format));
}

Real HalfUnitOfDigit(long long exponent) { return ScaledByTen(0.5L, exponent); }

double ReadingForRadius(double c, Real d, double radius, MeasurementType type,
                        std::string_view decimalSeparator) {
  // 1. The ball radius and its sign, as GaugeRadius takes them.
  double r = ToDouble(Div(d, 2));
  if (type == MeasurementType::External) r = -r;
  // 2. The circle of the ball centres: GaugeRadius adds r to its radius.
  const Real rc = Sub(radius, r);
  // 3. Half the spacing; the spacing's sign does not matter.
  const Real h = Div(std::fabs(static_cast<Real>(c)), 2);
  if (h == 0) throw ENoReading();
  const Real a = std::fabs(rc);
  if (a < h)
    throw ENoReading(RealToText(ToDouble(a), decimalSeparator),
                     RealToText(ToDouble(h), decimalSeparator));
  // 4. The sagitta a - sqrt(a^2 - h^2), written as h^2 / (a + sqrt(a^2 - h^2)) so that a
  //    large circle loses no digits to the difference of two near numbers.
  const Real root = Sqrt(Mul(Sub(a, h), Add(a, h)));
  Real s = Div(Mul(h, h), Add(a, root));
  // 5. The displacement has the sign of the circle.
  if (rc < 0) s = -s;
  return ToDouble(s);
}

}  // namespace sagitor
