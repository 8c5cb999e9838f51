// The copy of the old table that makes a rewrite in place a transaction, as a rollback
// journal does for a database. Before the first byte of the file is rewritten, a
// complete copy of its old content lies beside it as ".<name>.sagitor-old", flushed, its
// name flushed. The copy ends in a trailer that names the file it belongs to and holds a
// check value of the content, so that a copy is known to be complete by what it holds,
// not by its name. It is removed once the new content is flushed; a load or save that
// finds it first puts the old content back into the file. There is at most one copy.
#pragma once

#include <sys/stat.h>

#include <string>

#include "store/file_place.h"
#include "store/posix.h"

namespace sagitor {

// What lies beside the file where a copy would: nothing, a copy that is not this file's
// (another file's, or no regular file), an incomplete copy (the save was
// interrupted before it rewrote anything), a complete one (it may have rewritten part of
// the file), or one that cannot be read.
enum class CopyState { kNone, kNotOurs, kIncomplete, kComplete, kUnreadable };

class RollbackCopy {
 public:
  enum class Made { kMade, kRefused, kUnreadable, kFailed };

  explicit RollbackCopy(const Place& place);
  RollbackCopy(const RollbackCopy&) = delete;
  RollbackCopy& operator=(const RollbackCopy&) = delete;

  // Makes the complete copy of `file` (status `status`, exclusively locked) and flushes
  // it and its name. With nothing left on failure: kRefused when the directory takes no
  // new file, kUnreadable when the file cannot be read, kFailed, errno set, on any other
  // failure (EEXIST: a copy is there).
  Made Make(int file, const struct stat& status);

  // Opens the copy that lies beside `file`, of status `status`, if any, and tells what
  // it is.
  CopyState Open(int file, const struct stat& status);
  // Whether an opened copy may be acted on: its owner is this process's user, the file's
  // owner or root, or the directory lets anyone who may write it remove others' files.
  bool Trusted(const struct stat& status) const;

  // Whether `file` holds the old content already.
  bool Holds(int file) const;
  // Writes the old content back into `file` (status `status`) at its old size and flushes
  // it, and sets its set-id bits as they were where a write dropped them and the process
  // may. False, errno set, when the content could not be put back.
  bool RestoreInto(int file, const struct stat& status) const;

  // Removes the copy and flushes the directory: the commit of the rewrite. Where the
  // removal fails, the copy is emptied, so that no load takes it for complete. False
  // when either fails.
  bool Remove();

 private:
  const Place& place_;
  std::string name_;
  posix::FileDescriptor fd_;
  struct stat status_ {};  // of the copy
  off_t size_ = 0;         // of the old content
  mode_t mode_ = 0;        // of the file before the rewrite
};

// Finishes what a rewrite in place that was interrupted left beside `file`, which is
// open for writing and exclusively locked, its status `status`: the old content of a
// complete copy is put back into the file, where it differs, and the copy removed; an
// incomplete copy is removed; others are left as they are. kBlocked: a complete copy is
// or may be there and could not be applied.
enum class Finished { kNothing, kRestored, kBlocked };
Finished FinishInterruptedRewrite(const Place& place, int file, const struct stat& status);

// What lies beside `file` (status `status`, under a shared lock), without rewriting
// anything; an incomplete copy, which stands for a rewrite that never began, is removed
// where it may be.
CopyState LookForRollbackCopy(const Place& place, int file, const struct stat& status);

}  // namespace sagitor
