// GaugeData.csv on disk: the bytes of the format moved to and from the file under
// advisory locks. A save holds an exclusive lock on the existing file, a load a shared
// one, and neither waits for a lock held elsewhere.
//
// A save opens the name as given, so that the kernel's checks on links apply, and works
// in the directory of the file it opened (the target of a link), after checking that the
// name there is that very file. It never leaves a half-written file and never changes who
// may read it:
// - New-file save, the usual case: the complete content goes to a hidden new file beside
//   the old one, which takes the old file's owner, group, mode and extended attributes
//   (the ACL among them), is flushed and renamed over the name.
// - Same-file save, when the new file cannot carry all of that, when the file has more
//   than one link, or when the directory refuses a new file: a complete, flushed copy of
//   the old content goes to a hidden file beside it first, then the file itself is
//   rewritten and flushed, then the copy is removed. Where the directory takes no file
//   at all, the old content is kept in memory only and written back on any failure.
// A failure before the rename or the rewrite leaves the old file byte for byte as it was;
// a full disk or an I/O error is the error it is, never a reason to switch to the
// same-file save. The new files of saves that were killed are removed by a later save;
// a copy of the old content that a killed same-file save left is kept for the user.
#include "store/gauge_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <random>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "core/errors.h"

namespace sagitor {

namespace {

// Letters of the random part of a hidden file's name, and its length.
constexpr char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
constexpr std::size_t kRandomLetters = 6;
// What a hidden file holds, in its name after ".<file name>.": a new file that a save
// renames over the name, or a copy of the old content that a same-file save keeps while
// it rewrites the file. Names of their own, so that no other program's file (an editor's
// backup, a copying tool's temporary file) is ever taken for one.
constexpr const char* kNewFileKind = "sagitor-new.";
constexpr const char* kOldCopyKind = "sagitor-old.";
// A hidden file left unchanged this long by an owner that no longer locks it was left by
// a save that ended without removing it. The wait covers the moment between a save
// creating its file and locking it.
constexpr std::time_t kAbandonedAfterSeconds = 10;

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
    if (fd_ >= 0) ::close(fd_);  // also releases a lock taken through this descriptor
    fd_ = -1;
  }

 private:
  int fd_ = -1;
};

bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

bool LockNoWait(int fd, int operation) {
  int result;
  do result = ::flock(fd, operation | LOCK_NB);
  while (result != 0 && errno == EINTR);
  return result == 0;
}

bool WriteAllAt(int fd, std::string_view data, off_t offset) {
  while (!data.empty()) {
    const ssize_t n = ::pwrite(fd, data.data(), data.size(), offset);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data.remove_prefix(static_cast<std::size_t>(n));
    offset += n;
  }
  return true;
}

// Everything up to the end of the file or the first read error.
std::string ReadUpToError(int fd) {
  struct stat st;
  std::size_t capacity = 4096;
  if (::fstat(fd, &st) == 0 && st.st_size > 0) capacity = static_cast<std::size_t>(st.st_size) + 1;
  std::string data(capacity, '\0');
  std::size_t used = 0;
  for (;;) {
    if (used == data.size()) data.resize(data.size() * 2);
    const ssize_t n = ::pread(fd, data.data() + used, data.size() - used, static_cast<off_t>(used));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    used += static_cast<std::size_t>(n);
  }
  data.resize(used);
  return data;
}

// Where a save works: the directory, held open, and the file's name in it.
struct Place {
  FileDescriptor dir;
  std::string name;
};

void FlushDirectory(const Place& place) {
  // Some file systems cannot flush a directory (EINVAL), and a directory held as a path
  // only is not flushed (EBADF); a failing disk is an error all the same.
  if (::fsync(place.dir.Get()) != 0 && errno != EINVAL && errno != EBADF && errno != EROFS)
    throw EWriteError();
}

// A directory to work in by descriptor. One that may be written and searched but not
// listed is held as a path only (then it is not flushed and not searched for hidden
// files).
FileDescriptor OpenDirectory(const char* path) {
  FileDescriptor fd(::open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd && errno == EACCES) fd = FileDescriptor(::open(path, O_PATH | O_DIRECTORY | O_CLOEXEC));
  return fd;
}

