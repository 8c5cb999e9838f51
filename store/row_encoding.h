// How the gauge table stores a row that holds any text: one piece of bytes in the
// table's arena,
//   1 byte    the width w of the numbers that follow: 1, 2, 4 or 8 bytes (code 0..3,
//             the low two bits), and in the upper six bits n when n is below 64
//   w bytes   n, the number of stored fields (the last one is never empty), only when
//             it is 64 or more
//   n * w     the end of each field's bytes, counted from the start of the bytes
//   ...       the fields' bytes, one after the other
// w holds both n and the byte count (rows read from a file may take a wider w than
// needed: it is chosen from the line's length before its fields are known).
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace sagitor::row_encoding {

inline unsigned WidthCode(std::size_t largest) {
  if (largest <= 0xFF) return 0;
  if (largest <= 0xFFFF) return 1;
  if (largest <= 0xFFFFFFFF) return 2;
  return 3;
}

inline std::size_t ReadNumber(const char* p, std::size_t width) {
  switch (width) {
    case 1:
      return static_cast<unsigned char>(*p);
    case 2: {
      std::uint16_t v;
      std::memcpy(&v, p, sizeof v);
      return v;
    }
    case 4: {
      std::uint32_t v;
      std::memcpy(&v, p, sizeof v);
      return v;
    }
    default: {
      std::uint64_t v;
      std::memcpy(&v, p, sizeof v);
      return static_cast<std::size_t>(v);
    }
  }
}

inline void WriteNumber(char* p, std::size_t width, std::size_t value) {
  switch (width) {
    case 1:
      *p = static_cast<char>(static_cast<unsigned char>(value));
      break;
    case 2: {
      const auto v = static_cast<std::uint16_t>(value);
      std::memcpy(p, &v, sizeof v);
      break;
    }
    case 4: {
      const auto v = static_cast<std::uint32_t>(value);
      std::memcpy(p, &v, sizeof v);
      break;
    }
    default: {
      const auto v = static_cast<std::uint64_t>(value);
      std::memcpy(p, &v, sizeof v);
      break;
    }
  }
}

// A stored row read in place.
class StoredRow {
 public:
  explicit StoredRow(const char* p)
      : width_(std::size_t{1} << (static_cast<unsigned char>(*p) & 3)),
        count_(static_cast<unsigned char>(*p) >> 2),
        ends_(p + 1) {
    if (count_ == 0) {
      count_ = ReadNumber(p + 1, width_);
      ends_ += width_;
    }
    bytes_ = ends_ + count_ * width_;
    header_ = static_cast<std::size_t>(ends_ - p);
  }

  std::size_t Count() const { return count_; }
  std::size_t End(std::size_t i) const { return ReadNumber(ends_ + i * width_, width_); }
  std::string_view Field(std::size_t i) const {
    const std::size_t start = i == 0 ? 0 : End(i - 1);
    return {bytes_ + start, End(i) - start};
  }
  std::size_t ByteCount() const { return count_ == 0 ? 0 : End(count_ - 1); }
  const char* Bytes() const { return bytes_; }
  std::size_t EncodedSize() const { return header_ + count_ * width_ + ByteCount(); }
  // The fields 0..count-1 into ends and bytes (fields past the stored ones are empty).
  void CopyFields(std::size_t count, std::vector<std::size_t>& ends, std::string& bytes) const {
    const std::size_t stored = std::min(count, count_);
    bytes.assign(bytes_, stored == 0 ? 0 : End(stored - 1));
    ends.clear();
    for (std::size_t i = 0; i < stored; ++i) ends.push_back(End(i));
    ends.resize(count, bytes.size());
  }

 private:
  std::size_t width_;
  std::size_t count_;
  const char* ends_;
  const char* bytes_ = nullptr;
  std::size_t header_ = 0;
};

constexpr std::size_t kMostPackedCount = 63;

// The row's first byte, and the size of its header (that byte and n where n is not in it).
inline char HeaderByte(unsigned widthCode, std::size_t count) {
  const std::size_t packed = count <= kMostPackedCount ? count : 0;
  return static_cast<char>(static_cast<unsigned char>(widthCode | (packed << 2)));
}
inline std::size_t HeaderSize(std::size_t count, std::size_t width) {
  return count <= kMostPackedCount ? 1 : 1 + width;
}

}  // namespace sagitor::row_encoding
