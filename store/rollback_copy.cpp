#include "store/rollback_copy.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>

#include "store/file_identity.h"

namespace sagitor {

namespace {

// The copy's trailer, after the old content: a mark, the content's size, the device,
// inode, birth time and mode of the file it belongs to (the birth time tells a file
// from a later one that was given the same inode number), a check value of all of that,
// and a closing mark.
constexpr std::string_view kOpeningMark = "sagitor\x01";
constexpr std::string_view kClosingMark = "oldtable";
constexpr std::size_t kNumbersSize = 40;
constexpr std::size_t kTrailerSize = 8 + kNumbersSize + 8 + 8;
// The copy and the rewrite move the content in pieces of this size.
constexpr std::size_t kPiece = std::size_t{1} << 20;

// FNV-1a, 64 bits: a changed, missing or zeroed block of the copy changes it.
class Check {
 public:
  void Add(std::string_view bytes) {
    for (const char c : bytes) {
      value_ ^= static_cast<unsigned char>(c);
      value_ *= 0x100000001b3;
    }
  }
  std::uint64_t Value() const { return value_; }

 private:
  std::uint64_t value_ = 0xcbf29ce484222325;
};

struct Trailer {
  std::uint64_t numbers[5] = {};  // size, device, inode, birth time, mode
  std::uint64_t check = 0;
};

Trailer For(int file, const struct stat& status) {
  long long born = 0;
  std::ignore = posix::BirthTime(file, born);
  return {{static_cast<std::uint64_t>(status.st_size), static_cast<std::uint64_t>(status.st_dev),
           static_cast<std::uint64_t>(status.st_ino), static_cast<std::uint64_t>(born),
           static_cast<std::uint64_t>(status.st_mode)},
          0};
}

std::string_view Numbers(const Trailer& t) {
  return {reinterpret_cast<const char*>(t.numbers), kNumbersSize};
}

std::array<char, kTrailerSize> Encode(const Trailer& t) {
  std::array<char, kTrailerSize> bytes{};
  std::memcpy(bytes.data(), kOpeningMark.data(), 8);
  std::memcpy(bytes.data() + 8, t.numbers, kNumbersSize);
  std::memcpy(bytes.data() + 8 + kNumbersSize, &t.check, 8);
  std::memcpy(bytes.data() + 16 + kNumbersSize, kClosingMark.data(), 8);
  return bytes;
}

bool Decode(const std::array<char, kTrailerSize>& bytes, Trailer& t) {
  if (std::string_view(bytes.data(), 8) != kOpeningMark ||
      std::string_view(bytes.data() + 16 + kNumbersSize, 8) != kClosingMark)
    return false;
  std::memcpy(t.numbers, bytes.data() + 8, kNumbersSize);
  std::memcpy(&t.check, bytes.data() + 8 + kNumbersSize, 8);
  return true;
}

// Reads exactly `size` bytes at `offset`; false, errno set, on an error or an early end.
bool ReadExactly(int fd, char* data, std::size_t size, off_t offset) {
  while (size > 0) {
    const ssize_t n = posix::Read(fd, data, size, offset);
    if (n <= 0) {
      if (n == 0) errno = EIO;  // shorter than its status said
      return false;
    }
    data += n;
    size -= static_cast<std::size_t>(n);
    offset += n;
  }
  return true;
}

// Moves the first `size` bytes of `from` to `to` (none: -1) piece by piece, adding them to
// `check` when given. errno set on a failure.
enum class Moved { kAll, kReadFailed, kWriteFailed };
Moved CopyBytes(int from, int to, off_t size, Check* check) {
  const auto piece = std::make_unique_for_overwrite<char[]>(kPiece);
  for (off_t offset = 0; offset < size;) {
    const auto n = static_cast<std::size_t>(std::min<off_t>(size - offset, kPiece));
    if (!ReadExactly(from, piece.get(), n, offset)) return Moved::kReadFailed;
    if (check != nullptr) check->Add(std::string_view(piece.get(), n));
    if (to >= 0 && !posix::WriteAll(to, std::string_view(piece.get(), n), offset))
      return Moved::kWriteFailed;
    offset += static_cast<off_t>(n);
  }
  return Moved::kAll;
}

bool Refused(int error) { return error == EACCES || error == EPERM || error == EROFS; }

}  // namespace

RollbackCopy::RollbackCopy(const Place& place)
    : place_(place), name_("." + place.name + ".sagitor-old") {}

RollbackCopy::Made RollbackCopy::Make(int file, const struct stat& status) {
  const int dir = place_.dir.Get();
  fd_ = posix::FileDescriptor(posix::Open(
      dir, name_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0600));
  if (!fd_) return Refused(errno) ? Made::kRefused : Made::kFailed;
  std::ignore = posix::Lock(fd_.Get(), LOCK_EX);
  size_ = status.st_size;
  mode_ = status.st_mode;
  // As readable as the file and no more: its group and permission bits, where the
  // process may give them (else it stays private to its owner).
  if (posix::ChangeOwner(fd_.Get(), static_cast<uid_t>(-1), status.st_gid) == 0)
    std::ignore = posix::ChangeMode(fd_.Get(), status.st_mode & 0666);
  Trailer trailer = For(file, status);
  Check check;
  const Moved copied = CopyBytes(file, fd_.Get(), size_, &check);
  check.Add(Numbers(trailer));
  trailer.check = check.Value();
  const std::array<char, kTrailerSize> end = Encode(trailer);
  if (copied == Moved::kAll &&
      posix::WriteAll(fd_.Get(), std::string_view(end.data(), end.size()), size_) &&
      posix::Flush(fd_.Get()) == 0 && FlushDirectory(place_, fd_.Get()))
    return Made::kMade;
  const int error = errno;
  posix::Unlink(dir, name_.c_str(), 0);
  fd_.Close();
  errno = error;
  return copied == Moved::kReadFailed ? Made::kUnreadable : Made::kFailed;
}

CopyState RollbackCopy::Open(int file, const struct stat& status) {
  constexpr int kFlags = O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
  fd_ = posix::FileDescriptor(posix::Open(place_.dir.Get(), name_.c_str(), O_RDWR | kFlags));
  if (!fd_ && (errno == EACCES || errno == EPERM || errno == EROFS))
    fd_ = posix::FileDescriptor(posix::Open(place_.dir.Get(), name_.c_str(), O_RDONLY | kFlags));
  if (!fd_) {
    if (errno == ENOENT) return CopyState::kNone;
    // A link of that name (ELOOP), a directory or another kind of entry is not a copy.
    return errno == ELOOP || errno == EISDIR || errno == ENXIO ? CopyState::kNotOurs
                                                               : CopyState::kUnreadable;
  }
  if (posix::Status(fd_.Get(), status_) != 0) return CopyState::kUnreadable;
  // Not a copy of a save, or one a living save of another file still holds. (A second
  // link to a copy, as a backup by hard links makes, is no reason to doubt it.)
  if (!S_ISREG(status_.st_mode) || posix::Lock(fd_.Get(), LOCK_EX) != 0) return CopyState::kNotOurs;
  std::array<char, kTrailerSize> end{};
  Trailer trailer;
  if (status_.st_size < static_cast<off_t>(kTrailerSize)) return CopyState::kIncomplete;
  if (!ReadExactly(fd_.Get(), end.data(), end.size(),
                   status_.st_size - static_cast<off_t>(kTrailerSize)))
    return CopyState::kUnreadable;
  if (!Decode(end, trailer) ||
      trailer.numbers[0] != static_cast<std::uint64_t>(status_.st_size) - kTrailerSize)
    return CopyState::kIncomplete;
  const Trailer ours = For(file, status);
  if (trailer.numbers[1] != ours.numbers[1] || trailer.numbers[2] != ours.numbers[2] ||
      trailer.numbers[3] != ours.numbers[3])
    return CopyState::kNotOurs;
  size_ = static_cast<off_t>(trailer.numbers[0]);
  mode_ = static_cast<mode_t>(trailer.numbers[4]);
  Check check;
  if (CopyBytes(fd_.Get(), -1, size_, &check) != Moved::kAll) return CopyState::kUnreadable;
  check.Add(Numbers(trailer));
  return check.Value() == trailer.check ? CopyState::kComplete : CopyState::kIncomplete;
}

bool RollbackCopy::Trusted(const struct stat& status) const {
  const uid_t owner = status_.st_uid;
  if (owner == ::geteuid() || owner == status.st_uid || owner == 0) return true;
  struct stat dir;
  return posix::Status(place_.dir.Get(), dir) == 0 && (dir.st_mode & S_ISVTX) == 0;
}

bool RollbackCopy::Holds(int file) const {
  struct stat now;
  if (posix::Status(file, now) != 0 || now.st_size != size_) return false;
  const auto mine = std::make_unique_for_overwrite<char[]>(kPiece);
  const auto theirs = std::make_unique_for_overwrite<char[]>(kPiece);
  for (off_t offset = 0; offset < size_;) {
    const auto n = static_cast<std::size_t>(std::min<off_t>(size_ - offset, kPiece));
    if (!ReadExactly(fd_.Get(), mine.get(), n, offset) ||
        !ReadExactly(file, theirs.get(), n, offset) ||
        std::memcmp(mine.get(), theirs.get(), n) != 0)
      return false;
    offset += static_cast<off_t>(n);
  }
  return true;
}

bool RollbackCopy::RestoreInto(int file, const struct stat& status) const {
  // The set-id bits as they were before the interrupted rewrite dropped them.
  struct stat before = status;
  before.st_mode = (status.st_mode & ~mode_t{06000}) | (mode_ & 06000);
  if (CopyBytes(fd_.Get(), file, size_, nullptr) != Moved::kAll ||
      posix::Truncate(file, size_) != 0 || posix::Flush(file) != 0)
    return false;
  std::ignore = RestoreSetIdBits(file, before);  // where the process may
  return true;
}

bool RollbackCopy::Remove() {
  if (posix::Unlink(place_.dir.Get(), name_.c_str(), 0) != 0) {
    const int error = errno;
    std::ignore = posix::Truncate(fd_.Get(), 0) == 0 && posix::Flush(fd_.Get()) == 0;
    errno = error;
    return false;
  }
  return FlushDirectory(place_, fd_.Get());
}

Finished FinishInterruptedRewrite(const Place& place, int file, const struct stat& status) {
  RollbackCopy copy(place);
  switch (copy.Open(file, status)) {
    case CopyState::kIncomplete:
      // The rewrite never began: the file is as it was.
      if (copy.Trusted(status)) std::ignore = copy.Remove();
      return Finished::kNothing;
    case CopyState::kComplete: {
      if (!copy.Trusted(status)) return Finished::kBlocked;
      const bool rewritten = !copy.Holds(file);
      if (rewritten && !copy.RestoreInto(file, status)) return Finished::kBlocked;
      // The file holds its old content for good; a copy that cannot be removed has been
      // emptied and goes as an incomplete one later.
      std::ignore = copy.Remove();
      return rewritten ? Finished::kRestored : Finished::kNothing;
    }
    case CopyState::kUnreadable:
      return Finished::kBlocked;
    default:
      return Finished::kNothing;
  }
}

CopyState LookForRollbackCopy(const Place& place, int file, const struct stat& status) {
  RollbackCopy copy(place);
  const CopyState state = copy.Open(file, status);
  if (state == CopyState::kIncomplete && copy.Trusted(status)) std::ignore = copy.Remove();
  return state;
}

}  // namespace sagitor
