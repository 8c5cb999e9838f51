// The gauge table file on disk (GaugeData.csv, or a file of any name): the bytes of the
// format moved to and from the file under advisory locks. A save holds an exclusive lock
// on the existing file, a load a shared one, and neither waits for a lock held elsewhere.
//
// A save opens the name as given, so that the kernel's checks on links apply, and works
// in the directory of the file it opened (the target of a link), after checking that the
// name there is that very file. It writes the table a piece at a time, never leaves a
// half-written file and never changes who may read it:
// - New-file save, the usual case and every first save: the complete content goes to a
//   hidden new file beside the old one, which takes the old file's owner, group, mode
//   and extended attributes (the ACL among them), is flushed and renamed over the name;
//   a first save takes the name only while it is free.
// - Rewrite in place, when the new file cannot carry all of that, when the file has more
//   than one link, or when the directory refuses a new file or keeps every name once
//   made: a transaction. A complete, flushed copy of the old content is put beside the
//   file (rollback_copy.h), then the file itself is rewritten and flushed, then the copy
//   is removed. A save that fails puts the old content back; one that is cut off leaves
//   the copy, and the next load or save puts the old content back and says so. Where the
//   directory takes no file at all, the old content is kept in memory only.
// A failure before the rename or the rewrite leaves the old file byte for byte as it was;
// a full disk or an I/O error is the error it is, never a reason to switch to the
// rewrite in place. A load reads the whole file or fails; it never takes a read error
// for the end of the file.
#include "store/gauge_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <memory>
#include <new>
#include <string>

#include "store/file_identity.h"
#include "store/file_place.h"
#include "store/file_target.h"
#include "store/hidden_files.h"
#include "store/posix.h"
#include "store/rollback_copy.h"

