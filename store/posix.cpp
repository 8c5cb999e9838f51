/*
 * Wraps each system call the store makes so that a test can watch it. Every wrapper except Close
 * goes through Make, which reads the one observer that SetCallObserver installs. Make lets the
 * observer fail a call with an errno of its choice before it is made, repeats the call after
 * EINTR, and reports the final result without disturbing errno. Close is handled on its own
 * because a close is never repeated. ReadLink and WriteAll loop over these wrappers, so the
 * observer sees each of their calls.
 */
#include "store/posix.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>

namespace sagitor::posix {

namespace {

// Shared by every wrapper and by Now. While it is null, each wrapper makes the plain call.
CallObserver* observer = nullptr;

// Makes one call as `info` describes it: asks the observer first, makes the call again
// after EINTR, and tells the observer the result.
template <typename Syscall>
auto Make(const CallInfo& info, Syscall&& syscall) -> decltype(syscall()) {
  // Read once, so that Before and After of one call reach the same observer even if
  // SetCallObserver runs in between.
  CallObserver* const watching = observer;
  if (watching != nullptr)
    if (const int error = watching->Before(info); error != 0) {
      // An injected failure skips the call entirely, and After is not told, because no call was
      // made.
      errno = error;
      return -1;
    }
  decltype(syscall()) result;
  // Only the final result of the retries reaches After. An EINTR that is followed by success looks
  // to the observer like a single successful call.
  do result = syscall();
  while (result < 0 && errno == EINTR);
  if (watching != nullptr) {
    // Saved because After may change errno, and callers read the call's own errno after the
    // wrapper returns.
    const int error = errno;
    watching->After(info, static_cast<long>(result));
    errno = error;
  }
  return result;
}

}  // namespace

const char* CallName(Call call) {
  switch (call) {
    case Call::kOpen:
      return "open";
    case Call::kClose:
      return "close";
    case Call::kLock:
      return "flock";
    case Call::kTestLock:
      return "fcntl F_GETLK";
    case Call::kStatus:
      return "stat";
    case Call::kReadLink:
      return "readlink";
    case Call::kSpace:
      return "statvfs";
    case Call::kRead:
      return "pread";
    case Call::kWrite:
      return "pwrite";
    case Call::kFlush:
      return "fsync";
    case Call::kFlushFileSystem:
      return "syncfs";
    case Call::kAllocate:
      return "fallocate";
    case Call::kTruncate:
      return "ftruncate";
    case Call::kRename:
      return "rename";
    case Call::kLink:
      return "link";
    case Call::kUnlink:
      return "unlink";
    case Call::kOwner:
      return "fchown";
    case Call::kMode:
      return "fchmod";
    case Call::kListAttributes:
      return "flistxattr";
    case Call::kGetAttribute:
      return "fgetxattr";
    case Call::kSetAttribute:
      return "fsetxattr";
    case Call::kRemoveAttribute:
      return "fremovexattr";
  }
  // Reached only for a value outside the listed enumerators, such as an integer cast to Call.
  return "?";
}

CallObserver* SetCallObserver(CallObserver* next) {
  CallObserver* const previous = observer;
  observer = next;
  return previous;
}

std::time_t Now() {
  const std::time_t real = std::time(nullptr);
  // Lets a test move the clock, for example past the age at which RemoveAbandonedFiles treats a
  // hidden file as abandoned.
  return observer != nullptr ? observer->Now(real) : real;
}

int Open(int dir, const char* name, int flags, mode_t mode) {
  return Make({Call::kOpen, dir, name, -1, nullptr, flags},
              [&] { return ::openat(dir, name, flags, mode); });
}

int Close(int fd) {
  const CallInfo info{Call::kClose, fd};
  CallObserver* const watching = observer;
  // The observer is asked first, but its answer cannot stop the close: the descriptor is released
  // either way.
  const int injected = watching != nullptr ? watching->Before(info) : 0;
  // The descriptor goes whatever the outcome, also where a test makes the close fail; a
  // close is never made again after EINTR.
  int result = ::close(fd);
  // An injected error replaces the real result, even when the close succeeded.
  if (injected != 0) {
    result = -1;
    errno = injected;
  }
  if (watching != nullptr) {
    const int error = errno;
    watching->After(info, result);
    errno = error;
  }
  return result;
}

int Lock(int fd, int operation) {
  // LOCK_NB is always added, so a lock held elsewhere makes the call fail with EWOULDBLOCK instead
  // of blocking the save.
  return Make({Call::kLock, fd}, [&] { return ::flock(fd, operation | LOCK_NB); });
}

int TestRecordLock(int fd) {
  // The zeroed l_start and l_len make the test cover the whole file.
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  const int result = Make({Call::kTestLock, fd}, [&] { return ::fcntl(fd, F_GETLK, &lock); });
  if (result < 0) return -1;
  // F_GETLK leaves l_type as F_UNLCK when no other process holds a conflicting lock; any other
  // value means one does.
  return lock.l_type == F_UNLCK ? 0 : 1;
}

int Status(int fd, struct stat& st) {
  return Make({Call::kStatus, fd}, [&] { return ::fstat(fd, &st); });
}

int StatusAt(int dir, const char* name, struct stat& st, int flags) {
  return Make({Call::kStatus, dir, name}, [&] { return ::fstatat(dir, name, &st, flags); });
}

int AttributeFlags(int fd, unsigned long long& flags, unsigned long long& known) {
  struct statx st {};
  const int result = Make({Call::kStatus, fd}, [&] {
    return ::statx(fd, "", AT_EMPTY_PATH | AT_SYMLINK_NOFOLLOW, STATX_BASIC_STATS, &st);
  });
  // On failure st stays zeroed from its initialiser, so both flags and known come out as 0.
  flags = st.stx_attributes;
  known = st.stx_attributes_mask;
  return result;
}

int BirthTime(int fd, long long& nanoseconds) {
  struct statx st {};
  const int result = Make({Call::kStatus, fd}, [&] {
    return ::statx(fd, "", AT_EMPTY_PATH | AT_SYMLINK_NOFOLLOW, STATX_BTIME, &st);
  });
  // For example, tv_sec 3 with tv_nsec 5 gives 3000000005. A mask without STATX_BTIME, which
  // includes a failed call, gives 0.
  nanoseconds =
      (st.stx_mask & STATX_BTIME) != 0
          ? static_cast<long long>(st.stx_btime.tv_sec) * 1'000'000'000 + st.stx_btime.tv_nsec
          : 0;
  return result;
}

int ReadLink(int dir, const char* name, std::string& target) {
  std::size_t room = 256;
  for (;;) {
    target.assign(room, '\0');
    const ssize_t n = Make({Call::kReadLink, dir, name},
                           [&] { return ::readlinkat(dir, name, target.data(), target.size()); });
    if (n < 0) return -1;
    // readlinkat cuts a long target short without saying so. A result that fills the whole buffer
    // may be cut, so only n below room proves the target is complete. Each retry doubles the
    // buffer, 256 then 512 and so on.
    if (static_cast<std::size_t>(n) < room) {
      target.resize(static_cast<std::size_t>(n));
      return 0;
    }
    room *= 2;  // the target may have been cut short
  }
}

int Space(int fd, struct statvfs& st) {
  return Make({Call::kSpace, fd}, [&] { return ::fstatvfs(fd, &st); });
}

ssize_t Read(int fd, void* data, std::size_t size, off_t offset) {
  return Make({Call::kRead, fd}, [&] { return ::pread(fd, data, size, offset); });
}

ssize_t Write(int fd, const void* data, std::size_t size, off_t offset) {
  return Make({Call::kWrite, fd}, [&] { return ::pwrite(fd, data, size, offset); });
}

int Flush(int fd) {
  return Make({Call::kFlush, fd}, [&] { return ::fsync(fd); });
}

int FlushFileSystem(int fd) {
  return Make({Call::kFlushFileSystem, fd}, [&] { return ::syncfs(fd); });
}

int Allocate(int fd, int mode, off_t offset, off_t length) {
  return Make({Call::kAllocate, fd}, [&] { return ::fallocate(fd, mode, offset, length); });
}

int Truncate(int fd, off_t size) {
  return Make({Call::kTruncate, fd}, [&] { return ::ftruncate(fd, size); });
}

int Rename(int fromDir, const char* from, int toDir, const char* to, unsigned flags) {
  return Make({Call::kRename, fromDir, from, toDir, to},
              [&] { return ::renameat2(fromDir, from, toDir, to, flags); });
}

int Link(int fromDir, const char* from, int toDir, const char* to) {
  return Make({Call::kLink, fromDir, from, toDir, to},
              [&] { return ::linkat(fromDir, from, toDir, to, 0); });
}

int Unlink(int dir, const char* name, int flags) {
  return Make({Call::kUnlink, dir, name}, [&] { return ::unlinkat(dir, name, flags); });
}

int ChangeOwner(int fd, uid_t owner, gid_t group) {
  return Make({Call::kOwner, fd}, [&] { return ::fchown(fd, owner, group); });
}

int ChangeMode(int fd, mode_t mode) {
  return Make({Call::kMode, fd}, [&] { return ::fchmod(fd, mode); });
}

ssize_t ListAttributes(int fd, char* list, std::size_t size) {
  return Make({Call::kListAttributes, fd}, [&] { return ::flistxattr(fd, list, size); });
}

ssize_t GetAttribute(int fd, const char* name, void* value, std::size_t size) {
  return Make({Call::kGetAttribute, fd, name}, [&] { return ::fgetxattr(fd, name, value, size); });
}

int SetAttribute(int fd, const char* name, const void* value, std::size_t size) {
  return Make({Call::kSetAttribute, fd, name},
              [&] { return ::fsetxattr(fd, name, value, size, 0); });
}

int RemoveAttribute(int fd, const char* name) {
  return Make({Call::kRemoveAttribute, fd, name}, [&] { return ::fremovexattr(fd, name); });
}

bool WriteAll(int fd, std::string_view data, off_t offset) {
  while (!data.empty()) {
    const ssize_t n = Write(fd, data.data(), data.size(), offset);
    if (n <= 0) {
      // A zero-byte write of a non-empty remainder sets no errno, so ENOSPC is set here to give
      // the caller a reason.
      if (n == 0) errno = ENOSPC;
      return false;
    }
    data.remove_prefix(static_cast<std::size_t>(n));
    // After a partial write, for example 10 of 30 bytes, the remaining 20 bytes go to offset plus
    // 10.
    offset += n;
  }
  return true;
}

}  // namespace sagitor::posix
