#include "store/file_target.h"

#include <fcntl.h>
#include <sys/file.h>

#include <cerrno>

#include "store/errors.h"

namespace sagitor {

using posix::FileDescriptor;

[[noreturn]] void CannotHave(Purpose purpose, const std::string& name) {
  if (purpose == Purpose::kLoad) throw EFOpenError(name);
  throw EFCreateError(name);
}

SaveTarget OpenTarget(int base, const std::string& name, Purpose purpose) {
  for (int attempt = 0; attempt < 3; ++attempt) {
    SaveTarget target;
    target.name = name;
    target.fd =
        FileDescriptor(posix::Open(base, name.c_str(), O_RDWR | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (!target.fd && errno == ENOENT && purpose == Purpose::kSave) {
      struct stat entry;
      if (posix::StatusAt(base, name.c_str(), entry, AT_SYMLINK_NOFOLLOW) == 0 &&
          S_ISLNK(entry.st_mode)) {
        // A link to a file that does not exist yet: following it must find nothing
        // rather than be refused, so that the kernel's checks on links apply. The file is
        // made where it points, and the link stays a link.
        const FileDescriptor probe(posix::Open(base, name.c_str(), O_PATH | O_CLOEXEC));
        if (probe) continue;  // the file appeared meanwhile
        if (errno != ENOENT) CannotHave(purpose, name);
        target.place = PlaceOf(base, name);
      } else {
        target.place.dir = OpenDirectory(base, ".");
        target.place.name = name;
      }
      if (!target.place.dir) CannotHave(purpose, name);
      if (posix::StatusAt(target.place.dir.Get(), target.place.name.c_str(), entry,
                          AT_SYMLINK_NOFOLLOW) == 0)
        continue;  // something appeared there meanwhile
      return target;
    }
    if (!target.fd) CannotHave(purpose, name);
    // The status is taken under the lock, so that no other save changes it meanwhile.
    if (posix::Lock(target.fd.Get(), LOCK_EX) != 0 ||
        posix::Status(target.fd.Get(), target.status) != 0 || !S_ISREG(target.status.st_mode) ||
        (target.status.st_mode & 0222) == 0)
      CannotHave(purpose, name);
    // The save works on the place only if its name is the very file that was opened. It
    // is not when another save renamed a new file over the name meanwhile (then try
    // again) or when a link changed after it was followed.
    target.place = PlaceOf(base, name);
    if (NamesTheFile(target.place, target.status)) return target;
  }
  CannotHave(purpose, name);
}

Located Locate(const std::filesystem::path& file) {
  Located located{file.parent_path(), file.filename().string()};
  if (located.dir.empty()) located.dir = ".";
  return located;
}

}  // namespace sagitor
