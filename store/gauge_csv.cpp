// The gauge table file's format as read: the table any bytes read as. Nothing here
// touches a file; the bytes a table is written as are in gauge_csv_write.cpp.
//
// The reader takes the content piece by piece, splits it into lines and each line into
// fields, and hands the fields straight to the table row by row: a load holds a piece
// of the file and the table's own compact rows, never a cell per column and row.
#include "store/gauge_csv.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstring>
#include <limits>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace sagitor {

namespace {

constexpr char kComma = ',';
constexpr char kQuote = '"';

// Bytes 0x00 to 0x20: control characters and the space.
bool IsBlank(char c) { return static_cast<unsigned char>(c) <= 0x20; }

// The first CR or LF in [p, end), or end.
const char* FindLineBreak(const char* p, const char* const end) {
#if defined(__SSE2__)
  const __m128i cr = _mm_set1_epi8('\r');
  const __m128i lf = _mm_set1_epi8('\n');
  for (; end - p >= 16; p += 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const int found =
        _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(bytes, cr), _mm_cmpeq_epi8(bytes, lf)));
    if (found != 0) return p + std::countr_zero(static_cast<unsigned>(found));
  }
#endif
  while (p < end && *p != '\r' && *p != '\n') ++p;
  return p;
}

// Whether the line holds only bytes from 0x00 to 0x20.
bool IsBlankLine(std::string_view line) {
  const char* p = line.data();
  const char* const end = p + line.size();
#if defined(__SSE2__)
  const __m128i space = _mm_set1_epi8(' ');
  for (; end - p >= 16; p += 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    if (_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(bytes, space), bytes)) != 0xFFFF)
      return false;
  }
#endif
  return std::all_of(p, end, IsBlank);
}

// The bytes that end an unquoted field: the comma and the control characters other than
// tab and NUL.
constexpr auto kEndsUnquoted = [] {
  std::array<bool, 256> ends{};
  for (int c = 1; c < 0x20; ++c) ends[static_cast<std::size_t>(c)] = c != '\t';
  ends[static_cast<unsigned char>(kComma)] = true;
  return ends;
}();

// The bytes that make a line more than fields between commas: quotes and the control
// characters other than tab and NUL.
constexpr auto kNotPlain = [] {
  std::array<bool, 256> special{};
  for (int c = 1; c < 0x20; ++c) special[static_cast<std::size_t>(c)] = c != '\t';
  special[static_cast<unsigned char>(kQuote)] = true;
  return special;
}();

// The fields of a line, or of the rest of a line after a comma, are the bytes between
// its commas as long as they hold no quote and no control character other than tab and
// NUL: the usual line is read this way, faster. Hands over the fields up to the first
// such byte and returns the start of the field that holds it, where the full rules take
// over (never a comma); null when the whole line was read.
template <typename AddField>
const char* ReadPlainFields(std::string_view line, AddField&& addField) {
  const char* p = line.data();
  const char* const end = p + line.size();
  const char* start = p;
#if defined(__SSE2__)
  // 16 bytes at a time: any quote or control character other than tab and NUL (a byte
  // at most 0x1F, unsigned) ends the plain reading; each comma ends a field.
  const __m128i comma = _mm_set1_epi8(kComma);
  const __m128i quote = _mm_set1_epi8(kQuote);
  const __m128i tab = _mm_set1_epi8('\t');
  const __m128i zero = _mm_setzero_si128();
  const __m128i lastControl = _mm_set1_epi8(0x1F);
  for (; end - p >= 16; p += 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i control = _mm_cmpeq_epi8(_mm_min_epu8(bytes, lastControl), bytes);
    const __m128i allowed = _mm_or_si128(_mm_cmpeq_epi8(bytes, zero), _mm_cmpeq_epi8(bytes, tab));
    const __m128i special =
        _mm_or_si128(_mm_andnot_si128(allowed, control), _mm_cmpeq_epi8(bytes, quote));
    auto commas = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, comma)));
    const auto stops = static_cast<unsigned>(_mm_movemask_epi8(special));
    if (stops != 0) commas &= (1u << std::countr_zero(stops)) - 1;  // the commas before it
    for (; commas != 0; commas &= commas - 1) {
      const char* at = p + std::countr_zero(commas);
      addField(std::string_view(start, static_cast<std::size_t>(at - start)));
      start = at + 1;
    }
    if (stops != 0) return start;
  }
#endif
  for (; p < end; ++p) {
    if (*p == kComma) {
      addField(std::string_view(start, static_cast<std::size_t>(p - start)));
      start = p + 1;
    } else if (kNotPlain[static_cast<unsigned char>(*p)]) {
      return start;
    }
  }
  addField(std::string_view(start, static_cast<std::size_t>(end - start)));
  return nullptr;
}

