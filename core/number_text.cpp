// Number text conversion. Both directions follow fixed step orders in 80-bit
// arithmetic; the numbered comments match those steps so they can be checked one by one.
#include "core/number_text.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <limits>

#include "core/errors.h"

namespace sagitor {

Real PowerOfTen(long long j) {
  if (j > kMaxPowerOfTen) RaiseOverflow();
  Real p = 1.0L;
  for (long long i = 0; i < j; ++i) p = p * 10;
  return p;
}

// ---- Text to real ----

namespace {

// A power of ten above this is applied in two steps, 10^4930 first, so that exponents
// up to 4930 + kMaxPowerOfTen still reach a value within the extended range.
constexpr long long kExponentReduction = 4930;

// A thousands separator of the character 0 (or none at all) never occurs in text.
bool IsNoSeparator(const std::string& sep) { return sep.empty() || sep == std::string(1, '\0'); }

// Characters, not bytes: a UTF-8 continuation byte does not start a character.
std::size_t CountCharacters(std::string_view s) {
  std::size_t n = 0;
  for (char c : s)
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++n;
  return n;
}

// Steps 1 and 2: whether a separator makes the text invalid.
bool RefusedSeparator(std::string_view text, const RegionalNumberFormat& format) {
  const std::string& d = format.decimalSeparator;
  const std::string& t = format.thousandsSeparator;
  // 1. A thousands separator anywhere makes the text invalid.
  if (t != d && !IsNoSeparator(t) && text.find(t) != std::string_view::npos) return true;
  // 2. Under another decimal separator a full stop is never accepted.
  return d != "." && text.find('.') != std::string_view::npos;
}

// Step 3: the text with its first decimal separator made a full stop (a later one stays,
// and the number form rejects it).
std::string WithFullStop(std::string_view text, const std::string& d) {
  std::string s(text);
  if (d != "." && !d.empty()) {
    const std::size_t p = s.find(d);
    if (p != std::string::npos) {
      s.erase(p + 1, d.size() - 1);
      s[p] = '.';
    }
  }
  return s;
}

// What the number form reads: [sign] digits [. digits] [(E|e) [sign] digits].
struct NumberForm {
  bool negative = false;
  Real m = 0;  // every mantissa digit, accumulated left to right as m * 10 + digit
  int mantissaDigits = 0;
  long long k = 0;     // fraction digits
  std::int32_t e = 0;  // the exponent's digits
  bool exponentNegative = false;
  std::size_t end = 0;  // where the number ends; anything after it makes the text invalid
};

// The sign and the mantissa digits, with m formed while they are read.
void ReadMantissa(std::string_view body, NumberForm& f) {
  std::size_t pos = 0;
  const std::size_t len = body.size();
  if (pos < len && (body[pos] == '+' || body[pos] == '-')) f.negative = body[pos++] == '-';
  Real m = 0;
  int digits = 0;
  long long k = 0;
  while (pos < len && IsDigit(body[pos])) {
    m = m * 10 + (body[pos++] - '0');
    ++digits;
  }
  if (pos < len && body[pos] == '.') {
    ++pos;
    while (pos < len && IsDigit(body[pos])) {
      m = m * 10 + (body[pos++] - '0');
      ++digits;
      ++k;
    }
  }
  f.m = m;
  f.mantissaDigits = digits;
  f.k = k;
  f.end = pos;
}

// The exponent, when a marker with at least one digit follows the mantissa. It is a signed
// 32-bit count; digits beyond its range saturate it (the largest value already overflows
// any power of ten). A marker without digits is left over, and the text is invalid.
void ReadExponent(std::string_view body, NumberForm& f) {
  const std::size_t len = body.size();
  std::size_t p = f.end;
  if (p >= len || (body[p] != 'E' && body[p] != 'e')) return;
  ++p;
  bool signNegative = false;
  if (p < len && (body[p] == '+' || body[p] == '-')) signNegative = body[p++] == '-';
  if (p >= len || !IsDigit(body[p])) return;
  std::int32_t e = 0;
  while (p < len && IsDigit(body[p])) {
    const int digit = body[p++] - '0';
    if (e > (std::numeric_limits<std::int32_t>::max() - digit) / 10)
      e = std::numeric_limits<std::int32_t>::max();
    else
      e = e * 10 + digit;
  }
  f.e = e;
  f.exponentNegative = signNegative;
  f.end = p;
}

// Step 7's value: the sign on m first (so "-0" yields a negative zero), then m divided
// or multiplied by 10 to the power n, in two steps when n exceeds the reduction.
Real ValueOf(const NumberForm& f) {
  Real value = f.negative ? -f.m : f.m;
  long long n;
  bool divide;
  if (f.exponentNegative) {
    n = static_cast<long long>(f.e) + f.k;
    divide = true;
  } else {
    n = static_cast<long long>(f.e) - f.k;
    divide = n < 0;
    if (divide) n = -n;
  }
  if (n > kExponentReduction) {
    value = divide ? Div(value, PowerOfTen(kExponentReduction))
                   : Mul(value, PowerOfTen(kExponentReduction));
    n -= kExponentReduction;
  }
  return divide ? Div(value, PowerOfTen(n)) : Mul(value, PowerOfTen(n));
}

}  // namespace

Real TextToReal(std::string_view text, const RegionalNumberFormat& format) {
  auto invalid = [&]() -> Real { throw EConvertError(std::string(text)); };

  // 1 and 2. Separators that make the text invalid.
  if (RefusedSeparator(text, format)) return invalid();
  // 3. The first decimal separator becomes the full stop.
  const std::string s = WithFullStop(text, format.decimalSeparator);
  // 4. Blanks and control characters (codes 0 to 32) go from both ends.
  const std::string_view body = TrimBlanksAndControls(s);
  // 5. At most 255 characters.
  if (CountCharacters(body) > 255) return invalid();
  // 6. The number form, with at least one mantissa digit.
  NumberForm number;
  ReadMantissa(body, number);
  if (number.mantissaDigits == 0) return invalid();
  ReadExponent(body, number);
  // 7. The value is formed before anything left over is looked at, so an overflow
  // here wins over the invalid text.
  const Real value = ValueOf(number);
  // 6, continued: nothing may follow the number.
  if (number.end != body.size()) return invalid();
  // 8. The 80-bit value.
  return value;
}

// ---- Real to text ----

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

// The digits being written: the digit string, how many digits are still to write (P)
// and the decimal exponent of the first significant digit (E).
struct DigitWriter {
  Digits digits;
  int P = 15;
  int E = 0;
};

// Constants: the 80-bit values nearest to these decimals.
constexpr Real kEps = 2.2204460493E-16L;
constexpr Real kTenth = 0.1L;
constexpr Real kOneMinusEps = 1.0L - kEps;

// trunc and frac are exact: the integer part towards zero, and what remains.
Real Frac(Real y) { return y - std::trunc(y); }

// A digit (0 to 10) is an exact integer, so it passes through a double unchanged. The
// one fast path kept, because it is one cast and clearly pays: converting an 80-bit
// value to int switches the x87 rounding mode twice, converting a double does not
// (measured: RealToText 240 -> 207 ns per value of ordinary size).
int TruncDigit(Real y) { return static_cast<int>(static_cast<double>(std::trunc(y))); }

// Step 3, the integer part: the chain L1 = x, L(i+1) = L(i) / 10, kept while its members
// are greater than 1 - eps, gives the integer digits from the first. Returns the number
// of members kept, n; `filled` tells that all 15 digits came from the chain, so no
// fraction digits follow. Always inlined: as a call of its own, with the chain on its own
// stack frame, RealToText took between 0.85 and 1.15 times as long by where that frame
// fell in memory (measured on values of ordinary size).
[[gnu::always_inline]] inline int WriteIntegerPart(Real x, DigitWriter& w, bool& filled) {
  // L[i] is the member Li, counted from 1; a double needs at most 309 members, plus the
  // first one that is not kept.
  std::array<Real, 320> L;
  int n = 0;
  for (Real li = x; li > kOneMinusEps; li = li / 10) L[static_cast<std::size_t>(++n)] = li;
  filled = false;
  if (n == 0) return 0;
  w.E = n - 1;
  // The digit of Li: Li less ten times the integer part of the member after it.
  auto digitAt = [&](int i) {
    const Real c = i == n ? 0.0L : 10 * std::trunc(L[static_cast<std::size_t>(i + 1)]);
    return TruncDigit(L[static_cast<std::size_t>(i)] - c);
  };
  int i = n;
  for (; i >= 1 && w.P > 0; --i) {
    w.digits.Write(digitAt(i));
    --w.P;
  }
  if (i >= 1) {
    // P reached 0 while members remained: the next digit rounds the last one.
    if (digitAt(i) >= 5) w.digits.Increment();
    filled = true;
  }
  return n;
}

// Steps 4 to 6, the fraction: the part still to write, scaled up to its first
// significant digit when there is no integer part, raised by the factor 1 + eps, rounded
// at P digits by adding a half unit, and written digit by digit.
void WriteFraction(Real x, int n, DigitWriter& w) {
  // 4. The part still to write.
  Real r = x > kOneMinusEps ? Frac(x) : x;
  // 5. A pure fraction is scaled up to its first significant digit.
  if (n == 0 && r != 0) {
    const Real limit = kTenth - kEps;
    while (r < limit) {
      r = r * 10;
      --w.E;
    }
    --w.E;
  }
  // 6. Rounding with the eps correction, then the fraction digits.
  const Real h = 0.5L / PowerOfTen(w.P);
  r = r * kEps + r;
  if (r >= h) r = h + r;
  if (std::trunc(r) == 1) {
    w.digits.Increment();
    r = Frac(r);
  }
  for (int j = 0; j < w.P; ++j) {
    if (r > 1) r = Frac(r);
    r = r * 10;
    w.digits.Write(TruncDigit(r));
  }
}

// Step 7, the mantissa: the guard digit stays only when rounding carried into it, and
// then the decimal exponent grows by one.
std::string Mantissa(const Digits& digits, int& E) {
  std::string mantissa;
  for (std::size_t i = digits.GuardUsed() ? 0 : 1; i < digits.Count(); ++i)
    mantissa.push_back(static_cast<char>('0' + digits.At(i)));
  if (digits.GuardUsed()) ++E;
  return mantissa;
}

// Drops the zeros at the end of `text` after the separator at sepPos, and the separator
// too when no digit follows it.
void StripFractionZeros(std::string& text, std::size_t sepPos, std::size_t sepSize) {
  std::size_t last = text.size();
  while (last > sepPos + sepSize && text[last - 1] == '0') --last;
  if (last == sepPos + sepSize) last = sepPos;
  text.resize(last);
}

// Step 8, the layout: fixed notation for E from -5 up to below the mantissa's length,
// exponent notation otherwise.
std::string Layout(const std::string& mantissa, int E, std::string_view sep) {
  const int mLen = static_cast<int>(mantissa.size());
  std::string text;
  if (E >= -5 && E < mLen) {
    if (E >= 0) {  // fixed, E of 0 or more
      text = mantissa.substr(0, static_cast<std::size_t>(E + 1));
      const std::size_t sepPos = text.size();
      text.append(sep);
      text.append(mantissa, static_cast<std::size_t>(E + 1));
      StripFractionZeros(text, sepPos, sep.size());
    } else {  // fixed, E negative
      text = "0";
      text.append(sep);
      text.append(static_cast<std::size_t>(-E - 1), '0');
      text.append(mantissa);
      StripFractionZeros(text, 1, sep.size());
    }
  } else {  // exponent notation
    text = mantissa.substr(0, 1);
    text.append(sep);
    text.append(mantissa, 1);
    StripFractionZeros(text, 1, sep.size());
    text.push_back('E');
    if (E < 0) text.push_back('-');
    text.append(std::to_string(E < 0 ? -E : E));
  }
  return text;
}

}  // namespace

std::string RealToText(double value, std::string_view decimalSeparator) {
  if (std::isnan(value)) return "Nan";
  if (std::isinf(value)) return value > 0 ? "+Inf" : "-Inf";

  // 1. Sign and magnitude.
  const bool neg = std::signbit(value);
  const Real x = std::fabs(static_cast<Real>(value));
  // 2. Guard digit, 15 digits still to write, decimal exponent 0.
  DigitWriter w;
  // 3. The integer part.
  bool filled = false;
  const int n = WriteIntegerPart(x, w, filled);
  // 4 to 6. The fraction, unless the integer part gave every digit.
  if (!filled) WriteFraction(x, n, w);
  // 7. The mantissa.
  const std::string mantissa = Mantissa(w.digits, w.E);
  // 8. The layout.
  const std::string text = Layout(mantissa, w.E, decimalSeparator);
  // 9. The sign; a negative zero shows as 0.
  return neg && text != "0" ? "-" + text : text;
}

}  // namespace sagitor
