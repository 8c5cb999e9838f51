// What an indicator's line says: the reading in it and the unit, and the splitting of a
// byte stream into lines. Pure code, no device: the reader feeds it what it reads.
//
// A line ends at CR, LF or CR LF, wherever the reads happen to cut the stream. The
// reading is the line's last signed decimal number ("+000.347", "01A+00000.347",
// "  0.347 mm", "-0.0137 in"); a unit word right after it ("mm", "in", "inch", any case)
// is reported. The number's text is handed on normalised, so that a caller can show it
// in the user's regional format or convert it with TextToReal: no '+', no leading
// zeros, '.' as the decimal point whatever the indicator sent, the digits after the
// point kept (they tell the indicator's resolution), and "E" before an exponent.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace sagitor::instrument {

enum class Unit { None, Millimetre, Inch };

// "", "mm", "in".
std::string_view UnitName(Unit unit);

struct LineNumber {
  std::string number;  // normalised text: "0.347", "-0.0137", "1.5E-3"
  double value = 0;    // TextToReal of `number` stored into a double
  Unit unit = Unit::None;
};

// The reading in one line (without its line end), with `decimalPoint` '.' or ','.
// Nothing when the line holds no number, or when its last number is ambiguous:
// unsigned and right after a digit and a '.' or ',' (a thousands group as in "1,234.5",
// a second point as in "1.2.3", or the other decimal separator), or one no double can
// hold. A sign may be separated from its digits by blanks ("-   0.347"). An exponent
// counts only when it follows the digits at once and no decimal point follows it, so
// the header of "01E-00000.347" is no exponent.
std::optional<LineNumber> NumberInLine(std::string_view line, char decimalPoint);

// A normalised number as the user writes it: the decimal point replaced by the
// regional decimal separator ("0.347" -> "0,347"), so that TextToReal under the
// user's format reads the same value.
std::string InRegionalFormat(std::string_view number, std::string_view decimalSeparator);

// Cuts a stream of bytes into lines. Memory is bounded: a line longer than the limit is
// dropped whole and counted, and nothing of it is held beyond the limit.
class LineSplitter {
 public:
  explicit LineSplitter(std::size_t maxLineLength) : max_(maxLineLength) {}

  // Calls onLine(std::string_view) for every line completed by `bytes`, without its
  // line end. A CR at the end of one call followed by LF at the start of the next is
  // one line end.
  template <class OnLine>
  void Feed(std::string_view bytes, OnLine&& onLine);

  // Drops the start of a line held so far (the stream ended or was cut); true when
  // there was one.
  bool DropPartial();

  // Drops everything up to the next line end: the stream is known to start in the
  // middle of a line.
  void SkipToLineEnd() {
    held_.clear();
    skipping_ = true;
  }

  std::uint64_t LongLines() const { return longLines_; }

 private:
  std::size_t max_;
  std::string held_;
  bool skipping_ = false;  // in a line that is being dropped
  bool afterCr_ = false;   // the last byte was a CR (a following LF ends nothing)
  std::uint64_t longLines_ = 0;
};

template <class OnLine>
void LineSplitter::Feed(std::string_view bytes, OnLine&& onLine) {
  std::size_t i = 0;
  const std::size_t n = bytes.size();
  while (i < n) {
    if (afterCr_ && bytes[i] == '\n') ++i;
    afterCr_ = false;
    // The run of bytes up to the next line end.
    std::size_t end = i;
    while (end < n && bytes[end] != '\r' && bytes[end] != '\n') ++end;
    if (!skipping_) {
      const std::size_t room = max_ - held_.size();
      if (end - i > room) {
        held_.clear();
        skipping_ = true;
        ++longLines_;
      } else if (end < n && held_.empty()) {
        onLine(bytes.substr(i, end - i));  // a whole line in this piece: no copy
      } else {
        held_.append(bytes.data() + i, end - i);
        if (end < n) {
          onLine(std::string_view(held_));
          held_.clear();
        }
      }
    }
    if (end == n) break;
    skipping_ = false;
    afterCr_ = bytes[end] == '\r';
    i = end + 1;
  }
}

}  // namespace sagitor::instrument