// The directory and name of what `name` stands for: the name itself in the working
// directory, or the final target of a link of that name. Empty when it cannot be found.
Place PlaceOf(const char* name) {
  Place place;
  struct stat st;
  std::string path = name;
  if (::lstat(name, &st) == 0 && S_ISLNK(st.st_mode)) {
    char* resolved = ::realpath(name, nullptr);
    if (resolved == nullptr) return place;
    path = resolved;
    std::free(resolved);
  }
  const std::size_t slash = path.rfind('/');
  const std::string dir = slash == std::string::npos ? "."
                          : slash == 0               ? "/"
                                                     : path.substr(0, slash);
  place.dir = OpenDirectory(dir.c_str());
  place.name = slash == std::string::npos ? path : path.substr(slash + 1);
  return place;
}

// What a save replaces: the place it works in and, when the name stands for a file, that
// file open for reading and writing and exclusively locked.
struct SaveTarget {
  Place place;
  FileDescriptor fd;
  struct stat status {};
};

// Opens and locks the file a save replaces, through the name as given. A file that
// cannot be opened for writing, is no regular file, has no write permission bit at all
// (read-only on purpose, also for root), is locked elsewhere or is not the file its place
// names cannot be replaced: EFCreateError.
SaveTarget OpenTarget() {
  for (int attempt = 0; attempt < 2; ++attempt) {
    SaveTarget target;
    constexpr int kFlags = O_RDWR | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
    target.fd = FileDescriptor(::open(kGaugeFileName, kFlags));
    if (!target.fd && errno == ENOENT) {
      struct stat link;
      if (::lstat(kGaugeFileName, &link) == 0 && S_ISLNK(link.st_mode)) {
        // A link to a file that does not exist yet: the file is made where the link
        // points, through the link (so the kernel's checks on links apply), and the link
        // stays a link.
        target.fd = FileDescriptor(::open(kGaugeFileName, kFlags | O_CREAT, 0666));
        if (!target.fd) throw EFCreateError(kGaugeFileName);
      } else {
        // No file of that name: the new file takes the name itself, unless one appears
        // meanwhile.
        target.place.dir = OpenDirectory(".");
        target.place.name = kGaugeFileName;
        if (!target.place.dir) throw EFCreateError(kGaugeFileName);
        return target;
      }
    }
    if (!target.fd) throw EFCreateError(kGaugeFileName);
    // The status is taken under the lock, so that no other save changes it meanwhile.
    if (!LockNoWait(target.fd.Get(), LOCK_EX) || ::fstat(target.fd.Get(), &target.status) != 0 ||
        !S_ISREG(target.status.st_mode) || (target.status.st_mode & 0222) == 0)
      throw EFCreateError(kGaugeFileName);
    // The save works on the place only if its name is the very file that was opened. It
    // is not when another save renamed a new file over the name meanwhile (then try
    // again) or when a link changed after it was followed.
    target.place = PlaceOf(kGaugeFileName);
    struct stat named;
    if (target.place.dir &&
        ::fstatat(target.place.dir.Get(), target.place.name.c_str(), &named, AT_SYMLINK_NOFOLLOW) ==
            0 &&
        SameFile(named, target.status))
      return target;
  }
  throw EFCreateError(kGaugeFileName);
}

// A hidden file ".<name>.<kind>XXXXXX" beside the file, locked while it lives so that no
// other save takes it for abandoned, and removed again unless Keep() is called.
class HiddenFile {
 public:
  HiddenFile(const Place& place, const char* kind) : place_(place), kind_(kind) {}
  HiddenFile(const HiddenFile&) = delete;
  HiddenFile& operator=(const HiddenFile&) = delete;
  ~HiddenFile() {
    if (fd_ && !kept_) ::unlinkat(place_.dir.Get(), name_.c_str(), 0);
  }

  // With `mode` before the umask. False, errno set, when it cannot be created.
  bool Create(mode_t mode) {
    // Seeded without std::random_device, which may need a file of its own and throw.
    std::mt19937_64 random(
        static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count() ^
                                   (static_cast<long long>(::getpid()) << 32)));
    std::uniform_int_distribution<std::size_t> pick(0, sizeof kLetters - 2);
    for (int attempt = 0; attempt < 100; ++attempt) {
      std::string suffix(kRandomLetters, ' ');
      for (char& c : suffix) c = kLetters[pick(random)];
      name_ = "." + place_.name + "." + kind_ + suffix;
      fd_ = FileDescriptor(::openat(place_.dir.Get(), name_.c_str(),
                                    O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, mode));
      if (fd_) {
        std::ignore = LockNoWait(fd_.Get(), LOCK_EX);
        return true;
      }
      if (errno != EEXIST) return false;
    }
    return false;
  }

  int Fd() const { return fd_.Get(); }
  const std::string& Name() const { return name_; }
  void Keep() { kept_ = true; }

 private:
  const Place& place_;
  const char* kind_;
  FileDescriptor fd_;
  std::string name_;
  bool kept_ = false;
};

