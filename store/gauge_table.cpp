// The gauge table, row by row: each row that holds any text is one piece of bytes in the
// table's arena (store/row_encoding.h). A changed row is written anew and its old bytes
// become waste; once the waste outweighs the rows, the arena is rebuilt. Every cell access
// checks its position first, which is where a position outside the table becomes an
// EGridException.
#include "store/gauge_table.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <limits>
#include <utility>

#include "store/errors.h"
#include "store/row_encoding.h"

namespace sagitor {

namespace {

int AtLeastOne(int n) { return std::max(n, 1); }

std::size_t Size(int n) { return static_cast<std::size_t>(n); }

using namespace row_encoding;

}  // namespace

// Blocks of memory that never move, handed out piece by piece; a piece larger than the
// usual block gets a block of its own. Counts what is in use and what is still needed.
class GaugeTable::Arena {
 public:
  // Small pieces come from the current block. When it lacks room, a piece over 256 KiB gets a
  // block of its own and the current block keeps serving. Otherwise a new block is taken and
  // whatever was left of the old one stays unused. For example, a first call for 5000 bytes
  // doubles 4096 to 8192, takes an 8192-byte block and sets the next size to 16384.
  char* Allocate(std::size_t n) {
    if (n > left_) {
      if (n > kMaxBlock / 4) {
        blocks_.push_back(std::make_unique_for_overwrite<char[]>(n));
        used_ += n;
        live_ += n;
        return blocks_.back().get();
      }
      while (nextBlock_ < n) nextBlock_ *= 2;
      blocks_.push_back(std::make_unique_for_overwrite<char[]>(nextBlock_));
      free_ = blocks_.back().get();
      left_ = nextBlock_;
      // Each new block is twice the last, up to 1 MiB.
      nextBlock_ = std::min(nextBlock_ * 2, kMaxBlock);
    }
    char* p = free_;
    free_ += n;
    left_ -= n;
    used_ += n;
    live_ += n;
    return p;
  }
  // Gives back the end of the piece last handed out, which had `n` bytes and keeps `kept`.
  void Shrink(char* p, std::size_t n, std::size_t kept) {
    // Room goes back to the block only when `p` is the last piece handed out. The counts drop
    // either way, so room given back is never counted as waste.
    if (p + n == free_) {
      free_ -= n - kept;
      left_ += n - kept;
    }
    used_ -= n - kept;
    live_ -= n - kept;
  }
  // Released bytes stay counted in Used but leave Live; CompactIfWasteful compares the two.
  void Release(std::size_t n) { live_ -= n; }
  std::size_t Used() const { return used_; }
  std::size_t Live() const { return live_; }

 private:
  static constexpr std::size_t kMaxBlock = std::size_t{1} << 20;
  std::vector<std::unique_ptr<char[]>> blocks_;
  char* free_ = nullptr;
  std::size_t left_ = 0;
  std::size_t nextBlock_ = 4096;
  std::size_t used_ = 0;  // handed out, waste included
  std::size_t live_ = 0;  // held by rows
};

// Each CR, LF or CRLF pair becomes one space, so no cell holds a line break: "a\r\nb\nc" becomes
// "a b c".
std::string SingleLine(std::string_view text) {
  std::string line;
  line.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\r' || c == '\n') {
      line += ' ';
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      line += c;
    }
  }
  return line;
}

// Counts below 1 become 1, and every row starts without stored bytes, reading as empty cells.
GaugeTable::GaugeTable(int colCount, int rowCount)
    : colCount_(AtLeastOne(colCount)),
      rowCount_(AtLeastOne(rowCount)),
      rows_(Size(rowCount_), nullptr),
      arena_(std::make_unique<Arena>()) {}

// Each row's encoded bytes are packed one after another into a fresh arena, so a copy has no
// waste; CompactIfWasteful relies on this.
GaugeTable::GaugeTable(const GaugeTable& other)
    : colCount_(other.colCount_),
      rowCount_(other.rowCount_),
      rows_(other.rows_.size(), nullptr),
      arena_(std::make_unique<Arena>()) {
  for (std::size_t r = 0; r < rows_.size(); ++r)
    if (const char* p = other.rows_[r]) {
      const std::size_t size = StoredRow(p).EncodedSize();
      char* copy = arena_->Allocate(size);
      std::memcpy(copy, p, size);
      rows_[r] = copy;
    }
}

