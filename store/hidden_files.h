// The hidden files a save makes beside the gauge file, named for this program so that no
// other program's file (an editor's backup, a copying tool's temporary file) is ever
// taken for one, and the clean-up of those that killed saves left.
#pragma once

#include <string>

#include "store/file_place.h"
#include "store/posix.h"

namespace sagitor {

// A hidden new file ".<name>.sagitor-new.XXXXXX" beside the file, which a save renames
// over the name; locked while it lives so that no other save takes it for abandoned,
// and removed again unless Keep() is called.
class HiddenFile {
 public:
  explicit HiddenFile(const Place& place) : place_(place) {}
  HiddenFile(const HiddenFile&) = delete;
  HiddenFile& operator=(const HiddenFile&) = delete;
  ~HiddenFile();

  // With `mode` before the umask. False, errno set, when it cannot be created.
  bool Create(mode_t mode);

  int Fd() const { return fd_.Get(); }
  const std::string& Name() const { return name_; }
  void Keep() { kept_ = true; }

 private:
  const Place& place_;
  posix::FileDescriptor fd_;
  std::string name_;
  bool kept_ = false;
};

// Removes the new files that saves which were killed left beside the file, except
// `own`: a file is removed only when it is provably such a leftover, a regular file with
// one link, owned by this process's user, named as a new file of a save of this name,
// locked by no living save or other program, and unchanged for a while by its change
// time (which copying tools cannot set back, as they can the modification time).
void RemoveAbandonedFiles(const Place& place, const std::string& own);

}  // namespace sagitor
