// The gauge table file's format as written: the bytes a table is written as, handed out
// a piece at a time, so that a save holds one piece of the file and never all of it.
#include <algorithm>
#include <cstdint>
#include <string>

#include "store/gauge_csv.h"

namespace sagitor {

namespace {

constexpr char kComma = ',';
constexpr char kQuote = '"';
// The size of the pieces handed out; a longer field goes out in pieces of its own.
constexpr std::size_t kPiece = std::size_t{1} << 20;

// Whether the text must be quoted: it holds a byte from 0x00 to 0x20, a quote or a comma.
bool NeedsQuotes(std::string_view text) {
  return std::any_of(text.begin(), text.end(), [](char c) {
    return static_cast<unsigned char>(c) <= 0x20 || c == kQuote || c == kComma;
  });
}

// Collects the bytes into pieces and hands each full piece to `write`; false once a
// write failed.
class PieceWriter {
 public:
  explicit PieceWriter(const GaugeContentSink& write) : write_(write) { piece_.reserve(kPiece); }

  bool Put(std::string_view bytes) {
    if (piece_.size() + bytes.size() > kPiece) {
      if (!Flush()) return false;
      if (bytes.size() > kPiece) return write_(bytes);
    }
    piece_.append(bytes);
    return true;
  }
  bool PutRepeated(char c, std::size_t n) {
    while (n > 0) {
      if (piece_.size() == kPiece && !Flush()) return false;
      const std::size_t k = std::min(n, kPiece - piece_.size());
      piece_.append(k, c);
      n -= k;
    }
    return true;
  }
  bool Flush() {
    const bool ok = piece_.empty() || write_(piece_);
    piece_.clear();
    return ok;
  }

 private:
  const GaugeContentSink& write_;
  std::string piece_;
};

// Appends to a string, for a single field.
struct StringWriter {
  std::string& out;
  bool Put(std::string_view bytes) {
    out.append(bytes);
    return true;
  }
};

template <typename Writer>
bool PutField(Writer& out, std::string_view text) {
  // 1. A text without blanks, quotes or commas is the field itself.
  if (!NeedsQuotes(text)) return out.Put(text);
  // 2. Otherwise it is quoted, each quote inside doubled.
  if (!out.Put("\"")) return false;
  for (;;) {
    const std::size_t quote = text.find(kQuote);
    if (quote == std::string_view::npos) break;
    if (!out.Put(text.substr(0, quote)) || !out.Put("\"\"")) return false;
    text.remove_prefix(quote + 1);
  }
  return out.Put(text) && out.Put("\"");
}

std::uint64_t FieldSize(std::string_view text) {
  if (!NeedsQuotes(text)) return text.size();
  return text.size() + 2 + static_cast<std::uint64_t>(std::count(text.begin(), text.end(), kQuote));
}

}  // namespace

bool WriteGaugeContent(const GaugeTable& table, const GaugeContentSink& write) {
  PieceWriter out(write);
  const int cols = table.ColCount();
  for (int r = 0; r < table.RowCount(); ++r) {
    const int stored = table.StoredCells(r);
    if (stored == 0 && cols == 1) {
      // No written line is empty: a one-column row with an empty cell is two quotes.
      if (!out.Put("\"\"")) return false;
    } else {
      for (int c = 0; c < stored; ++c)
        if ((c > 0 && !out.Put(",")) || !PutField(out, table.Cell(c, r))) return false;
      // Cells past a row's stored ones are empty: they cost their comma only.
      if (!out.PutRepeated(kComma, static_cast<std::size_t>(cols - std::max(stored, 1))))
        return false;
    }
    if (!out.Put("\r\n")) return false;
  }
  return out.Flush();
}

std::uint64_t GaugeContentSize(const GaugeTable& table) {
  const auto cols = static_cast<std::uint64_t>(table.ColCount());
  std::uint64_t size = 0;
  for (int r = 0; r < table.RowCount(); ++r) {
    const int stored = table.StoredCells(r);
    if (stored == 0 && cols == 1) {
      size += 2;
    } else {
      for (int c = 0; c < stored; ++c) size += FieldSize(table.Cell(c, r));
      size += cols - 1;
    }
    size += 2;
  }
  return size;
}

std::string FormatGaugeTable(const GaugeTable& table) {
  std::string content;
  content.reserve(static_cast<std::size_t>(GaugeContentSize(table)));
  WriteGaugeContent(table, [&](std::string_view piece) {
    content.append(piece);
    return true;
  });
  return content;
}

void AppendGaugeFileField(std::string& out, std::string_view text) {
  StringWriter writer{out};
  PutField(writer, text);
}

}  // namespace sagitor