// The copy is built first and then moved in, so a throw while copying leaves this table as it was.
GaugeTable& GaugeTable::operator=(const GaugeTable& other) {
  if (this != &other) *this = GaugeTable(other);
  return *this;
}

// Row pointers stay valid after a move, because the arena's blocks are moved with it and never
// relocated.
GaugeTable::GaugeTable(GaugeTable&& other) noexcept = default;
GaugeTable& GaugeTable::operator=(GaugeTable&& other) noexcept = default;
GaugeTable::~GaugeTable() = default;

// Shrinking rewrites only rows that store more fields than are kept: going from 5 columns to 2, a
// row storing 4 fields keeps fields 0 and 1. Growing touches no row, since cells past a row's
// stored fields read as empty.
void GaugeTable::SetColCount(int colCount) {
  colCount = AtLeastOne(colCount);
  const std::size_t kept = Size(colCount);
  if (kept < Size(colCount_)) {
    std::vector<std::size_t> ends;
    std::string bytes;
    for (std::size_t r = 0; r < rows_.size(); ++r)
      if (rows_[r] != nullptr && StoredRow(rows_[r]).Count() > kept) {
        StoredRow(rows_[r]).CopyFields(kept, ends, bytes);
        StoreRow(static_cast<int>(r), ends, bytes);
      }
  }
  colCount_ = colCount;
  CompactIfWasteful();
}

// Rows that are cut off have their bytes released as waste before the vector shrinks; added rows
// are null.
void GaugeTable::SetRowCount(int rowCount) {
  rowCount_ = AtLeastOne(rowCount);
  for (std::size_t r = Size(rowCount_); r < rows_.size(); ++r)
    if (rows_[r] != nullptr) arena_->Release(StoredRow(rows_[r]).EncodedSize());
  rows_.resize(Size(rowCount_), nullptr);
  CompactIfWasteful();
}

// The view points into the arena, so a later change that rebuilds the arena ends its life.
std::string_view GaugeTable::Cell(int col, int row) const {
  CheckIndex(col, row);
  const char* p = RowData(row);
  if (p == nullptr) return {};
  const StoredRow stored(p);
  return Size(col) < stored.Count() ? stored.Field(Size(col)) : std::string_view();
}

void GaugeTable::SetCell(int col, int row, std::string_view text) {
  CheckIndex(col, row);
  std::string single;
  if (text.find_first_of("\r\n") != std::string_view::npos) {
    single = SingleLine(text);
    text = single;
  }
  const char* p = RowData(row);
  const std::size_t stored = p == nullptr ? 0 : StoredRow(p).Count();
  const std::size_t c = Size(col);
  // Clearing a cell past the stored fields changes nothing and creates no waste.
  if (c >= stored && text.empty()) return;  // already empty
  std::vector<std::size_t> ends;
  std::string bytes;
  // The row grows to reach the cell. With 2 stored fields and col 4, fields 0 and 1 are copied,
  // fields 2 and 3 get empty ends, and the text becomes field 4.
  const std::size_t count = std::max(stored, c + 1);
  if (p != nullptr) {
    const StoredRow old(p);
    // The fields before the cell, the new text, the fields after it.
    old.CopyFields(std::min(c, stored), ends, bytes);
    ends.resize(c, bytes.size());
    bytes.append(text);
    ends.push_back(bytes.size());
    for (std::size_t i = c + 1; i < count; ++i) {
      bytes.append(old.Field(i));
      ends.push_back(bytes.size());
    }
  } else {
    // A row without bytes gets `c` empty fields, each ending at 0, before the text.
    ends.assign(c, 0);
    bytes.assign(text);
    ends.push_back(bytes.size());
  }
  // StoreRow drops trailing empty fields, so clearing the last stored field shortens the row.
  StoreRow(row, ends, bytes);
  CompactIfWasteful();
}

int GaugeTable::StoredCells(int row) const {
  // Column 0 always exists, so this checks the row only.
  CheckIndex(0, row);
  const char* p = RowData(row);
  return p == nullptr ? 0 : static_cast<int>(StoredRow(p).Count());
}