// Reads the fields of one line (which holds no CR or LF) in order, handing each to
// addField as a string_view (valid during the call only).
template <typename AddField>
void ReadFields(std::string_view line, AddField&& addField) {
  const char* const data = line.data();
  const std::size_t n = line.size();
  const char* resume = ReadPlainFields(line, addField);
  if (resume == nullptr) return;
  std::size_t pos = static_cast<std::size_t>(resume - data);
  bool fieldRead = pos > 0;
  std::string unquoted;  // a quoted field with doubled quotes inside
  while (pos < n) {
    // 1. Step over the comma after a field.
    if (fieldRead && data[pos] == kComma) ++pos;
    if (pos >= n) {
      // 2. The line ended with a comma: its last field is empty.
      if (fieldRead) addField(std::string_view());
    } else if (data[pos] == kQuote) {
      // 3. A quoted field runs to the first quote not followed by another one, or to the
      //    end of the line; each pair of quotes inside stands for one.
      const std::size_t start = pos + 1;
      std::size_t runStart = start;
      std::size_t i = start;
      bool pairs = false;
      for (;;) {
        const void* quote = std::memchr(data + i, kQuote, n - i);
        i = quote == nullptr ? n : static_cast<std::size_t>(static_cast<const char*>(quote) - data);
        if (i + 1 >= n || data[i + 1] != kQuote) break;
        if (!pairs) unquoted.clear();
        unquoted.append(data + runStart, i + 1 - runStart);  // up to and with one quote
        pairs = true;
        i += 2;
        runStart = i;
      }
      if (pairs) {
        unquoted.append(data + runStart, i - runStart);
        addField(std::string_view(unquoted));
      } else {
        addField(std::string_view(data + start, i - start));
      }
      pos = i < n ? i + 1 : n;
    } else {
      // 4. An unquoted field runs to a comma, the end of the line or a control character
      //    other than tab and NUL; spaces and quotes inside belong to it.
      std::size_t end = pos;
      while (end < n && !kEndsUnquoted[static_cast<unsigned char>(data[end])]) ++end;
      addField(std::string_view(data + pos, end - pos));
      pos = end;
    }
    // 5. Pass over blanks up to the next comma (the comma itself is not blank).
    while (pos < n && IsBlank(data[pos])) ++pos;
    fieldRead = true;
    // The rest after a comma is read as plain fields as far as it goes.
    if (pos < n && data[pos] == kComma) {
      resume = ReadPlainFields(line.substr(pos + 1), addField);
      if (resume == nullptr) return;
      pos = static_cast<std::size_t>(resume - data);
    }
  }
}

}  // namespace

void ParseGaugeTable(std::string_view content, GaugeTable& table) {
  GaugeContentReader reader;
  reader.Add(content);
  reader.Finish(table);
}

void GaugeContentReader::Add(std::string_view piece) {
  const char* pos = piece.data();
  const char* const end = pos + piece.size();
  while (pos < end) {
    const char* const stop = FindLineBreak(pos, end);
    if (stop == end) {
      partial_.append(pos, end);  // the line goes on in the next piece
      return;
    }
    if (partial_.empty()) {
      ReadLine(std::string_view(pos, static_cast<std::size_t>(stop - pos)));
    } else {
      partial_.append(pos, stop);
      ReadLine(partial_);
      partial_.clear();
    }
    // Each CR or LF ends a line: the lines between the CR and LF of one line end are
    // empty and dropped like any blank line.
    pos = stop + 1;
  }
}

void GaugeContentReader::Finish(GaugeTable& table) {
  // The last line needs no line end.
  if (!partial_.empty()) ReadLine(partial_);
  partial_.clear();
  // Without any line the table keeps its size and texts.
  if (rows_) table = rows_->Finish();
  rows_.reset();
  rowCount_ = 0;
}

void GaugeContentReader::ReadLine(std::string_view line) {
  constexpr std::size_t kMost = static_cast<std::size_t>(std::numeric_limits<int>::max());
  // 1. A line that is empty or holds only blanks is dropped.
  if (line.empty() || (IsBlank(line.front()) && IsBlankLine(line))) return;
  // 2. The first remaining line is the header line: its fields set the column count (a
  //    non-blank line has at least one).
  if (!rows_) {
    std::size_t cols = 0;
    ReadFields(line, [&](std::string_view) { ++cols; });
    rows_ = std::make_unique<GaugeTable::RowWriter>(static_cast<int>(std::min(cols, kMost)));
  }
  if (rowCount_ >= kMost) return;
  ++rowCount_;
  // 3. Every line, the header line first, fills its row from cell 0 on; surplus fields
  //    are dropped, missing ones leave cells empty.
  const auto addField = [&](std::string_view field) { rows_->AddField(field); };
  rows_->BeginRow(line.size());
  ReadFields(line, addField);
  rows_->EndRow();
}

}  // namespace sagitor