namespace sagitor {

namespace {

using posix::FileDescriptor;

// The directory refuses a new file (as opposed to lacking room or failing).
bool Refused(int error) { return error == EACCES || error == EPERM || error == EROFS; }

// Whether the process may write a file of `size` bytes.
bool WithinFileSizeLimit(std::uint64_t size) {
  struct rlimit limit;
  if (::getrlimit(RLIMIT_FSIZE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return true;
  return size <= limit.rlim_cur;
}

// Whether `bytes` more fit on the place's file system, as far as it says.
bool FitsOnDisk(const Place& place, std::uint64_t bytes) {
  struct statvfs space;
  if (posix::Space(place.dir.Get(), space) != 0) return true;
  const std::uint64_t available = static_cast<std::uint64_t>(space.f_bavail) * space.f_frsize;
  return bytes <= available;
}

// Writes the table's content into `fd` from its start; the number of bytes in `written`.
bool WriteTable(int fd, const GaugeTable& table, off_t& written) {
  written = 0;
  return WriteGaugeContent(table, [&](std::string_view piece) {
    if (!posix::WriteAll(fd, piece, written)) return false;
    written += static_cast<off_t>(piece.size());
    return true;
  });
}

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
// over the name. False, with nothing changed, when the rewrite in place must be used
// instead; EFCreateError or EWriteError, with the new file removed, on any other failure.
bool SaveAsNewFile(const SaveTarget& target, const GaugeTable& table, std::uint64_t size) {
  const bool replacing = static_cast<bool>(target.fd);
  // A directory that keeps every name would keep the new file too, should the save fail.
  if (KeepsEveryName(target.place)) {
    if (replacing) return false;
    CannotHave(Purpose::kSave, target.name);
  }
  if (!FitsOnDisk(target.place, size)) throw EWriteError();
  HiddenFile temp(target.place);
  // A file of its own is private until it takes the old one's mode; a first file gets
  // the usual mode of a new file.
  if (!temp.Create(replacing ? 0600 : 0666)) {
    if (replacing && Refused(errno)) return false;
    CannotHave(Purpose::kSave, target.name);
  }
  if (replacing && !CarryIdentity(target.fd.Get(), target.status, temp.Fd())) {
    if (CannotCarry(errno)) return false;
    throw EWriteError();  // a full disk or an I/O error is no reason for a rewrite in place
  }
  off_t written = 0;
  if (!WriteTable(temp.Fd(), table, written) || posix::Flush(temp.Fd()) != 0) throw EWriteError();
  if (!MoveIntoPlace(target, temp.Name())) CannotHave(Purpose::kSave, target.name);
  temp.Keep();
  // The new table is at the name; only its lasting through a power cut is in doubt.
  if (!FlushDirectory(target.place, temp.Fd())) throw EFlushError(target.name);
  RemoveAbandonedFiles(target.place, temp.Name());
  return true;
}

// The whole content of `fd`, which has `size` bytes; false when it cannot be read.
bool ReadWhole(int fd, off_t size, std::string& content) {
  content.assign(static_cast<std::size_t>(size), '\0');
  for (std::size_t used = 0; used < content.size();) {
    const ssize_t n =
        posix::Read(fd, content.data() + used, content.size() - used, static_cast<off_t>(used));
    if (n <= 0) return false;
    used += static_cast<std::size_t>(n);
  }
  return true;
}

// Rewrites the locked file where it stands, keeping its inode and with it its owner,
// group, mode, attributes and links, as a transaction with a rollback copy.
void SaveInPlace(const SaveTarget& target, const GaugeTable& table, std::uint64_t size) {
  const int fd = target.fd.Get();
  const off_t oldSize = target.status.st_size;
  // A set-id bit the rewrite would drop for good is a part of the file's identity too.
  if (!RewriteKeepsSetIdBits(target.status)) CannotHave(Purpose::kSave, target.name);
  const bool keepsNames = KeepsEveryName(target.place);
  const std::uint64_t growth =
      size > static_cast<std::uint64_t>(oldSize) ? size - static_cast<std::uint64_t>(oldSize) : 0;
  if (!FitsOnDisk(target.place, growth + (keepsNames ? 0 : static_cast<std::uint64_t>(oldSize))))
    throw EWriteError();

  // 1. The old content, complete, flushed and under a flushed name, before the first byte
  //    of the file changes; in memory only where the directory takes no file.
  RollbackCopy copy(target.place);
  const RollbackCopy::Made made =
      keepsNames ? RollbackCopy::Made::kRefused : copy.Make(fd, target.status);
  std::string previous;
  if (made == RollbackCopy::Made::kUnreadable ||
      (made == RollbackCopy::Made::kRefused && !ReadWhole(fd, oldSize, previous)))
    CannotHave(Purpose::kSave, target.name);  // nothing to fall back on: nothing touched
  if (made == RollbackCopy::Made::kFailed) {
    if (errno == EEXIST) CannotHave(Purpose::kSave, target.name);  // another file's copy is there
    throw EWriteError();
  }
  const bool haveCopy = made == RollbackCopy::Made::kMade;

  // 2. Room for the new content is claimed before the first byte is overwritten (the
  //    size stays), so that a full disk fails with the file unchanged.
  if (size > 0 && posix::Allocate(fd, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(size)) != 0 &&
      errno != EOPNOTSUPP && errno != ENOSYS) {
    if (haveCopy) std::ignore = copy.Remove();
    throw EWriteError();
  }
  // 3. The rewrite. On failure the old content goes back; where even that fails, the
  //    copy stays complete and the next load or save puts it back.
  off_t written = 0;
  if (!WriteTable(fd, table, written) || posix::Truncate(fd, written) != 0 ||
      posix::Flush(fd) != 0) {
    const bool undone = haveCopy ? copy.RestoreInto(fd, target.status)
                                 : posix::WriteAll(fd, previous, 0) &&
                                       posix::Truncate(fd, oldSize) == 0 && posix::Flush(fd) == 0;
    if (undone && haveCopy) std::ignore = copy.Remove();
    if (undone && !haveCopy) std::ignore = RestoreSetIdBits(fd, target.status);
    throw EWriteError();
  }
  std::ignore = RestoreSetIdBits(fd, target.status);
  // 4. The commit: the copy goes.
  if (haveCopy && !copy.Remove()) throw EFlushError(target.name);
}

// A file open for a load with a shared lock, so that no save runs meanwhile.
struct LoadSource {
  Place place;
  FileDescriptor fd;
  struct stat status {};
};

LoadSource OpenForLoading(int base, const std::string& name) {
  for (int attempt = 0; attempt < 2; ++attempt) {
    LoadSource source;
    source.fd = FileDescriptor(
        posix::Open(base, name.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (!source.fd || posix::Status(source.fd.Get(), source.status) != 0 ||
        !S_ISREG(source.status.st_mode) || posix::Lock(source.fd.Get(), LOCK_SH) != 0)
      throw EFOpenError(name);
    source.place = PlaceOf(base, name);
    if (NamesTheFile(source.place, source.status)) return source;
    // A save renamed its new file over the name after this one was opened: read that one.
  }
  throw EFOpenError(name);
}

// Reads the whole file into the reader, a piece at a time, each piece read into rows at
// once. False on a read error: what was read is no table to use.
bool ReadAll(int fd, GaugeContentReader& reader) {
  constexpr std::size_t kPiece = std::size_t{1} << 20;
  const auto buffer = std::make_unique_for_overwrite<char[]>(kPiece);
  for (off_t offset = 0;;) {
    const ssize_t n = posix::Read(fd, buffer.get(), kPiece, offset);
    if (n < 0) return false;
    if (n == 0) return true;
    reader.Add(std::string_view(buffer.get(), static_cast<std::size_t>(n)));
    offset += n;
  }
}

}  // namespace

bool GaugeFileExists(const std::filesystem::path& dir) {
  struct stat st;
  return ::stat((dir / kGaugeFileName).c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

Recovery SaveGaugeTable(const std::filesystem::path& dir, const GaugeTable& table) {
  return SaveGaugeTableFile(dir / kGaugeFileName, table);
}

Recovery SaveGaugeTableFile(const std::filesystem::path& file, const GaugeTable& table) {
  // 1. Open and lock the file being replaced for the whole save, and finish what an
  //    interrupted rewrite in place left.
  const Located located = Locate(file);
  const FileDescriptor base = OpenDirectory(AT_FDCWD, located.dir.c_str());
  if (!base || located.name.empty()) CannotHave(Purpose::kSave, located.name);
  SaveTarget target = OpenTarget(base.Get(), located.name, Purpose::kSave);
  Recovery recovery = Recovery::kNone;
  if (target.fd) {
    const Finished finished =
        FinishInterruptedRewrite(target.place, target.fd.Get(), target.status);
    if (finished == Finished::kBlocked) CannotHave(Purpose::kSave, target.name);
    if (finished == Finished::kRestored) {
      recovery = Recovery::kRestored;
      if (posix::Status(target.fd.Get(), target.status) != 0)
        CannotHave(Purpose::kSave, target.name);
    }
  }
  // 2. Content the process may not write in full (its file size limit) is refused before
  //    anything is written: a write past the limit ends the process unless it ignores
  //    the signal, and a rewrite in place would stop half way.
  const std::uint64_t size = GaugeContentSize(table);
  if (!WithinFileSizeLimit(size) ||
      (target.fd && !WithinFileSizeLimit(static_cast<std::uint64_t>(target.status.st_size))))
    throw EWriteError();
  // 3. Write a complete new file and rename it over the name, unless the file has more
  //    than one name, which a rename would part from it.
  if ((!target.fd || target.status.st_nlink == 1) && SaveAsNewFile(target, table, size))
    return recovery;
  // 4. Rewrite the existing file where it stands, keeping its identity.
  SaveInPlace(target, table, size);
  RemoveAbandonedFiles(target.place, "");
  return recovery;
}

Recovery LoadGaugeTable(const std::filesystem::path& dir, GaugeTable& table) {
  return LoadGaugeTableFile(dir / kGaugeFileName, table);
}

Recovery LoadGaugeTableFile(const std::filesystem::path& file, GaugeTable& table) {
  const Located located = Locate(file);
  const std::string& name = located.name;
  GaugeContentReader reader;
  Recovery recovery = Recovery::kNone;
  // A load that cannot get the memory for the table is the open error, the table as it
  // was.
  try {
    // 1. Open with a shared lock; the table stays as it is when that fails.
    const FileDescriptor base = OpenDirectory(AT_FDCWD, located.dir.c_str());
    if (!base || name.empty()) throw EFOpenError(name);
    LoadSource source = OpenForLoading(base.Get(), name);
    // 2. A complete copy beside the file: a rewrite in place was cut off and the file may
    //    hold a mixture. The old content goes back first, under the exclusive lock.
    SaveTarget target;
    int fd = source.fd.Get();
    switch (LookForRollbackCopy(source.place, source.fd.Get(), source.status)) {
      case CopyState::kComplete:
        source.fd.Close();
        target = OpenTarget(base.Get(), name, Purpose::kLoad);
        switch (FinishInterruptedRewrite(target.place, target.fd.Get(), target.status)) {
          case Finished::kBlocked:
            throw EFOpenError(name);
          case Finished::kRestored:
            recovery = Recovery::kRestored;
            break;
          case Finished::kNothing:
            break;
        }
        fd = target.fd.Get();
        break;
      case CopyState::kUnreadable:
        throw EFOpenError(name);
      default:
        break;
    }
    // 3. Read everything; a read error fails the load.
    if (!ReadAll(fd, reader)) throw EFOpenError(name);
  } catch (const std::bad_alloc&) {
    throw EFOpenError(name);
  }
  // 4. Replace the table with what the content reads as. The file is closed, and its
  //    lock released, by now.
  try {
    reader.Finish(table);
  } catch (const std::bad_alloc&) {
    throw EFOpenError(name);
  }
  return recovery;
}

}  // namespace sagitor
