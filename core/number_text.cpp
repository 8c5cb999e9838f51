// Number text conversion. Both directions follow fixed step orders in 80-bit
// arithmetic; the numbered comments match those steps so they can be checked one by one.
#include "core/number_text.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <limits>

#include "core/errors.h"

namespace sagitor {

namespace {

constexpr long long kMaxPowerOfTen = 4932;  // 10^4933 exceeds the extended range
constexpr long long kExponentReduction = 4930;

// 10 to the power j, for j >= 0, formed as 1.0 multiplied by 10, j times over, each
// product rounded to 80 bits; from 10^28 on the products round, so this is not the
// nearest value to 10^j. A power beyond the extended range overflows.
Real PowerOfTen(long long j) {
  if (j > kMaxPowerOfTen) RaiseOverflow();
  Real p = 1.0L;
  for (long long i = 0; i < j; ++i) p = p * 10;
  return p;
}

// A thousands separator of the character 0 (or none at all) never occurs in text.
bool IsNoSeparator(const std::string& sep) { return sep.empty() || sep == std::string(1, '\0'); }

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Characters, not bytes: a UTF-8 continuation byte does not start a character.
std::size_t CountCharacters(std::string_view s) {
  std::size_t n = 0;
  for (char c : s)
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++n;
  return n;
}

}  // namespace

Real TextToReal(std::string_view text, const RegionalNumberFormat& format) {
  const std::string& d = format.decimalSeparator;
  const std::string& t = format.thousandsSeparator;
  auto invalid = [&]() -> Real { throw EConvertError(std::string(text)); };

  // 1. A thousands separator anywhere makes the text invalid.
  if (t != d && !IsNoSeparator(t) && text.find(t) != std::string_view::npos) return invalid();
  // 2. Under another decimal separator a full stop is never accepted.
  if (d != "." && text.find('.') != std::string_view::npos) return invalid();

  // 3. The first decimal separator becomes the full stop.
  std::string s(text);
  if (d != "." && !d.empty()) {
    const std::size_t p = s.find(d);
    if (p != std::string::npos) {
      s.erase(p + 1, d.size() - 1);
      s[p] = '.';
    }
  }

  // 4. Blanks and control characters (codes 0 to 32) go from both ends.
  std::size_t begin = 0, end = s.size();
  while (begin < end && static_cast<unsigned char>(s[begin]) <= 32) ++begin;
  while (end > begin && static_cast<unsigned char>(s[end - 1]) <= 32) --end;
  const std::string_view body(s.data() + begin, end - begin);

  // 5. At most 255 characters.
  if (CountCharacters(body) > 255) return invalid();

  // 6. [sign] digits [. digits] [(E|e) [sign] digits], with at least one mantissa digit.
  // 7. The value is formed while reading: m accumulates every mantissa digit.
  std::size_t pos = 0;
  const std::size_t len = body.size();
  bool negative = false;
  if (pos < len && (body[pos] == '+' || body[pos] == '-')) negative = body[pos++] == '-';

  Real m = 0;
  int mantissaDigits = 0;
  long long k = 0;  // fraction digits
  while (pos < len && IsDigit(body[pos])) {
    m = m * 10 + (body[pos++] - '0');
    ++mantissaDigits;
  }
  if (pos < len && body[pos] == '.') {
    ++pos;
    while (pos < len && IsDigit(body[pos])) {
      m = m * 10 + (body[pos++] - '0');
      ++mantissaDigits;
      ++k;
    }
  }
  if (mantissaDigits == 0) return invalid();

  // The exponent is a signed 32-bit count; digits beyond its range saturate it
  // (the largest value already overflows any power of ten).
  std::int32_t e = 0;
  bool exponentNegative = false;
  if (pos < len && (body[pos] == 'E' || body[pos] == 'e')) {
    std::size_t p = pos + 1;
    bool signNegative = false;
    if (p < len && (body[p] == '+' || body[p] == '-')) signNegative = body[p++] == '-';
    if (p < len && IsDigit(body[p])) {
      exponentNegative = signNegative;
      while (p < len && IsDigit(body[p])) {
        const int digit = body[p++] - '0';
        if (e > (std::numeric_limits<std::int32_t>::max() - digit) / 10)
          e = std::numeric_limits<std::int32_t>::max();
        else
          e = e * 10 + digit;
      }
      pos = p;
    }
    // Without exponent digits the marker is left over and step 6 rejects it below.
  }

  // The sign goes onto m first, so "-0" yields a negative zero.
  Real value = negative ? -m : m;
  // n >= 0 powers of ten, by which the value is divided or multiplied.
  long long n;
  bool divide;
  if (exponentNegative) {
    n = static_cast<long long>(e) + k;
    divide = true;
  } else {
    n = static_cast<long long>(e) - k;
    divide = n < 0;
    if (divide) n = -n;
  }
  if (n > kExponentReduction) {
    value = divide ? Div(value, PowerOfTen(kExponentReduction))
                   : Mul(value, PowerOfTen(kExponentReduction));
    n -= kExponentReduction;
  }
  value = divide ? Div(value, PowerOfTen(n)) : Mul(value, PowerOfTen(n));

  // 6, continued: nothing may follow the number.
  if (pos != len) return invalid();
  // 8. The 80-bit value.
  return value;
}

namespace {

// The digit string of RealToText: a guard digit followed by the written digits.
class Digits {
 public:
  Digits() { digits_[count_++] = 0; }  // the guard digit

  // Adds one to the last digit so far and carries leftwards, possibly into the guard.
  void Increment() { IncrementAt(count_ - 1); }

