#include "cli/line_reader.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace sagitor::calc {

std::string LineTooLongMessage() {
  return "The line is longer than " + std::to_string(kMaxLine) + " bytes";
}

bool LineReader::Next(std::string_view& line, bool& tooLong) {
  tooLong = false;
  if (skipping_) {
    skipping_ = false;
    SkipLine();
  }
  for (;;) {
    const char* begin = buffer_.data() + start_;
    const void* nl = std::memchr(begin, '\n', end_ - start_);
    if (nl != nullptr) {
      const std::size_t length = static_cast<std::size_t>(static_cast<const char*>(nl) - begin);
      start_ += length + 1;
      return Deliver(std::string_view(begin, length), line, tooLong);
    }
    if (eof_) {
      if (start_ == end_) return false;
      const std::size_t length = end_ - start_;
      start_ = end_;
      return Deliver(std::string_view(begin, length), line, tooLong);
    }
    // Room for a CR before the line feed.
    if (end_ - start_ > kMaxLine + 1) {
      start_ = end_ = 0;
      skipping_ = true;
      line = {};
      tooLong = true;
      return true;
    }
    Fill();
  }
}

// A line as it is handed over: without the CR of a CR LF, and without a byte order mark
// before the first line (files from some Windows programs begin with one).
bool LineReader::Deliver(std::string_view line, std::string_view& out, bool& tooLong) {
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  if (first_ && line.starts_with("\xEF\xBB\xBF")) line.remove_prefix(3);
  first_ = false;
  if (line.size() > kMaxLine) {
    line = {};
    tooLong = true;
  }
  out = line;
  return true;
}

// Reads past the line feed of the line begun before the buffer was emptied.
void LineReader::SkipLine() {
  for (;;) {
    const void* nl = std::memchr(buffer_.data(), '\n', end_);
    if (nl != nullptr) {
      start_ = static_cast<std::size_t>(static_cast<const char*>(nl) - buffer_.data()) + 1;
      return;
    }
    start_ = end_ = 0;
    if (eof_) return;
    Fill();
  }
}

void LineReader::Fill() {
  // Keep the unfinished line at the front, then read after it.
  if (start_ > 0) {
    std::memmove(buffer_.data(), buffer_.data() + start_, end_ - start_);
    end_ -= start_;
    start_ = 0;
  }
  if (buffer_.size() - end_ < kChunk) buffer_.resize(end_ + kChunk);
  const ssize_t n = ::read(fd_, buffer_.data() + end_, buffer_.size() - end_);
  if (n > 0) {
    end_ += static_cast<std::size_t>(n);
  } else if (n == 0) {
    eof_ = true;
  } else if (errno != EINTR) {
    error_ = errno;
    eof_ = true;
  }
}

}  // namespace sagitor::calc