// Each stored row is padded with empty fields up to `reach` so that the rotation can index `to`;
// rows without bytes stay empty. With fields a,b,c,d, moving 1 to 3 gives a,c,d,b, and moving 3 to
// 1 gives a,d,b,c.
void GaugeTable::MoveColumn(int from, int to) {
  CheckIndex(from, 0);
  CheckIndex(to, 0);
  if (from == to) return;
  const std::size_t reach = Size(std::max(from, to)) + 1;
  std::vector<std::string_view> fields;
  std::vector<std::size_t> ends;
  std::string bytes;
  for (std::size_t r = 0; r < rows_.size(); ++r) {
    if (rows_[r] == nullptr) continue;
    const StoredRow old(rows_[r]);
    const std::size_t count = std::max(old.Count(), reach);
    fields.clear();
    for (std::size_t i = 0; i < count; ++i)
      fields.push_back(i < old.Count() ? old.Field(i) : std::string_view());
    const auto at = fields.begin();
    if (from < to)
      std::rotate(at + from, at + from + 1, at + to + 1);
    else
      std::rotate(at + to, at + from, at + from + 1);
    ends.clear();
    bytes.clear();
    for (std::string_view f : fields) {
      bytes.append(f);
      ends.push_back(bytes.size());
    }
    StoreRow(static_cast<int>(r), ends, bytes);
  }
  CompactIfWasteful();
}

// Cell (c, r) is taken from `cells[r * cols + c]`, and entries past the vector's end are empty.
// The table is replaced only once the writer has built the whole new one.
void GaugeTable::Assign(int colCount, int rowCount, const std::vector<std::string>& cells) {
  const std::size_t cols = Size(AtLeastOne(colCount));
  const std::size_t rows = Size(AtLeastOne(rowCount));
  RowWriter writer(static_cast<int>(cols));
  std::vector<std::string> row(cols);
  for (std::size_t r = 0; r < rows; ++r) {
    std::size_t length = 0;
    for (std::size_t c = 0; c < cols; ++c) {
      const std::size_t i = r * cols + c;
      row[c] = i < cells.size() ? SingleLine(cells[i]) : std::string();
      length += row[c].size();
    }
    // A length of at least `cols` makes BeginRow reserve room for every column. With 3 columns
    // that are all empty, the length is 3 and room is made for min(4, 3) = 3 fields.
    writer.BeginRow(std::max(length, cols));
    for (const std::string& text : row) writer.AddField(text);
    writer.EndRow();
  }
  *this = writer.Finish();
}

// Rows are compared by stored field count, bytes and end values rather than raw encoding, because
// a row from RowWriter may use wider ends than StoreRow would choose for the same fields.
bool GaugeTable::operator==(const GaugeTable& other) const {
  if (colCount_ != other.colCount_ || rowCount_ != other.rowCount_) return false;
  for (std::size_t r = 0; r < rows_.size(); ++r) {
    const char* a = rows_[r];
    const char* b = other.rows_[r];
    if ((a == nullptr) != (b == nullptr)) return false;
    if (a == nullptr) continue;
    const StoredRow x(a), y(b);
    if (x.Count() != y.Count() || x.ByteCount() != y.ByteCount() ||
        std::memcmp(x.Bytes(), y.Bytes(), x.ByteCount()) != 0)
      return false;
    for (std::size_t i = 0; i < x.Count(); ++i)
      if (x.End(i) != y.End(i)) return false;
  }
  return true;
}

// There is no bounds check here; callers call CheckIndex first.
const char* GaugeTable::RowData(int row) const { return rows_[Size(row)]; }

// Both counts are at least 1, so column 0 and row 0 always pass; callers use them to check just
// the row or just the column.
void GaugeTable::CheckIndex(int col, int row) const {
  if (col < 0 || col >= colCount_ || row < 0 || row >= rowCount_) throw EGridException(col, row);
}

