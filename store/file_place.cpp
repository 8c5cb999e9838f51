#include "store/file_place.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

namespace sagitor {

namespace {

// The most links one name may lead through, as the kernel allows.
constexpr int kMostLinks = 40;

}  // namespace

posix::FileDescriptor OpenDirectory(int at, const char* path) {
  posix::FileDescriptor fd(posix::Open(at, path, O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd && errno == EACCES)
    fd = posix::FileDescriptor(posix::Open(at, path, O_PATH | O_DIRECTORY | O_CLOEXEC));
  return fd;
}

Place PlaceOf(int dir, const std::string& name) {
  Place place;
  // The path of the final target, relative to `dir` unless a link made it absolute.
  std::string path = name;
  for (int links = 0;; ++links) {
    struct stat st;
    if (posix::StatusAt(dir, path.c_str(), st, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno != ENOENT) return place;
      break;  // a target that does not exist yet
    }
    if (!S_ISLNK(st.st_mode)) break;
    std::string target;
    if (links == kMostLinks || posix::ReadLink(dir, path.c_str(), target) != 0 || target.empty())
      return place;
    const std::size_t slash = path.rfind('/');
    path = target.front() == '/' || slash == std::string::npos ? target
                                                               : path.substr(0, slash + 1) + target;
  }
  const std::size_t slash = path.rfind('/');
  const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  if (base.empty() || base == "." || base == "..") return place;
  const std::string parent = slash == std::string::npos ? "."
                             : slash == 0               ? "/"
                                                        : path.substr(0, slash);
  place.dir = OpenDirectory(dir, parent.c_str());
  place.name = base;
  return place;
}

bool FlushDirectory(const Place& place, int file) {
  if (posix::Flush(place.dir.Get()) == 0) return true;
  if (errno == EBADF) return posix::FlushFileSystem(file) == 0;
  // Some file systems cannot flush a directory, and a read-only one has nothing to flush;
  // a failing disk is an error all the same.
  return errno == EINVAL || errno == EROFS;
}

bool KeepsEveryName(const Place& place) {
  unsigned long long flags = 0;
  unsigned long long known = 0;
  return posix::AttributeFlags(place.dir.Get(), flags, known) == 0 &&
         (known & flags & STATX_ATTR_APPEND) != 0;
}

bool NamesTheFile(const Place& place, const struct stat& status) {
  struct stat named;
  return place.dir &&
         posix::StatusAt(place.dir.Get(), place.name.c_str(), named, AT_SYMLINK_NOFOLLOW) == 0 &&
         posix::SameFile(named, status);
}

}  // namespace sagitor
