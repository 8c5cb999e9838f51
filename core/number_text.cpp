// Number text conversion. Both directions follow fixed step orders in 80-bit
// arithmetic; the numbered comments match those steps so they can be checked one by one.
#include "core/number_text.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>

#include "core/errors.h"

namespace sagitor {

namespace {

constexpr long long kMaxPowerOfTen = 4932;   // 10^4933 exceeds the extended range
constexpr long long kExponentReduction = 4930;

bool IsNoSeparator(const std::string& sep) {
  return sep.empty() || (sep.size() == 1 && sep[0] == '\0');
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

Real PowerOfTen(long long j) {
  // Every power is the product chain 1 * 10 * 10 ..., so a table built by that same
  // chain holds exactly the values the chain would give at each call.
  static const std::unique_ptr<std::array<Real, kMaxPowerOfTen + 1>> table = [] {
    auto t = std::make_unique<std::array<Real, kMaxPowerOfTen + 1>>();
    Real p = 1.0L;
    for (long long i = 0; i <= kMaxPowerOfTen; ++i) {
      (*t)[static_cast<std::size_t>(i)] = p;
      p = p * 10;  // the last product overflows to infinity and is never stored
    }
    return t;
  }();
  if (j > kMaxPowerOfTen) RaiseOverflow();
  return (*table)[static_cast<std::size_t>(j)];
}

namespace {

// Whether `text` contains `sep` (one character of one or more bytes).
bool Contains(std::string_view text, const std::string& sep) {
  return sep.size() == 1 ? text.find(sep[0]) != std::string_view::npos
                         : text.find(sep) != std::string_view::npos;
}

// The text after step 3: the text with its first decimal separator read as a full stop.
// A one-byte separator is read as "." where it stands, without a copy; a longer one
// shortens the text, which is then copied (onto the stack when short).
class PointedText {
 public:
  PointedText(std::string_view text, const std::string& d) : text_(text) {
    if (d == "." || d.empty()) return;
    const std::size_t p = d.size() == 1 ? text.find(d[0]) : text.find(d);
    if (p == std::string_view::npos) return;
    if (d.size() == 1) {
      point_ = p;
      return;
    }
    const std::size_t size = text.size() - d.size() + 1;
    char* out = shortCopy_.data();
    if (size > shortCopy_.size()) {
      longCopy_.resize(size);
      out = longCopy_.data();
    }
    text.copy(out, p);
    out[p] = '.';
    text.copy(out + p + 1, std::string_view::npos, p + d.size());
    text_ = std::string_view(out, size);
  }
  PointedText(const PointedText&) = delete;
  PointedText& operator=(const PointedText&) = delete;

  std::size_t size() const { return text_.size(); }
  char operator[](std::size_t i) const { return i == point_ ? '.' : text_[i]; }

 private:
  std::string_view text_;
  std::size_t point_ = std::string_view::npos;
  std::array<char, 64> shortCopy_;
  std::string longCopy_;
};

}  // namespace

Real TextToReal(std::string_view text, const RegionalNumberFormat& format) {
  const std::string& d = format.decimalSeparator;
  const std::string& t = format.thousandsSeparator;
  auto invalid = [&]() -> Real { throw EConvertError(std::string(text)); };

  // 1. A thousands separator anywhere makes the text invalid.
  if (t != d && !IsNoSeparator(t) && Contains(text, t)) return invalid();
  // 2. Under another decimal separator a full stop is never accepted.
  if (d != "." && text.find('.') != std::string_view::npos) return invalid();

  // 3. The first decimal separator becomes the full stop.
  const PointedText s(text, d);

  // 4. Blanks and control characters (codes 0 to 32) go from both ends: the body is
  // s[first, len).
  std::size_t first = 0, len = s.size();
  while (first < len && static_cast<unsigned char>(s[first]) <= 32) ++first;
  while (len > first && static_cast<unsigned char>(s[len - 1]) <= 32) --len;

  // 5. At most 255 characters; a UTF-8 continuation byte does not start a character.
  std::size_t characters = 0;
  for (std::size_t i = first; i < len && characters <= 255; ++i)
    if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) ++characters;
  if (characters > 255) return invalid();

  // 6. [sign] digits [. digits] [(E|e) [sign] digits], with at least one mantissa digit.
  // 7. The value is formed while reading: m accumulates every mantissa digit as
  // m = m * 10 + digit in 80-bit arithmetic. Every integer below 2^64 is exact in the
  // 64-bit significand, so while m * 10 + 9 stays below 2^64 (the first 19 digits at
  // least) no step rounds and an integer register gives the very same m, faster; from
  // the first step that may round on, the extended arithmetic takes over.
  std::size_t pos = first;
  bool negative = false;
  if (pos < len && (s[pos] == '+' || s[pos] == '-')) negative = s[pos++] == '-';

  constexpr std::uint64_t kExactLimit = (std::numeric_limits<std::uint64_t>::max() - 9) / 10;
  std::uint64_t exact = 0;
  bool rounding = false;  // m has left the integer register
  Real m = 0;
  auto addDigit = [&](char c) {
    const int digit = c - '0';
    if (!rounding) {
      if (exact <= kExactLimit) {
        exact = exact * 10 + static_cast<std::uint64_t>(digit);
        return;
      }
      m = static_cast<Real>(exact);
      rounding = true;
    }
    m = m * 10 + digit;
  };
  int mantissaDigits = 0;
  long long k = 0;  // fraction digits
  while (pos < len && IsDigit(s[pos])) {
    addDigit(s[pos++]);
    ++mantissaDigits;
  }
  if (pos < len && s[pos] == '.') {
    ++pos;
    while (pos < len && IsDigit(s[pos])) {
      addDigit(s[pos++]);
      ++mantissaDigits;
      ++k;
    }
  }
  if (mantissaDigits == 0) return invalid();
  if (!rounding) m = static_cast<Real>(exact);

  // The exponent is a signed 32-bit count; digits beyond its range saturate it
  // (the largest value already overflows any power of ten).
  std::int32_t e = 0;
  bool exponentNegative = false;
  if (pos < len && (s[pos] == 'E' || s[pos] == 'e')) {
    std::size_t p = pos + 1;
    bool signNegative = false;
    if (p < len && (s[p] == '+' || s[p] == '-')) signNegative = s[p++] == '-';
    if (p < len && IsDigit(s[p])) {
      exponentNegative = signNegative;
      while (p < len && IsDigit(s[p])) {
        const int digit = s[p++] - '0';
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

// The integer part of y towards zero, as std::trunc gives it. std::trunc switches the
// rounding mode of the x87 unit twice per call, which costs more than all the rest of
// a digit; here the rounding to nearest in force does the work: below 2^63, adding and
// subtracting 2^63 rounds the magnitude to an integer (the sum has a unit in its last
// place of exactly 1), and one step down corrects a rounding upwards. From 2^63 on
// every extended value is an integer already.
Real Trunc(Real y) {
  constexpr Real kTwoTo63 = 9223372036854775808.0L;
  if (y < 0) return -Trunc(-y);
  if (!(y < kTwoTo63)) return y;  // also infinities and NaN
  Real t = (y + kTwoTo63) - kTwoTo63;
  t -= t > y ? 1.0L : 0.0L;   // without a branch: which way it went is as good as random
  return t == 0 ? y * 0 : t;  // a zero keeps the sign of y
}

Real Frac(Real y) { return y - Trunc(y); }

// A digit value (0 to 10, or -0 at worst) is exact as a double, whose conversion to int
// needs no change of the x87 rounding mode either.
int TruncDigit(Real y) { return static_cast<int>(static_cast<double>(Trunc(y))); }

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
      const Real c = i == n ? 0.0L : 10 * Trunc(L[static_cast<std::size_t>(i + 1)]);
      return TruncDigit(L[static_cast<std::size_t>(i)] - c);
    };
    int i = n;
    for (; i >= 1 && P > 0; --i) {
      digits.Write(digitAt(i));
      --P;
    }
    if (i >= 1) {  // P reached 0 while members remained
      if (digitAt(i) >= 5) digits.Increment();
      fractionFollows = false;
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
    if (Trunc(r) == 1) {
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
  std::array<char, 20> mantissaDigits;
  std::size_t mLen = 0;
  for (std::size_t i = digits.GuardUsed() ? 0 : 1; i < digits.Count(); ++i)
    mantissaDigits[mLen++] = static_cast<char>('0' + digits.At(i));
  if (digits.GuardUsed()) ++E;
  const std::string_view mantissa(mantissaDigits.data(), mLen);

  // 8. Layout, after room for the sign of step 9.
  std::string text;
  text.reserve(32);
  if (neg) text.push_back('-');
  const std::size_t start = text.size();
  // Zeros at the end after the separator go, and the separator when nothing follows it.
  auto stripFractionZeros = [&](std::size_t sepPos) {
    std::size_t last = text.size();
    while (last > sepPos + decimalSeparator.size() && text[last - 1] == '0') --last;
    if (last == sepPos + decimalSeparator.size()) last = sepPos;
    text.resize(last);
  };
  if (E >= -5 && E < static_cast<int>(mLen)) {
    if (E >= 0) {
      text.append(mantissa.substr(0, static_cast<std::size_t>(E + 1)));
      const std::size_t sepPos = text.size();
      text.append(decimalSeparator);
      text.append(mantissa.substr(static_cast<std::size_t>(E + 1)));
      stripFractionZeros(sepPos);
    } else {
      text.push_back('0');
      text.append(decimalSeparator);
      text.append(static_cast<std::size_t>(-E - 1), '0');
      text.append(mantissa);
      stripFractionZeros(start + 1);
    }
  } else {
    text.push_back(mantissa[0]);
    text.append(decimalSeparator);
    text.append(mantissa.substr(1));
    stripFractionZeros(start + 1);
    text.push_back('E');
    if (E < 0) text.push_back('-');
    std::array<char, 8> exponent;
    const auto written = std::to_chars(exponent.data(), exponent.data() + exponent.size(),
                                       E < 0 ? -E : E);
    text.append(exponent.data(), written.ptr);
  }

  // 9. The sign stays, except before a zero: a negative zero shows as 0.
  if (neg && std::string_view(text).substr(start) == "0") text.erase(0, start);
  return text;
}

}  // namespace sagitor