// The row is encoded as a header byte from the width code and count, then the count again when the
// header is longer than one byte, then each field's end in `width` bytes, then the text. Trailing
// empty fields are dropped: ends 3,3,5,5 become 3,3,5, and ends of only 0 leave the row null. The
// old bytes become waste rather than being freed.
void GaugeTable::StoreRow(int row, const std::vector<std::size_t>& ends, std::string_view text) {
  const char*& slot = rows_[Size(row)];
  std::size_t count = ends.size();
  // Empty fields at the end are not stored.
  while (count > 0 && ends[count - 1] == (count >= 2 ? ends[count - 2] : 0)) --count;
  if (slot != nullptr) arena_->Release(StoredRow(slot).EncodedSize());
  slot = nullptr;
  if (count == 0) return;
  const std::size_t byteCount = ends[count - 1];
  const unsigned code = WidthCode(std::max(count, byteCount));
  const std::size_t width = std::size_t{1} << code;
  const std::size_t header = HeaderSize(count, width);
  char* p = arena_->Allocate(header + count * width + byteCount);
  p[0] = HeaderByte(code, count);
  if (header > 1) WriteNumber(p + 1, width, count);
  char* endsAt = p + header;
  for (std::size_t i = 0; i < count; ++i) WriteNumber(endsAt + i * width, width, ends[i]);
  std::memcpy(endsAt + count * width, text.data(), byteCount);
  slot = p;
}

void GaugeTable::CompactIfWasteful() {
  // For example, with 300 KiB live and 1.7 MiB used, 1.7 > 0.6 + 1 MiB, so the arena is rebuilt.
  if (arena_->Used() <= 2 * arena_->Live() + (std::size_t{1} << 20)) return;
  *this = GaugeTable(*this);
}

// The rows are cleared so that each EndRow appends the next row from index 0; Finish sets the row
// count.
GaugeTable::RowWriter::RowWriter(int colCount) : table_(std::make_unique<GaugeTable>(colCount, 1)) {
  table_->rows_.clear();
}

void GaugeTable::RowWriter::BeginRow(std::size_t lineLength) {
  // Room for the most the line can give: its length in bytes and one field more than
  // it has bytes, no more than the column count; given back at the end of the row.
  most_ = std::min(lineLength + 1, Size(table_->colCount_));
  // One more than the line length bounds both the field count and every byte end. Fields go into
  // `bytes_` and their ends into `ends_` until EndRow encodes them.
  width_ = std::size_t{1} << WidthCode(lineLength + 1);
  const std::size_t header = HeaderSize(most_, width_);
  room_ = header + most_ * width_ + lineLength;
  row_ = table_->arena_->Allocate(room_);
  bytes_ = row_ + header + most_ * width_;
  if (ends_.size() < most_) ends_.resize(most_);
  fields_ = 0;
  used_ = 0;
}

void GaugeTable::RowWriter::EndRow() {
  // Empty fields at the end are not stored.
  std::size_t count = fields_;
  while (count > 0 && ends_[count - 1] == (count >= 2 ? ends_[count - 2] : 0)) --count;
  table_->rows_.push_back(nullptr);
  if (count == 0) {
    // A row with no text gives back all of its room and stays null.
    table_->arena_->Shrink(row_, room_, 0);
    return;
  }
  const std::size_t byteCount = ends_[count - 1];
  const std::size_t header = HeaderSize(count, width_);
  // The width code is recovered from the width: width 4 gives code 2.
  row_[0] = HeaderByte(static_cast<unsigned>(std::countr_zero(width_)), count);
  if (header > 1) WriteNumber(row_ + 1, width_, count);
  char* endsAt = row_ + header;
  if (width_ == 1) {  // the usual short line
    for (std::size_t i = 0; i < count; ++i)
      endsAt[i] = static_cast<char>(static_cast<unsigned char>(ends_[i]));
  } else {
    for (std::size_t i = 0; i < count; ++i) WriteNumber(endsAt + i * width_, width_, ends_[i]);
  }
  // The bytes follow the ends the row really has.
  char* const bytesAt = endsAt + count * width_;
  // With fewer fields than reserved, the ends take less space and the text moves down; the regions
  // overlap, hence memmove.
  if (bytesAt != bytes_) std::memmove(bytesAt, bytes_, byteCount);
  table_->arena_->Shrink(row_, room_, static_cast<std::size_t>(bytesAt + byteCount - row_));
  table_->rows_.back() = row_;
}

// Finish moves the table out, so no call on this writer may follow it. At least one row is kept,
// and rows past the largest int are dropped.
GaugeTable GaugeTable::RowWriter::Finish() {
  if (table_->rows_.empty()) table_->rows_.push_back(nullptr);
  table_->rowCount_ = static_cast<int>(
      std::min<std::size_t>(table_->rows_.size(), std::numeric_limits<int>::max()));
  table_->rows_.resize(Size(table_->rowCount_));
  return std::move(*table_);
}

}  // namespace sagitor
