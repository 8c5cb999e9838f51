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

#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <string>

#include "store/file_identity.h"
#include "store/file_place.h"
#include "store/hidden_files.h"
#include "store/posix.h"

namespace sagitor {

namespace {

using posix::FileDescriptor;

// Everything up to the end of the file or the first read error.
std::string ReadUpToError(int fd) {
  struct stat st;
  std::size_t capacity = 4096;
  if (posix::Status(fd, st) == 0 && st.st_size > 0)
    capacity = static_cast<std::size_t>(st.st_size) + 1;
  std::string data(capacity, '\0');
  std::size_t used = 0;
  for (;;) {
    if (used == data.size()) data.resize(data.size() * 2);
    const ssize_t n =
        posix::Read(fd, data.data() + used, data.size() - used, static_cast<off_t>(used));
    if (n <= 0) break;
    used += static_cast<std::size_t>(n);
  }
  data.resize(used);
  return data;
}

// What a save replaces: the place it works in and, when the name stands for a file, that
// file open for reading and writing and exclusively locked.
struct SaveTarget {
  Place place;
  FileDescriptor fd;
  struct stat status {};
};

// Opens and locks the file a save replaces, through the name as given in `base`. A file
// that cannot be opened for writing, is no regular file, has no write permission bit at
// all (read-only on purpose, also for root), is locked elsewhere or is not the file its
// place names cannot be replaced: EFCreateError.
SaveTarget OpenTarget(int base) {
  for (int attempt = 0; attempt < 2; ++attempt) {
    SaveTarget target;
    constexpr int kFlags = O_RDWR | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
    target.fd = FileDescriptor(posix::Open(base, kGaugeFileName, kFlags));
    if (!target.fd && errno == ENOENT) {
      struct stat link;
      if (posix::StatusAt(base, kGaugeFileName, link, AT_SYMLINK_NOFOLLOW) == 0 &&
          S_ISLNK(link.st_mode)) {
        // A link to a file that does not exist yet: the file is made where the link
        // points, through the link (so the kernel's checks on links apply), and the link
        // stays a link.
        target.fd = FileDescriptor(posix::Open(base, kGaugeFileName, kFlags | O_CREAT, 0666));
        if (!target.fd) throw EFCreateError(kGaugeFileName);
      } else {
        // No file of that name: the new file takes the name itself, unless one appears
        // meanwhile.
        target.place.dir = OpenDirectory(base, ".");
        target.place.name = kGaugeFileName;
        if (!target.place.dir) throw EFCreateError(kGaugeFileName);
        return target;
      }
    }
    if (!target.fd) throw EFCreateError(kGaugeFileName);
    // The status is taken under the lock, so that no other save changes it meanwhile.
    if (posix::Lock(target.fd.Get(), LOCK_EX) != 0 ||
        posix::Status(target.fd.Get(), target.status) != 0 || !S_ISREG(target.status.st_mode) ||
        (target.status.st_mode & 0222) == 0)
      throw EFCreateError(kGaugeFileName);
    // The save works on the place only if its name is the very file that was opened. It
    // is not when another save renamed a new file over the name meanwhile (then try
    // again) or when a link changed after it was followed.
    target.place = PlaceOf(base, kGaugeFileName);
    struct stat named;
    if (target.place.dir &&
        posix::StatusAt(target.place.dir.Get(), target.place.name.c_str(), named,
                        AT_SYMLINK_NOFOLLOW) == 0 &&
        posix::SameFile(named, target.status))
      return target;
  }
  throw EFCreateError(kGaugeFileName);
}

// The directory refuses a new file (as opposed to lacking room or failing).
bool Refused(int error) { return error == EACCES || error == EPERM || error == EROFS; }

// Puts the new file at the name. Over an existing file, by rename. Where there was no
// file, the name must still be free: a file that appeared there meanwhile is never
// overwritten (EEXIST).
bool MoveIntoPlace(const SaveTarget& target, const std::string& from) {
  const int dir = target.place.dir.Get();
  const char* to = target.place.name.c_str();
  if (target.fd) return posix::Rename(dir, from.c_str(), dir, to, 0) == 0;
  if (posix::Rename(dir, from.c_str(), dir, to, RENAME_NOREPLACE) == 0) return true;
  if (errno != EINVAL && errno != ENOSYS) return false;
  // A file system without that kind of rename: a second name that must be new, then
  // the hidden name goes.
  if (posix::Link(dir, from.c_str(), dir, to) == 0) {
    posix::Unlink(dir, from.c_str(), 0);
    return true;
  }
  if (errno == EEXIST) return false;
  return posix::Rename(dir, from.c_str(), dir, to, 0) == 0;  // no hard links either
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
  if (replacing && !CarryIdentity(target.fd.Get(), target.status, temp.Fd())) {
    if (CannotCarry(errno)) return false;
    throw EWriteError();  // a full disk or an I/O error is no reason for the same-file save
  }
  if (!posix::WriteAll(temp.Fd(), content, 0) || posix::Flush(temp.Fd()) != 0) throw EWriteError();
  if (!MoveIntoPlace(target, temp.Name())) throw EFCreateError(kGaugeFileName);
  temp.Keep();
  if (!FlushDirectory(target.place)) throw EWriteError();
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
    if (!posix::WriteAll(copy.Fd(), previous, 0) || posix::Flush(copy.Fd()) != 0)
      throw EWriteError();
    if (!FlushDirectory(target.place)) throw EWriteError();
  } else if (!Refused(errno)) {
    throw EFCreateError(kGaugeFileName);
  }
  // Room for the new content is claimed before the first byte is overwritten (the size
  // stays), so a full disk fails with the file unchanged.
  const auto size = static_cast<off_t>(content.size());
  if (size > 0 && posix::Allocate(fd, FALLOC_FL_KEEP_SIZE, 0, size) != 0 && errno != EOPNOTSUPP &&
      errno != ENOSYS)
    throw EWriteError();
  if (!posix::WriteAll(fd, content, 0) || posix::Truncate(fd, size) != 0 || posix::Flush(fd) != 0) {
    // Put the old bytes back; the copy stays where that fails, as the only whole old content.
    if (!(posix::WriteAll(fd, previous, 0) && posix::Truncate(fd, oldSize) == 0 &&
          posix::Flush(fd) == 0))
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

// Opens GaugeData.csv in `base` for a load with a shared lock, so that no save runs
// meanwhile.
FileDescriptor OpenForLoading(int base) {
  for (int attempt = 0; attempt < 2; ++attempt) {
    FileDescriptor fd(
        posix::Open(base, kGaugeFileName, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    struct stat st;
    if (!fd || posix::Status(fd.Get(), st) != 0 || !S_ISREG(st.st_mode) ||
        posix::Lock(fd.Get(), LOCK_SH) != 0)
      throw EFOpenError(kGaugeFileName);
    struct stat now;
    if (posix::StatusAt(base, kGaugeFileName, now, 0) == 0 && posix::SameFile(st, now)) return fd;
    // A save renamed its new file over the name after this one was opened: read that one.
  }
  throw EFOpenError(kGaugeFileName);
}

}  // namespace

bool GaugeFileExists(const std::filesystem::path& dir) {
  struct stat st;
  return ::stat((dir / kGaugeFileName).c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

void SaveGaugeTable(const std::filesystem::path& dir, const GaugeTable& table) {
  const std::string content = FormatGaugeTable(table);
  // 1. Open and lock the file being replaced for the whole save. Content the process may
  //    not write in full (its file size limit) is refused before anything is written: a
  //    write past the limit ends the process unless it ignores the signal, and a rewrite
  //    in place would stop half way.
  const FileDescriptor base = OpenDirectory(AT_FDCWD, dir.c_str());
  if (!base) throw EFCreateError(kGaugeFileName);
  const SaveTarget target = OpenTarget(base.Get());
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

void LoadGaugeTable(const std::filesystem::path& dir, GaugeTable& table) {
  GaugeContentReader reader;
  {
    // 1. Open with a shared lock; the table stays as it is when that fails.
    const FileDescriptor base = OpenDirectory(AT_FDCWD, dir.c_str());
    if (!base) throw EFOpenError(kGaugeFileName);
    const FileDescriptor fd = OpenForLoading(base.Get());
    // 2. Read everything up to the end or the first read error, a piece at a time, each
    //    piece read into rows at once. The file is closed, and its lock released, as
    //    soon as its last piece is read.
    constexpr std::size_t kPiece = std::size_t{1} << 20;
    const auto buffer = std::make_unique_for_overwrite<char[]>(kPiece);
    for (off_t offset = 0;;) {
      const ssize_t n = posix::Read(fd.Get(), buffer.get(), kPiece, offset);
      if (n <= 0) break;
      reader.Add(std::string_view(buffer.get(), static_cast<std::size_t>(n)));
      offset += n;
    }
  }
  // 3. Replace the table with what the content reads as.
  reader.Finish(table);
}

}  // namespace sagitor