// The directory refuses a new file (as opposed to lacking room or failing).
bool Refused(int error) { return error == EACCES || error == EPERM || error == EROFS; }

// The names of a file's extended attributes; none where the file system has none.
bool AttributeNames(int fd, std::vector<std::string>& names) {
  names.clear();
  for (;;) {
    const ssize_t size = ::flistxattr(fd, nullptr, 0);
    if (size < 0) return errno == ENOTSUP;
    std::string list(static_cast<std::size_t>(size), '\0');
    const ssize_t n = ::flistxattr(fd, list.data(), list.size());
    if (n < 0 && errno == ERANGE) continue;  // grew meanwhile
    if (n < 0) return false;
    list.resize(static_cast<std::size_t>(n));
    for (std::size_t pos = 0; pos < list.size();) {
      const std::size_t end = std::min(list.find('\0', pos), list.size());
      if (end > pos) names.push_back(list.substr(pos, end - pos));
      pos = end + 1;
    }
    return true;
  }
}

bool AttributeValue(int fd, const std::string& name, std::string& value) {
  for (;;) {
    const ssize_t size = ::fgetxattr(fd, name.c_str(), nullptr, 0);
    if (size < 0) return false;
    value.assign(static_cast<std::size_t>(size), '\0');
    const ssize_t n = ::fgetxattr(fd, name.c_str(), value.data(), value.size());
    if (n < 0 && errno == ERANGE) continue;
    if (n < 0) return false;
    value.resize(static_cast<std::size_t>(n));
    return true;
  }
}

// Gives the file `to` the extended attributes of `from`, and only those (a new file may
// have taken an ACL from its directory).
bool CopyAttributes(int from, int to) {
  std::vector<std::string> wanted;
  std::vector<std::string> present;
  if (!AttributeNames(from, wanted) || !AttributeNames(to, present)) return false;
  for (const std::string& name : present)
    if (std::find(wanted.begin(), wanted.end(), name) == wanted.end() &&
        ::fremovexattr(to, name.c_str()) != 0)
      return false;
  std::string value;
  for (const std::string& name : wanted)
    if (!AttributeValue(from, name, value) ||
        ::fsetxattr(to, name.c_str(), value.data(), value.size(), 0) != 0)
      return false;
  return true;
}

// Gives the new file the old one's owner, group, mode and extended attributes, the ACL
// among them. False, with errno set, when any of it fails: CannotCarry(errno) when the
// process may not give the owner or group away or may not set an attribute.
bool CarryIdentity(const SaveTarget& old, int to) {
  const struct stat& want = old.status;
  struct stat now;
  if (::fstat(to, &now) != 0) return false;
  if (now.st_uid != want.st_uid || now.st_gid != want.st_gid) {
    const uid_t owner = now.st_uid != want.st_uid ? want.st_uid : static_cast<uid_t>(-1);
    const gid_t group = now.st_gid != want.st_gid ? want.st_gid : static_cast<gid_t>(-1);
    if (::fchown(to, owner, group) != 0) return false;
  }
  // The mode after the owner (a change of owner clears set-id bits), the ACL after the
  // mode (it sets the group bits).
  if (::fchmod(to, want.st_mode & 07777) != 0) return false;
  if (!CopyAttributes(old.fd.Get(), to)) return false;
  // A set-group-id bit the process may not set is dropped without an error.
  if (::fstat(to, &now) != 0) return false;
  if (now.st_uid == want.st_uid && now.st_gid == want.st_gid &&
      (now.st_mode & 07777) == (want.st_mode & 07777))
    return true;
  errno = EPERM;
  return false;
}

// The new file may not carry the old one's identity: a matter of permission or of what
// the file system supports, not a failure of the disk.
bool CannotCarry(int error) {
  return error == EPERM || error == EACCES || error == ENOTSUP || error == EOPNOTSUPP ||
         error == EINVAL;
}