  // Writes one digit; a value of 10 is written as 0 and the digits before it are
  // incremented.
  void Write(int digit) {
    if (digit == 10) {
      digits_[count_++] = 0;
      IncrementAt(count_ - 2);
    } else {
      digits_[count_++] = digit;
    }
  }

  bool GuardUsed() const { return digits_[0] != 0; }
  std::size_t Count() const { return count_; }
  int At(std::size_t i) const { return digits_[i]; }

 private:
  void IncrementAt(std::size_t i) {
    while (i > 0 && digits_[i] == 9) digits_[i--] = 0;
    ++digits_[i];
  }

  std::array<int, 20> digits_{};
  std::size_t count_ = 0;
};

// trunc and frac are exact: the integer part towards zero, and what remains.
Real Frac(Real y) { return y - std::trunc(y); }

// A digit (0 to 10) is an exact integer, so it passes through a double unchanged. The
// one fast path kept, because it is one cast and clearly pays: converting an 80-bit
// value to int switches the x87 rounding mode twice, converting a double does not
// (measured: RealToText 240 -> 207 ns per value of ordinary size).
int TruncDigit(Real y) { return static_cast<int>(static_cast<double>(std::trunc(y))); }

}  // namespace

std::string RealToText(double value, std::string_view decimalSeparator) {
  if (std::isnan(value)) return "Nan";
  if (std::isinf(value)) return value > 0 ? "+Inf" : "-Inf";

  // Constants: the 80-bit values nearest to these decimals.
  const Real eps = 2.2204460493E-16L;
  const Real tenth = 0.1L;
  const Real oneMinusEps = 1.0L - eps;

  // 1. Sign and magnitude.
  const bool neg = std::signbit(value);
  const Real x = std::fabs(static_cast<Real>(value));

  // 2. Guard digit, digits still to write, decimal exponent.
  Digits digits;
  int P = 15;
  int E = 0;

  // 3. Integer part: L1 = x, L(i+1) = L(i) / 10, kept while greater than 1 - eps.
  // L[0] is unused so that L[i] reads as in the description; a double needs at most
  // 309 members, plus the first one that is not kept.
  std::array<Real, 320> L;
  int n = 0;
  for (Real li = x; li > oneMinusEps; li = li / 10) L[static_cast<std::size_t>(++n)] = li;
  bool fractionFollows = true;
  if (n > 0) {
    E = n - 1;
    auto digitAt = [&](int i) {
      const Real c = i == n ? 0.0L : 10 * std::trunc(L[static_cast<std::size_t>(i + 1)]);
      return TruncDigit(L[static_cast<std::size_t>(i)] - c);
    };
    int i = n;
    for (; i >= 1 && P > 0; --i) {
      digits.Write(digitAt(i));
      --P;
    }
    if (i >= 1) {  // P reached 0 while members remained
      if (digitAt(i) >= 5) digits.Increment();
      fractionFollows = false;  // go to step 7
    }
  }

  if (fractionFollows) {
    // 4. The part still to write.
    Real r = x > oneMinusEps ? Frac(x) : x;

    // 5. A pure fraction is scaled up to its first significant digit.
    if (n == 0 && r != 0) {
      const Real limit = tenth - eps;
      while (r < limit) {
        r = r * 10;
        --E;
      }
      --E;
    }

    // 6. Rounding with the eps correction, then the fraction digits.
    Real ten = 1.0L;
    for (int j = 0; j < P; ++j) ten = ten * 10;
    const Real h = 0.5L / ten;
    r = r * eps + r;
    if (r >= h) r = h + r;
    if (std::trunc(r) == 1) {
      digits.Increment();
      r = Frac(r);
    }
    for (int j = 0; j < P; ++j) {
      if (r > 1) r = Frac(r);
      r = r * 10;
      digits.Write(TruncDigit(r));
    }
  }

  // 7. The guard digit stays only when rounding carried into it.
  std::string mantissa;
  for (std::size_t i = digits.GuardUsed() ? 0 : 1; i < digits.Count(); ++i)
    mantissa.push_back(static_cast<char>('0' + digits.At(i)));
  if (digits.GuardUsed()) ++E;
  const int mLen = static_cast<int>(mantissa.size());

  // 8. Layout. Zeros at the end after the separator go, and the separator when nothing
  // follows it.
  std::string text;
  auto stripFractionZeros = [&](std::size_t sepPos) {
    std::size_t last = text.size();
    while (last > sepPos + decimalSeparator.size() && text[last - 1] == '0') --last;
    if (last == sepPos + decimalSeparator.size()) last = sepPos;
    text.resize(last);
  };
  if (E >= -5 && E < mLen) {
    if (E >= 0) {  // fixed, E of 0 or more
      text = mantissa.substr(0, static_cast<std::size_t>(E + 1));
      const std::size_t sepPos = text.size();
      text.append(decimalSeparator);
      text.append(mantissa, static_cast<std::size_t>(E + 1));
      stripFractionZeros(sepPos);
    } else {  // fixed, E negative
      text = "0";
      text.append(decimalSeparator);
      text.append(static_cast<std::size_t>(-E - 1), '0');
      text.append(mantissa);
      stripFractionZeros(1);
    }
  } else {  // exponent notation
    text = mantissa.substr(0, 1);
    text.append(decimalSeparator);
    text.append(mantissa, 1);
    stripFractionZeros(1);
    text.push_back('E');
    if (E < 0) text.push_back('-');
    text.append(std::to_string(E < 0 ? -E : E));
  }

  // 9. The sign; a negative zero shows as 0.
  return neg && text != "0" ? "-" + text : text;
}

}  // namespace sagitor
