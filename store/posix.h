// The system calls the store makes, each through one function here, and the small
// helpers built on them. Through one place so that a test can watch every call: record
// it, fail it with an error of its choice, or stop the process at it. Without an
// observer (the program's case) each is the plain call, made again after EINTR.
#pragma once

#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/types.h>

#include <cstddef>
#include <ctime>
#include <string>
#include <string_view>
#include <utility>

namespace sagitor::posix {

enum class Call {
  kOpen,
  kClose,
  kLock,
  kTestLock,
  kStatus,
  kReadLink,
  kSpace,
  kRead,
  kWrite,
  kFlush,
  kFlushFileSystem,
  kAllocate,
  kTruncate,
  kRename,
  kLink,
  kUnlink,
  kOwner,
  kMode,
  kListAttributes,
  kGetAttribute,
  kSetAttribute,
  kRemoveAttribute,
};

// The call's name for messages, e.g. "fsync".
const char* CallName(Call call);

// One call: the descriptor it acts on (a directory for the calls that take a name, -1
// for none), the name, and for a rename or link the second directory and name.
struct CallInfo {
  Call call;
  int fd = -1;
  const char* name = nullptr;
  int fd2 = -1;
  const char* name2 = nullptr;
  int flags = 0;  // of an open
};

class CallObserver {
 public:
  virtual ~CallObserver() = default;
  // Before a call: 0 to make it, or an errno value the call fails with instead.
  virtual int Before(const CallInfo& call) = 0;
  // After a call that was made, with its result (negative when it failed, errno set).
  virtual void After(const CallInfo& call, long result) = 0;
  // The time the store goes by, given the real time.
  virtual std::time_t Now(std::time_t real) { return real; }
};

// Sets the observer of the calls that follow (null: none) and returns the one before.
CallObserver* SetCallObserver(CallObserver* observer);

// The time in seconds since the epoch, as the observer has it.
std::time_t Now();

int Open(int dir, const char* name, int flags, mode_t mode = 0);
int Close(int fd);
// flock without waiting: LOCK_SH, LOCK_EX or LOCK_UN.
int Lock(int fd, int operation);
// Whether any process holds a POSIX record lock on the file: 1 yes, 0 no, -1 error.
int TestRecordLock(int fd);
int Status(int fd, struct stat& st);
int StatusAt(int dir, const char* name, struct stat& st, int flags);
// The file's attribute flags from statx (STATX_ATTR_*), with the mask of those the file
// system reports in `known`.
int AttributeFlags(int fd, unsigned long long& flags, unsigned long long& known);
// The time the file was made, in nanoseconds since the epoch; 0 where the file system
// does not keep it.
int BirthTime(int fd, long long& nanoseconds);
// The target of the link `name`, whole however long.
int ReadLink(int dir, const char* name, std::string& target);
int Space(int fd, struct statvfs& st);
ssize_t Read(int fd, void* data, std::size_t size, off_t offset);
ssize_t Write(int fd, const void* data, std::size_t size, off_t offset);
int Flush(int fd);
int FlushFileSystem(int fd);
int Allocate(int fd, int mode, off_t offset, off_t length);
int Truncate(int fd, off_t size);
int Rename(int fromDir, const char* from, int toDir, const char* to, unsigned flags);
int Link(int fromDir, const char* from, int toDir, const char* to);
int Unlink(int dir, const char* name, int flags);
int ChangeOwner(int fd, uid_t owner, gid_t group);
int ChangeMode(int fd, mode_t mode);
ssize_t ListAttributes(int fd, char* list, std::size_t size);
ssize_t GetAttribute(int fd, const char* name, void* value, std::size_t size);
int SetAttribute(int fd, const char* name, const void* value, std::size_t size);
int RemoveAttribute(int fd, const char* name);

// A descriptor closed when it goes, which also releases a lock taken through it.
class FileDescriptor {
 public:
  FileDescriptor() = default;
  explicit FileDescriptor(int fd) : fd_(fd) {}
  FileDescriptor(FileDescriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  FileDescriptor& operator=(FileDescriptor&& other) noexcept {
    if (this != &other) {
      Close();
      fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
  }
  ~FileDescriptor() { Close(); }

  int Get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }
  void Close() {
    if (fd_ >= 0) posix::Close(fd_);
    fd_ = -1;
  }

 private:
  int fd_ = -1;
};

inline bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Writes all of `data` at `offset`; false, errno set, when the disk takes less.
bool WriteAll(int fd, std::string_view data, off_t offset);

}  // namespace sagitor::posix