// Puts the new file at the name. Over an existing file, by rename. Where there was no
// file, the name must still be free: a file that appeared there meanwhile is never
// overwritten (EEXIST).
bool MoveIntoPlace(const SaveTarget& target, const std::string& from) {
  const int dir = target.place.dir.Get();
  const char* to = target.place.name.c_str();
  if (target.fd) return ::renameat(dir, from.c_str(), dir, to) == 0;
  if (::renameat2(dir, from.c_str(), dir, to, RENAME_NOREPLACE) == 0) return true;
  if (errno != EINVAL && errno != ENOSYS) return false;
  // A file system without that kind of rename: a second name that must be new, then
  // the hidden name goes.
  if (::linkat(dir, from.c_str(), dir, to, 0) == 0) {
    std::ignore = ::unlinkat(dir, from.c_str(), 0);
    return true;
  }
  if (errno == EEXIST) return false;
  return ::renameat(dir, from.c_str(), dir, to) == 0;  // no hard links either
}

// Whether `name` has the form of a new file of a save of `base`.
bool IsNewFileName(const std::string& name, const std::string& base) {
  const std::string prefix = "." + base + "." + kNewFileKind;
  if (name.size() != prefix.size() + kRandomLetters || name.compare(0, prefix.size(), prefix) != 0)
    return false;
  return std::all_of(
      name.begin() + static_cast<std::ptrdiff_t>(prefix.size()), name.end(), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
      });
}

