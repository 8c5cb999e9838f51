// Lines of standard input or of a file, read in blocks and handed over as views.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace sagitor::calc {

// The longest line read: a longer one is told and skipped, never held whole.
inline constexpr std::size_t kMaxLine = std::size_t{1} << 20;

// The message for a line longer than kMaxLine.
std::string LineTooLongMessage();

// Lines of a file descriptor, without their line end (LF, or CR LF), and without a
// byte order mark before the first line.
class LineReader {
 public:
  explicit LineReader(int fd) : fd_(fd) {}

  // The next line; false at the end of the input or after a read error. The view holds
  // until the next call. A line longer than kMaxLine comes back empty with `tooLong` set
  // as soon as it is known; the rest of it is read and dropped on the next call.
  bool Next(std::string_view& line, bool& tooLong);

  // The errno of a read error that ended the input, or 0.
  int Error() const { return error_; }

 private:
  bool Deliver(std::string_view line, std::string_view& out, bool& tooLong);
  void SkipLine();
  void Fill();

  static constexpr std::size_t kChunk = 1 << 16;
  int fd_;
  std::string buffer_ = std::string(kChunk, '\0');
  std::size_t start_ = 0, end_ = 0;
  bool eof_ = false;
  bool first_ = true;
  bool skipping_ = false;
  int error_ = 0;
};

}  // namespace sagitor::calc