// Removes the new files that saves which were killed left beside the file: a file is
// removed only when it is provably such a leftover, a regular file with one link, owned
// by this process's user, named as a new file of a save of this name, locked by no
// living save and unchanged for a while. Copies of old content are never removed here:
// after a killed same-file save, one may be the only whole copy of the old table.
void RemoveAbandonedFiles(const Place& place, const std::string& own) {
  const int listFd = ::openat(place.dir.Get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (listFd < 0) return;
  DIR* dir = ::fdopendir(listFd);
  if (dir == nullptr) {
    ::close(listFd);
    return;
  }
  std::vector<std::string> candidates;
  while (const dirent* entry = ::readdir(dir))
    if (entry->d_name != own && IsNewFileName(entry->d_name, place.name))
      candidates.emplace_back(entry->d_name);
  ::closedir(dir);

  const std::time_t now = std::time(nullptr);
  for (const std::string& name : candidates) {
    const FileDescriptor fd(::openat(place.dir.Get(), name.c_str(),
                                     O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat st;
    if (!fd || ::fstat(fd.Get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_nlink != 1 ||
        st.st_uid != ::geteuid() || now - st.st_mtime < kAbandonedAfterSeconds ||
        !LockNoWait(fd.Get(), LOCK_EX))
      continue;
    struct stat named;
    if (::fstatat(place.dir.Get(), name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
        SameFile(named, st))
      ::unlinkat(place.dir.Get(), name.c_str(), 0);
  }
}

// Writes the content to a new file that takes the old file's identity and renames it
// over the name. False, with nothing changed, when the same-file save must be used
// instead; EFCreateError or EWriteError, with the new file removed, on any other failure.
bool SaveAsNewFile(const SaveTarget& target, std::string_view content) {
  const bool replacing = static_cast<bool>(target.fd);
  HiddenFile temp(target.place, kNewFileKind);
  // A file of its own is private until it takes the old one's mode; a first file gets
  // the usual mode of a new file.
  if (!temp.Create(replacing ? 0600 : 0666)) {
    if (replacing && Refused(errno)) return false;
    throw EFCreateError(kGaugeFileName);
  }
  if (replacing && !CarryIdentity(target, temp.Fd())) {
    if (CannotCarry(errno)) return false;
    throw EWriteError();  // a full disk or an I/O error is no reason for the same-file save
  }
  if (!WriteAllAt(temp.Fd(), content, 0) || ::fsync(temp.Fd()) != 0) throw EWriteError();
  if (!MoveIntoPlace(target, temp.Name())) throw EFCreateError(kGaugeFileName);
  temp.Keep();
  FlushDirectory(target.place);
  RemoveAbandonedFiles(target.place, temp.Name());
  return true;
}

// Rewrites the locked file where it stands, keeping its inode and with it its owner,
// group, mode, attributes and links. The complete old content is first flushed to a
// hidden copy beside the file, so a killed save leaves the old or the new content in the
// file, or the old one whole in that copy.
void SaveInPlace(const SaveTarget& target, std::string_view content) {
  const int fd = target.fd.Get();
  const off_t oldSize = target.status.st_size;
  const std::string previous = ReadUpToError(fd);
  if (previous.size() != static_cast<std::size_t>(oldSize))
    throw EFCreateError(kGaugeFileName);  // unreadable: nothing to fall back on, nothing touched

  HiddenFile copy(target.place, kOldCopyKind);
  if (copy.Create(0600)) {
    if (!WriteAllAt(copy.Fd(), previous, 0) || ::fsync(copy.Fd()) != 0) throw EWriteError();
    FlushDirectory(target.place);
  } else if (!Refused(errno)) {
    throw EFCreateError(kGaugeFileName);
  }
  // Room for the new content is claimed before the first byte is overwritten (the size
  // stays), so a full disk fails with the file unchanged.
  const auto size = static_cast<off_t>(content.size());
  if (size > 0 && ::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, size) != 0 && errno != EOPNOTSUPP &&
      errno != ENOSYS)
    throw EWriteError();
  if (!WriteAllAt(fd, content, 0) || ::ftruncate(fd, size) != 0 || ::fsync(fd) != 0) {
    // Put the old bytes back; the copy stays where that fails, as the only whole old content.
    if (!(WriteAllAt(fd, previous, 0) && ::ftruncate(fd, oldSize) == 0 && ::fsync(fd) == 0))
      copy.Keep();
    throw EWriteError();
  }
}

// Whether the process may write a file of `size` bytes.
bool WithinFileSizeLimit(std::size_t size) {
  struct rlimit limit;
  if (::getrlimit(RLIMIT_FSIZE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return true;
  return size <= limit.rlim_cur;
}

// Opens GaugeData.csv for a load with a shared lock, so that no save runs meanwhile.
FileDescriptor OpenForLoading() {
  for (int attempt = 0; attempt < 2; ++attempt) {
    FileDescriptor fd(::open(kGaugeFileName, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    struct stat st;
    if (!fd || ::fstat(fd.Get(), &st) != 0 || !S_ISREG(st.st_mode) ||
        !LockNoWait(fd.Get(), LOCK_SH))
      throw EFOpenError(kGaugeFileName);
    struct stat now;
    if (::stat(kGaugeFileName, &now) == 0 && SameFile(st, now)) return fd;
    // A save renamed its new file over the name after this one was opened: read that one.
  }
  throw EFOpenError(kGaugeFileName);
}

}  // namespace

bool GaugeFileExists() {
  struct stat st;
  return ::stat(kGaugeFileName, &st) == 0 && !S_ISDIR(st.st_mode);
}

void SaveGaugeTable(const GaugeTable& table) {
  const std::string content = FormatGaugeTable(table);
  // 1. Open and lock the file being replaced for the whole save. Content the process may
  //    not write in full (its file size limit) is refused before anything is written: a
  //    write past the limit ends the process unless it ignores the signal, and a rewrite
  //    in place would stop half way.
  const SaveTarget target = OpenTarget();
  if (!WithinFileSizeLimit(content.size()) ||
      (target.fd && !WithinFileSizeLimit(static_cast<std::size_t>(target.status.st_size))))
    throw EWriteError();
  // 2. Write a complete new file and rename it over the name, unless the file has more
  //    than one name, which a rename would part from it.
  if ((!target.fd || target.status.st_nlink == 1) && SaveAsNewFile(target, content)) return;
  // 3. Rewrite the existing file where it stands, keeping its identity.
  SaveInPlace(target, content);
  RemoveAbandonedFiles(target.place, "");
}

void LoadGaugeTable(GaugeTable& table) {
  GaugeContentReader reader;
  {
    // 1. Open with a shared lock; the table stays as it is when that fails.
    const FileDescriptor fd = OpenForLoading();
    // 2. Read everything up to the end or the first read error, a piece at a time, each
    //    piece read into rows at once. The file is closed, and its lock released, as
    //    soon as its last piece is read.
    constexpr std::size_t kPiece = std::size_t{1} << 20;
    const auto buffer = std::make_unique_for_overwrite<char[]>(kPiece);
    for (off_t offset = 0;;) {
      const ssize_t n = ::pread(fd.Get(), buffer.get(), kPiece, offset);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      reader.Add(std::string_view(buffer.get(), static_cast<std::size_t>(n)));
      offset += n;
    }
  }
  // 3. Replace the table with what the content reads as.
  reader.Finish(table);
}

}  // namespace sagitor
